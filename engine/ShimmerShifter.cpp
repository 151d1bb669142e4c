#include "engine/ShimmerShifter.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <emmintrin.h>
#include <math.h>

namespace
{
constexpr int writeLead = 4000;
constexpr int maxChunk = 1024;
constexpr int rebaseThreshold = 1000000;

// The restart arithmetic is scaled for a generator range of 0..32767; glibc's rand reaches 2^31 - 1, so keep
// the low 15 bits. The generator is never seeded here.
int randomInteger()
{
    return std::rand() & 0x7FFF;
}
} // namespace

ShimmerShifter::ShimmerShifter(int sampleRate, float pitchRatio)
    : ring(), grains(), ratio(0.0f), writeCounter(0)
{
    for (Grain& grain : grains)
        grain.active = true;
    ratio = pitchRatio;
    prepare(sampleRate);
}

void ShimmerShifter::prepare(int sampleRate)
{
    for (float& slot : ring)
        slot = 0.0f;

    const int L = static_cast<int>(static_cast<double>(sampleRate) / 48000.0 * 4000.0);
    const int d = L / 6;
    for (int k = 0; k < grainCount; ++k)
    {
        grains[k].start = k * d;
        grains[k].length = L;
        grains[k].step = ratio;
        grains[k].position = 0.0f;
    }
    writeCounter = 0;
}

void ShimmerShifter::process(const float* input, float* output, int count)
{
    assert(count <= maxChunk);
    for (int i = 0; i < count; ++i)
        ring[(writeCounter + writeLead + i) % ringLength] = input[i];

    for (int i = 0; i < count; ++i)
        output[i] = 0.0f;

    for (Grain& grain : grains)
    {
        const int c = renderGrain(grain, count, output);
        if (!grain.active)
        {
            const int r = randomInteger();
            grain.start = static_cast<int>(static_cast<float>(writeCounter + c) +
                                           static_cast<float>(r) / 32767.0f * 300.0f);
            grain.position = static_cast<float>(grain.start);
            const int r2 = randomInteger();
            grain.length = static_cast<int>((static_cast<float>(r2) / 32767.0f + 1.0f) * 4000.0f);
            grain.active = true;
            if (c < count)
                renderGrain(grain, count - c, output + c);
        }
    }

    const float scale = 1.0f / sqrtf(3.0f);
    for (int i = 0; i < count; ++i)
        output[i] = output[i] * scale;

    writeCounter += count;
    if (writeCounter > rebaseThreshold)
        rebasePositions();
}

namespace
{
// One output sample of a grain at read position p, with the arithmetic of the general loop below. Only for
// 0 <= p < 2^22, where the integer part by truncation is the floor.
inline float grainSample(const float* ring, float p, float start, float length)
{
    const float t = (p - start) / length;
    float w = 0.0f;
    if (t >= 0.0f)
    {
        const float a = t <= 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
        const float rise = 1.0f - a;
        w = (1.0f - rise * rise) * a + a * a * (1.0f - a);
    }
    const int f = static_cast<int>(p);
    const float ff = static_cast<float>(f);
    const int g = ff < p ? f + 1 : f;
    const float fraction = p - ff;
    const float sample = fraction * ring[g % ShimmerShifter::ringLength] +
                         (1.0f - fraction) * ring[f % ShimmerShifter::ringLength];
    return sample * w;
}

// Slot of a non-negative position's integer part (below 2^24), lane by lane: the quotient from a single-
// precision product may be one off, which the two corrections put right.
inline __m128i slotOf(__m128i index)
{
    const __m128 length = _mm_set1_ps(static_cast<float>(ShimmerShifter::ringLength));
    const __m128 value = _mm_cvtepi32_ps(index);
    const __m128 quotient =
        _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(value, _mm_set1_ps(1.0f / ShimmerShifter::ringLength))));
    __m128i slot = _mm_cvttps_epi32(_mm_sub_ps(value, _mm_mul_ps(quotient, length)));
    const __m128i ringLength = _mm_set1_epi32(ShimmerShifter::ringLength);
    slot = _mm_add_epi32(slot, _mm_and_si128(_mm_cmplt_epi32(slot, _mm_setzero_si128()), ringLength));
    slot = _mm_sub_epi32(slot, _mm_andnot_si128(_mm_cmplt_epi32(slot, ringLength), ringLength));
    return slot;
}

