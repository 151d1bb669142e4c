#include "engine/ModulatedAllpass.h"

#include <cassert>
#include <math.h>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

ModulatedAllpass::ModulatedAllpass()
    : ring(), output(), writeIndex(ringLength - 1), sampleCounter(0), phase(0.0f), readOffset(0),
      readOffsetOlder(0), weight(0.0f), weightOlder(0.0f), baseDelay(100), gain(0.0f), depth(0.0f),
      rate(0.0f), interpolate(true)
{
    updateModulation();
}

void ModulatedAllpass::updateModulation()
{
    phase = phase + 8.0f * rate;
    if (phase > 1.0f)
        phase = phase - 1.0f;

    const float twicePhase = 2.0f * phase;
    const float angle = static_cast<float>(static_cast<double>(twicePhase) * pi);
    const float s = sinf(angle);

    if (depth >= static_cast<float>(baseDelay))
        depth = static_cast<float>(baseDelay - 1);

    assert(baseDelay >= 1);
    assert(depth >= 0.0f && rate >= 0.0f);
    assert(static_cast<float>(baseDelay) + depth < static_cast<float>(ringLength));

    const float p = depth * s + static_cast<float>(baseDelay);
    readOffset = static_cast<int>(p);
    weightOlder = p - static_cast<float>(readOffset);
    weight = 1.0f - weightOlder;
    readOffsetOlder = readOffset + 1;
    sampleCounter = 0;
}

void ModulatedAllpass::process(const float* input, int count)
{
    assert(count <= maxChunk);
    for (int i = 0; i < count; ++i)
    {
        if (sampleCounter >= 8)
            updateModulation();

        int j = writeIndex - readOffset;
        if (j < 0)
            j += ringLength;

        float d;
        if (interpolate)
        {
            int k = writeIndex - readOffsetOlder;
            if (k < 0)
                k += ringLength;
            d = weight * ring[j] + weightOlder * ring[k];
        }
        else
        {
            d = ring[j];
        }

        const float v = d * gain + input[i];
        ring[writeIndex] = v;
        output[i] = d - v * gain;

        ++writeIndex;
        if (writeIndex >= ringLength)
            writeIndex -= ringLength;
        ++sampleCounter;
    }
}
