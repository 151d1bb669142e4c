#include "engine/ModulatedAllpass.h"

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

ModulatedAllpass::ModulatedAllpass()
    : ring(), output(), writeIndex(ringLength - 1), sampleCounter(0), phase(0.0f), readOffset(0),
      readOffsetOlder(0), weight(0.0f), weightOlder(0.0f), baseDelay(100), gain(0.0f), depth(0.0f),
      rate(0.0f), interpolate(true), sineAngle(noAngle()), sine(0.0f)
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
    const float s = cachedSine(angle, sineAngle, sine);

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

namespace
{
// Runs n (at most 8) samples with the current modulation, one after the other.
VALDRITH_KERNEL void allpassScalar(ModulatedAllpass& stage, const float* input, float* output, int n)
{
    constexpr int ringLength = ModulatedAllpass::ringLength;
    float* const ring = stage.ring;
    int writeIndex = stage.writeIndex;
    const float gain = stage.gain;
    for (int i = 0; i < n; ++i)
    {
        int j = writeIndex - stage.readOffset;
        if (j < 0)
            j += ringLength;

        float d;
        if (stage.interpolate)
        {
            int k = writeIndex - stage.readOffsetOlder;
            if (k < 0)
                k += ringLength;
            d = stage.weight * ring[j] + stage.weightOlder * ring[k];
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
    }
    stage.writeIndex = writeIndex;
    stage.sampleCounter += static_cast<std::uint32_t>(n);
}

// Eight samples at once with the same per-sample arithmetic. Valid when every read of the eight lies before
// the first slot they write (readOffset >= 8) and no index wraps; the reads then see exactly what the
// sample-by-sample form sees.
VALDRITH_KERNEL void allpassEight(ModulatedAllpass& stage, const float* input, float* output)
{
    float* const ring = stage.ring;
    const int writeIndex = stage.writeIndex;
    const int j = writeIndex - stage.readOffset;
    const float gain = stage.gain;
    Floats8 d, x;
    loadFloats8(d, ring + j);
    if (stage.interpolate)
    {
        Floats8 older;
        loadFloats8(older, ring + j - 1);
        d = stage.weight * d + stage.weightOlder * older;
    }
    loadFloats8(x, input);
    const Floats8 v = d * gain + x;
    storeFloats8(ring + writeIndex, v);
    storeFloats8(output, d - v * gain);
    const int next = writeIndex + 8;
    stage.writeIndex = next >= ModulatedAllpass::ringLength ? next - ModulatedAllpass::ringLength : next;
    stage.sampleCounter += 8;
}

VALDRITH_KERNEL void allpassRange(ModulatedAllpass& stage, const float* input, int begin, int end)
{
    int i = begin;
    while (i < end)
    {
        if (stage.sampleCounter >= 8)
            stage.updateModulation();
        // Samples left until the next modulation update, all read at the same offsets.
        const int run = std::min(8 - static_cast<int>(stage.sampleCounter), end - i);
        const int j = stage.writeIndex - stage.readOffset;
        if (run == 8 && stage.readOffset >= 8 && stage.writeIndex + 8 <= ModulatedAllpass::ringLength &&
            j >= 1)
            allpassEight(stage, input + i, stage.output + i);
        else
            allpassScalar(stage, input + i, stage.output + i, run);
        i += run;
    }
}

void allpassRangeBaseline(ModulatedAllpass& stage, const float* input, int begin, int end)
{
    allpassRange(stage, input, begin, end);
}

VALDRITH_AVX2 void allpassRangeAvx2(ModulatedAllpass& stage, const float* input, int begin, int end)
{
    allpassRange(stage, input, begin, end);
}
} // namespace

void ModulatedAllpass::process(const float* input, int count)
{
    assert(count <= maxChunk);
    processRange(input, 0, count);
}

void ModulatedAllpass::processRange(const float* input, int begin, int end)
{
    assert(end <= maxChunk);
    if (engineUsesAvx2())
        allpassRangeAvx2(*this, input, begin, end);
    else
        allpassRangeBaseline(*this, input, begin, end);
}
