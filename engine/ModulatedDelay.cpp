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
      weight(0.0), weightOlder(0.0), baseLength(1000), depth(0.0), rate(0.0), sineAngle(noAngle()), sine(0.0f)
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
VALDRITH_KERNEL int advance(int index, int step)
{
    index += step;
    return index >= ModulatedDelay::ringLength ? index - ModulatedDelay::ringLength : index;
}

// Runs n (at most 8) samples with the current modulation, one after the other.
VALDRITH_KERNEL void delayScalar(ModulatedDelay& line, const float* input, float* output, int n)
{
    float* const ring = line.ring;
    for (int i = 0; i < n; ++i)
    {
        ring[line.writeIndex] = input[i];
        output[i] = static_cast<float>(static_cast<double>(ring[line.readIndex]) * line.weight +
                                       static_cast<double>(ring[line.readIndexOlder]) * line.weightOlder);
        line.writeIndex = advance(line.writeIndex, 1);
        line.readIndex = advance(line.readIndex, 1);
        line.readIndexOlder = advance(line.readIndexOlder, 1);
    }
    line.sampleCounter += static_cast<std::uint64_t>(n);
}

// Eight samples at once with the same per-sample arithmetic. Valid when none of the eight reads touches a
// slot that the eight write (the delay is 8 or more and the slots behind the write position 9 or more) and
// no index wraps.
VALDRITH_KERNEL void delayEight(ModulatedDelay& line, const float* input, float* output)
{
    float* const ring = line.ring;
    Floats8 newer, older, x;
    loadFloats8(newer, ring + line.readIndex);
    loadFloats8(older, ring + line.readIndexOlder);
    const Doubles8 sum = __builtin_convertvector(newer, Doubles8) * line.weight +
                         __builtin_convertvector(older, Doubles8) * line.weightOlder;
    storeFloats8(output, __builtin_convertvector(sum, Floats8));
    loadFloats8(x, input);
    storeFloats8(ring + line.writeIndex, x);
    line.writeIndex = advance(line.writeIndex, 8);
    line.readIndex = advance(line.readIndex, 8);
    line.readIndexOlder = advance(line.readIndexOlder, 8);
    line.sampleCounter += 8;
}

VALDRITH_KERNEL void delayRange(ModulatedDelay& line, const float* input, int begin, int end)
{
    constexpr int ringLength = ModulatedDelay::ringLength;
    int i = begin;
    while (i < end)
    {
        if ((line.sampleCounter & 7u) == 0)
            line.updateModulation();
        // Samples left until the next modulation update, all read at the same slots relative to the write.
        const int run = std::min(8 - static_cast<int>(line.sampleCounter & 7u), end - i);
        int distance = line.writeIndex - line.readIndex;
        if (distance < 0)
            distance += ringLength;
        if (run == 8 && distance >= 8 && distance + 1 <= ringLength - 8 &&
            line.writeIndex + 8 <= ringLength && line.readIndex + 8 <= ringLength &&
            line.readIndexOlder + 8 <= ringLength)
            delayEight(line, input + i, line.output + i);
        else
            delayScalar(line, input + i, line.output + i, run);
        i += run;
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
    processRange(input, 0, count);
}

void ModulatedDelay::processRange(const float* input, int begin, int end)
{
    assert(end <= maxChunk);
    if (engineUsesAvx2())
        delayRangeAvx2(*this, input, begin, end);
    else
        delayRangeBaseline(*this, input, begin, end);
}