// Renders the first n samples of a grain whose positions pos0 + i * step are all exact (multiples of 0.5
// below 2^22), four at a time, each with the same arithmetic as the sample-by-sample loop. Positions are
// formed directly instead of by repeated addition, which gives the same values when every sum is exact.
void renderExact(const float* ring, const Grain& grain, int n, float* output)
{
    const float start = static_cast<float>(grain.start);
    const float length = static_cast<float>(grain.length);
    const float pos0 = grain.position;
    const float step = grain.step;
    const __m128 startV = _mm_set1_ps(start);
    const __m128 lengthV = _mm_set1_ps(length);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 lanes = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    alignas(16) int fSlots[4];
    alignas(16) int gSlots[4];
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 p =
            _mm_add_ps(_mm_set1_ps(pos0),
                       _mm_mul_ps(_mm_add_ps(_mm_set1_ps(static_cast<float>(i)), lanes), _mm_set1_ps(step)));
        const __m128 t = _mm_div_ps(_mm_sub_ps(p, startV), lengthV);
        const __m128 twoT = _mm_mul_ps(two, t);
        const __m128 rising = _mm_cmple_ps(t, half);
        const __m128 a = _mm_or_ps(_mm_and_ps(rising, twoT), _mm_andnot_ps(rising, _mm_sub_ps(two, twoT)));
        const __m128 rise = _mm_sub_ps(one, a);
        const __m128 shape = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(rise, rise)), a),
                                        _mm_mul_ps(_mm_mul_ps(a, a), _mm_sub_ps(one, a)));
        const __m128 w = _mm_and_ps(_mm_cmpge_ps(t, zero), shape);

        const __m128i f = _mm_cvttps_epi32(p);
        const __m128 ff = _mm_cvtepi32_ps(f);
        const __m128i g = _mm_sub_epi32(f, _mm_castps_si128(_mm_cmplt_ps(ff, p)));
        const __m128 fraction = _mm_sub_ps(p, ff);
        _mm_store_si128(reinterpret_cast<__m128i*>(fSlots), slotOf(f));
        _mm_store_si128(reinterpret_cast<__m128i*>(gSlots), slotOf(g));
        const __m128 atF = _mm_set_ps(ring[fSlots[3]], ring[fSlots[2]], ring[fSlots[1]], ring[fSlots[0]]);
        const __m128 atG = _mm_set_ps(ring[gSlots[3]], ring[gSlots[2]], ring[gSlots[1]], ring[gSlots[0]]);
        const __m128 sample =
            _mm_add_ps(_mm_mul_ps(fraction, atG), _mm_mul_ps(_mm_sub_ps(one, fraction), atF));
        _mm_storeu_ps(output + i, _mm_add_ps(_mm_loadu_ps(output + i), _mm_mul_ps(sample, w)));
    }
    for (; i < n; ++i)
        output[i] = output[i] + grainSample(ring, pos0 + static_cast<float>(i) * step, start, length);
}
} // namespace

int ShimmerShifter::renderGrain(Grain& grain, int count, float* output)
{
    // Fast form when every position of this call is exact: a step of 0.5 or 2 from a multiple of 0.5, all
    // below 2^21. The number of samples until the window ends then follows from exact arithmetic too.
    const float pos0 = grain.position;
    const float twicePos = 2.0f * pos0;
    if (count > 0 && grain.active && (grain.step == 0.5f || grain.step == 2.0f) && pos0 >= 0.0f &&
        !std::signbit(pos0) && pos0 <= 1048576.0f &&
        static_cast<float>(static_cast<int>(twicePos)) == twicePos && grain.start + grain.length <= (1 << 24))
    {
        const float end = static_cast<float>(grain.start + grain.length);
        // Samples rendered up to and including the one after which the position reaches the end.
        const double remaining = static_cast<double>(end) - static_cast<double>(pos0);
        const double toEnd = std::ceil(remaining / static_cast<double>(grain.step));
        const int untilEnd = toEnd < 1.0 ? 1 : (toEnd > 4096.0 ? 4096 : static_cast<int>(toEnd));
        const int n = untilEnd < count ? untilEnd : count;
        renderExact(ring, grain, n, output);
        grain.position = pos0 + static_cast<float>(n) * grain.step;
        if (untilEnd <= count)
            grain.active = false;
        return n;
    }

    int i = 0;
    while (i < count && grain.active)
    {
        const float t = (grain.position - static_cast<float>(grain.start)) / static_cast<float>(grain.length);
        float w = 0.0f;
        if (t >= 0.0f)
        {
            const float a = t <= 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
            const float rise = 1.0f - a;
            w = (1.0f - rise * rise) * a + a * a * (1.0f - a);
        }

        const int f = static_cast<int>(floorf(grain.position));
        const int g = static_cast<int>(ceilf(grain.position));
        const float fraction = grain.position - static_cast<float>(f);
        const float sample = fraction * ring[g % ringLength] + (1.0f - fraction) * ring[f % ringLength];
        output[i] = output[i] + sample * w;

        grain.position = grain.position + grain.step;
        if (grain.position >= static_cast<float>(grain.start + grain.length))
            grain.active = false;
        ++i;
    }
    return i;
}

void ShimmerShifter::rebasePositions()
{
    writeCounter = writeCounter % ringLength;
    for (Grain& grain : grains)
    {
        const int s = grain.start - grain.start % ringLength;
        grain.start = grain.start - s;
        grain.position = grain.position - static_cast<float>(s);
    }
}
