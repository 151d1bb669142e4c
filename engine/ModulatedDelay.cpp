#include "engine/ModulatedDelay.h"

#include <cassert>
#include <math.h>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

ModulatedDelay::ModulatedDelay()
    : ring(), output(), writeIndex(0), readIndex(0), readIndexOlder(0), sampleCounter(0), phase(0.0),
      weight(0.0), weightOlder(0.0), baseLength(1000), depth(0.0), rate(0.0)
{
    updateModulation();
}

void ModulatedDelay::updateModulation()
{
    phase = phase + 8.0 * rate;
    if (phase > 1.0)
        phase = phase - 1.0;

    const float angle = static_cast<float>(2.0 * phase * pi);
    const double s = sinf(angle);

    if (depth >= baseLength)
        depth = baseLength - 1;

    assert(baseLength >= 1);
    assert(depth >= 0.0 && rate >= 0.0);
    assert(baseLength + depth < ringLength);

    const double p = s * depth + baseLength;
    const int m = static_cast<int>(p);
    const int e = writeIndex - m;
    readIndex = e < 0 ? e + ringLength : e;
    readIndexOlder = e - 1 < 0 ? e - 1 + ringLength : e - 1;
    weightOlder = p - m;
    weight = 1.0 - weightOlder;
}

void ModulatedDelay::process(const float* input, int count)
{
    assert(count <= maxChunk);
    for (int i = 0; i < count; ++i)
    {
        if ((sampleCounter & 7u) == 0)
            updateModulation();

        ring[writeIndex] = input[i];
        output[i] = static_cast<float>(static_cast<double>(ring[readIndex]) * weight +
                                       static_cast<double>(ring[readIndexOlder]) * weightOlder);

        ++writeIndex;
        if (writeIndex >= ringLength)
            writeIndex -= ringLength;
        ++readIndex;
        if (readIndex >= ringLength)
            readIndex -= ringLength;
        ++readIndexOlder;
        if (readIndexOlder >= ringLength)
            readIndexOlder -= ringLength;
        ++sampleCounter;
    }
}
