#include "engine/ModulatedAllpass.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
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
inline void allpassScalar(ModulatedAllpass& stage, const float* input, float* output, int n)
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
inline void allpassEight(ModulatedAllpass& stage, const float* input, float* output)
{
    float* const ring = stage.ring;
    const int writeIndex = stage.writeIndex;
    const int j = writeIndex - stage.readOffset;
    const __m128 gain = _mm_set1_ps(stage.gain);
    for (int h = 0; h < 8; h += 4)
    {
        __m128 d;
        if (stage.interpolate)
            d = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(stage.weight), _mm_loadu_ps(ring + j + h)),
                           _mm_mul_ps(_mm_set1_ps(stage.weightOlder), _mm_loadu_ps(ring + j - 1 + h)));
        else
            d = _mm_loadu_ps(ring + j + h);
        const __m128 v = _mm_add_ps(_mm_mul_ps(d, gain), _mm_loadu_ps(input + h));
        _mm_storeu_ps(ring + writeIndex + h, v);
        _mm_storeu_ps(output + h, _mm_sub_ps(d, _mm_mul_ps(v, gain)));
    }
    const int next = writeIndex + 8;
    stage.writeIndex = next >= ModulatedAllpass::ringLength ? next - ModulatedAllpass::ringLength : next;
    stage.sampleCounter += 8;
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
    int i = begin;
    while (i < end)
    {
        if (sampleCounter >= 8)
            updateModulation();
        // Samples left until the next modulation update, all read at the same offsets.
        const int run = std::min(8 - static_cast<int>(sampleCounter), end - i);
        const int j = writeIndex - readOffset;
        if (run == 8 && readOffset >= 8 && writeIndex + 8 <= ringLength && j >= 1)
            allpassEight(*this, input + i, output + i);
        else
            allpassScalar(*this, input + i, output + i, run);
        i += run;
    }
}
