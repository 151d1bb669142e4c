#include "engine/ModulatedDelay.h"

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
inline int advance(int index, int step)
{
    index += step;
    return index >= ModulatedDelay::ringLength ? index - ModulatedDelay::ringLength : index;
}

// Runs n (at most 8) samples with the current modulation, one after the other.
inline void delayScalar(ModulatedDelay& line, const float* input, float* output, int n)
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
inline void delayEight(ModulatedDelay& line, const float* input, float* output)
{
    float* const ring = line.ring;
    const __m128d weight = _mm_set1_pd(line.weight);
    const __m128d weightOlder = _mm_set1_pd(line.weightOlder);
    for (int h = 0; h < 8; h += 4)
    {
        const __m128 newer = _mm_loadu_ps(ring + line.readIndex + h);
        const __m128 older = _mm_loadu_ps(ring + line.readIndexOlder + h);
        const __m128d low =
            _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(newer), weight), _mm_mul_pd(_mm_cvtps_pd(older), weightOlder));
        const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(newer, newer)), weight),
                                        _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(older, older)), weightOlder));
        _mm_storeu_ps(output + h, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
    }
    _mm_storeu_ps(ring + line.writeIndex, _mm_loadu_ps(input));
    _mm_storeu_ps(ring + line.writeIndex + 4, _mm_loadu_ps(input + 4));
    line.writeIndex = advance(line.writeIndex, 8);
    line.readIndex = advance(line.readIndex, 8);
    line.readIndexOlder = advance(line.readIndexOlder, 8);
    line.sampleCounter += 8;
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
    int i = begin;
    while (i < end)
    {
        if ((sampleCounter & 7u) == 0)
            updateModulation();
        // Samples left until the next modulation update, all read at the same slots relative to the write.
        const int run = std::min(8 - static_cast<int>(sampleCounter & 7u), end - i);
        int distance = writeIndex - readIndex;
        if (distance < 0)
            distance += ringLength;
        if (run == 8 && distance >= 8 && distance + 1 <= ringLength - 8 && writeIndex + 8 <= ringLength &&
            readIndex + 8 <= ringLength && readIndexOlder + 8 <= ringLength)
            delayEight(*this, input + i, output + i);
        else
            delayScalar(*this, input + i, output + i, run);
        i += run;
    }
}
