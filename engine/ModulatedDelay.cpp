#include "engine/ModulatedDelay.h"

#include "engine/VectorKernels.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <math.h>

namespace
{
constexpr double pi = 3.14159265358979323846;

// sinf of angle, taken from the cache when the angle is the very one (bit for bit) computed last time.
inline float cachedSine(float angle, float& cachedAngle, float& cachedValue)
{
    std::uint32_t a, c;
    std::memcpy(&a, &angle, sizeof a);
    std::memcpy(&c, &cachedAngle, sizeof c);
    if (a != c)
    {
        cachedAngle = angle;
        cachedValue = sinf(angle);
    }
    return cachedValue;
}

// A quiet NaN with a payload: never the bit pattern of an angle an update computes, so the first update
// always takes the sine.
inline float noAngle()
{
    const std::uint32_t bits = 0x7FC0DEADu;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
} // namespace

ModulatedDelay::ModulatedDelay()
    : ring(), output(), writeIndex(0), readIndex(0), readIndexOlder(0), sampleCounter(0), phase(0.0),
      weight(0.0), weightOlder(0.0), baseLength(1000), depth(0.0), rate(0.0), sineAngle(noAngle()),
      sine(0.0f), plan(), planCursor(0)
{
    updateModulation();
}

void ModulatedDelay::updateModulation()
{
    phase = phase + 8.0 * rate;
    if (phase > 1.0)
        phase = phase - 1.0;

    const float angle = static_cast<float>(2.0 * phase * pi);
    const double s = cachedSine(angle, sineAngle, sine);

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

namespace
{
using Step = ModulatedDelay::PlannedStep;

VALDRITH_KERNEL int advance(int index, int step)
{
    index += step;
    return index >= ModulatedDelay::ringLength ? index - ModulatedDelay::ringLength : index;
}

// Runs n (at most 8) samples with one planned modulation, one after the other.
VALDRITH_KERNEL void delayScalar(ModulatedDelay& line, const Step& step, const float* input, float* output,
                                 int n)
{
    float* const ring = line.ring;
    for (int i = 0; i < n; ++i)
    {
        ring[line.writeIndex] = input[i];
        output[i] = static_cast<float>(static_cast<double>(ring[line.readIndex]) * step.weight +
                                       static_cast<double>(ring[line.readIndexOlder]) * step.weightOlder);
        line.writeIndex = advance(line.writeIndex, 1);
        line.readIndex = advance(line.readIndex, 1);
        line.readIndexOlder = advance(line.readIndexOlder, 1);
    }
}

// Eight samples at once with the same per-sample arithmetic. Valid when none of the eight reads touches a
// slot that the eight write (the delay is 8 or more and the slots behind the write position 9 or more) and
// no index wraps.
VALDRITH_KERNEL void delayEight(ModulatedDelay& line, const Step& step, const float* input, float* output)
{
    float* const ring = line.ring;
    Floats8 newer, older, x;
    loadFloats8(newer, ring + line.readIndex);
    loadFloats8(older, ring + line.readIndexOlder);
    const Doubles8 sum = __builtin_convertvector(newer, Doubles8) * step.weight +
                         __builtin_convertvector(older, Doubles8) * step.weightOlder;
    storeFloats8(output, __builtin_convertvector(sum, Floats8));
    loadFloats8(x, input);
    storeFloats8(ring + line.writeIndex, x);
    line.writeIndex = advance(line.writeIndex, 8);
    line.readIndex = advance(line.readIndex, 8);
    line.readIndexOlder = advance(line.readIndexOlder, 8);
}

VALDRITH_KERNEL void delayRange(ModulatedDelay& line, const float* input, int begin, int end)
{
    constexpr int ringLength = ModulatedDelay::ringLength;
    int i = begin;
    while (i < end)
    {
        const Step& step = line.plan[line.planCursor];
        if (i == step.begin)
        {
            line.readIndex = step.readIndex;
            line.readIndexOlder = step.readIndexOlder;
        }
        const int stop = std::min(step.end, end);
        int distance = line.writeIndex - line.readIndex;
        if (distance < 0)
            distance += ringLength;
        if (stop - i == 8 && distance >= 8 && distance + 1 <= ringLength - 8 &&
            line.writeIndex + 8 <= ringLength && line.readIndex + 8 <= ringLength &&
            line.readIndexOlder + 8 <= ringLength)
            delayEight(line, step, input + i, line.output + i);
        else
            delayScalar(line, step, input + i, line.output + i, stop - i);
        if (stop == step.end)
            ++line.planCursor;
        i = stop;
    }
}

void delayRangeBaseline(ModulatedDelay& line, const float* input, int begin, int end)
{
    delayRange(line, input, begin, end);
}

VALDRITH_AVX2 void delayRangeAvx2(ModulatedDelay& line, const float* input, int begin, int end)
{
    delayRange(line, input, begin, end);
}
} // namespace

void ModulatedDelay::process(const float* input, int count)
{
    assert(count <= maxChunk);
    planChunk(count);
    processRange(input, 0, count);
}

void ModulatedDelay::planChunk(int count)
{
    assert(count <= maxChunk);
    // The updates read writeIndex, so walk the three slots forward as processing will, then put them back for
    // processRange, which moves them for real (and takes each stretch's read slots from the plan).
    const int startWrite = writeIndex, startRead = readIndex, startOlder = readIndexOlder;
    int n = 0;
    for (int i = 0; i < count;)
    {
        if ((sampleCounter & 7u) == 0)
            updateModulation();
        const int run = std::min(8 - static_cast<int>(sampleCounter & 7u), count - i);
        plan[n++] = {readIndex, readIndexOlder, weight, weightOlder, i, i + run};
        i += run;
        writeIndex = advance(writeIndex, run);
        readIndex = advance(readIndex, run);
        readIndexOlder = advance(readIndexOlder, run);
        sampleCounter += static_cast<std::uint64_t>(run);
    }
    writeIndex = startWrite;
    readIndex = startRead;
    readIndexOlder = startOlder;
    planCursor = 0;
}

void ModulatedDelay::processRange(const float* input, int begin, int end)
{
    assert(end <= maxChunk);
    if (engineUsesAvx2())
        delayRangeAvx2(*this, input, begin, end);
    else
        delayRangeBaseline(*this, input, begin, end);
}
