#include "engine/ShimmerShifter.h"

#include "engine/VectorKernels.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <math.h>

namespace
{
constexpr int writeLead = 4000;
[[maybe_unused]] constexpr int maxChunk = 1024; // only asserted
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
    // Input sample i goes to slot (writeCounter + writeLead + i) modulo the ring length: one or two copies.
    if (count > 0)
    {
        const int first = (writeCounter + writeLead) % ringLength;
        const int untilWrap = ringLength - first;
        const int head = count < untilWrap ? count : untilWrap;
        std::memcpy(ring + first, input, static_cast<std::size_t>(head) * sizeof(float));
        std::memcpy(ring, input + head, static_cast<std::size_t>(count - head) * sizeof(float));
    }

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
VALDRITH_KERNEL float grainSample(const float* ring, float p, float start, float length)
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

// How the eight reads of a block lie in the ring, relative to the slot of the block's first position: a step
// of 2 reads every second slot (the slots after them too from a half position), a step of 0.5 each slot
// twice. The pattern stays the same for every block of a call, as a block advances the position by a whole
// number of slots.
enum class ReadPattern
{
    upWhole,
    upHalf,
    downWhole,
    downHalf
};

VALDRITH_KERNEL void join(Floats8& target, Floats4 low, Floats4 high)
{
    std::memcpy(&target, &low, sizeof low);
    std::memcpy(reinterpret_cast<char*>(&target) + sizeof low, &high, sizeof high);
}

// Reads the f and g slots of one block starting at ring slot `slot`, which leaves room for the 16 (step 2)
// or 8 (step 0.5) slots loaded. The baseline form shuffles four-lane halves, as the compiler would take the
// eight-lane shuffles through memory there.
template <ReadPattern pattern, bool wide>
VALDRITH_KERNEL void readBlock(const float* ring, int slot, Floats8& atF, Floats8& atG)
{
    constexpr bool up = pattern == ReadPattern::upWhole || pattern == ReadPattern::upHalf;
    if constexpr (wide)
    {
        Floats8 low;
        loadFloats8(low, ring + slot);
        if constexpr (up)
        {
            Floats8 high;
            loadFloats8(high, ring + slot + 8);
            atF = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
            if constexpr (pattern == ReadPattern::upWhole)
                atG = atF;
            else
                atG = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
        }
        else if constexpr (pattern == ReadPattern::downWhole)
        {
            atF = __builtin_shufflevector(low, low, 0, 0, 1, 1, 2, 2, 3, 3);
            atG = __builtin_shufflevector(low, low, 0, 1, 1, 2, 2, 3, 3, 4);
        }
        else
        {
            atF = __builtin_shufflevector(low, low, 0, 1, 1, 2, 2, 3, 3, 4);
            atG = __builtin_shufflevector(low, low, 1, 1, 2, 2, 3, 3, 4, 4);
        }
    }
    else
    {
        Floats4 q0, q1;
        std::memcpy(&q0, ring + slot, sizeof q0);
        std::memcpy(&q1, ring + slot + 4, sizeof q1);
        if constexpr (up)
        {
            Floats4 q2, q3;
            std::memcpy(&q2, ring + slot + 8, sizeof q2);
            std::memcpy(&q3, ring + slot + 12, sizeof q3);
            join(atF, __builtin_shufflevector(q0, q1, 0, 2, 4, 6),
                 __builtin_shufflevector(q2, q3, 0, 2, 4, 6));
            if constexpr (pattern == ReadPattern::upWhole)
                atG = atF;
            else
                join(atG, __builtin_shufflevector(q0, q1, 1, 3, 5, 7),
                     __builtin_shufflevector(q2, q3, 1, 3, 5, 7));
        }
        else if constexpr (pattern == ReadPattern::downWhole)
        {
            join(atF, __builtin_shufflevector(q0, q0, 0, 0, 1, 1),
                 __builtin_shufflevector(q0, q0, 2, 2, 3, 3));
            join(atG, __builtin_shufflevector(q0, q0, 0, 1, 1, 2),
                 __builtin_shufflevector(q0, q1, 2, 3, 3, 4));
        }
        else
        {
            join(atF, __builtin_shufflevector(q0, q0, 0, 1, 1, 2),
                 __builtin_shufflevector(q0, q1, 2, 3, 3, 4));
            join(atG, __builtin_shufflevector(q0, q0, 1, 1, 2, 2),
                 __builtin_shufflevector(q0, q1, 3, 3, 4, 4));
        }
    }
}

// What one call's blocks share.
struct GrainCall
{
    float start;
    float length;
    float pos0;
    int base;     // the first position's integer part
    int baseSlot; // and its ring slot
};

// Which part of the window all lanes of a block lie in, when one part holds them all: the window's
// conditions then need no per-lane choice.
enum class WindowPart
{
    any,
    rising, // 0 <= t <= 0.5
    falling // t > 0.5
};

// Renders the blocks from sample `from` to `to` (multiples of 8). With a known part every block's reads lie
// in the ring from slot baseSlot + (2i or i / 2) - slotOffset on; otherwise each block finds its slots.
template <ReadPattern pattern, bool wide, WindowPart part>
VALDRITH_KERNEL void renderBlocks(const float* ring, const GrainCall& call, int from, int to, int slotOffset,
                                  float* output)
{
    constexpr bool up = pattern == ReadPattern::upWhole || pattern == ReadPattern::upHalf;
    constexpr float step = up ? 2.0f : 0.5f;
    constexpr int ringLength = ShimmerShifter::ringLength;
    constexpr int loaded = up ? 16 : 8;
    const Floats8 lanes = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    const Floats8 zero = {};
    // The fractions repeat from block to block: 0 or 0.5 for a step of 2, alternating for a step of 0.5.
    constexpr float h = pattern == ReadPattern::upHalf || pattern == ReadPattern::downHalf ? 0.5f : 0.0f;
    constexpr float o = up ? h : 0.5f - h;
    const Floats8 fraction = {h, o, h, o, h, o, h, o};
    const Floats8 rest = 1.0f - fraction;
    const float start = call.start;
    const float length = call.length;
    Floats8 p = call.pos0 + (static_cast<float>(from) + lanes) * step;
    // With a known part every p - start is exact (see renderExact), so it follows by adding the steps too.
    Floats8 sinceStart = p - start;
    const float* read = ring + call.baseSlot - slotOffset + (up ? 2 * from : from / 2);
    for (int i = from; i < to; i += 8, p += 8.0f * step, sinceStart += 8.0f * step, read += up ? 16 : 4)
    {
        Floats8 t;
        if constexpr (part == WindowPart::any)
            t = (p - start) / length;
        else
            t = sinceStart / length;
        const Floats8 twoT = 2.0f * t;
        Floats8 w;
        if constexpr (part == WindowPart::any)
        {
            const Floats8 a = t <= 0.5f ? twoT : 2.0f - twoT;
            const Floats8 rise = 1.0f - a;
            const Floats8 shape = (1.0f - rise * rise) * a + a * a * (1.0f - a);
            w = t >= 0.0f ? shape : zero;
        }
        else
        {
            const Floats8 a = part == WindowPart::rising ? twoT : 2.0f - twoT;
            const Floats8 rise = 1.0f - a;
            w = (1.0f - rise * rise) * a + a * a * (1.0f - a);
        }

        Floats8 atF, atG;
        if constexpr (part != WindowPart::any)
            readBlock<pattern, wide>(read, 0, atF, atG);
        else
        {
            // The block's first read is the floor of its first position: base + 2i or base + i / 2.
            int slot = call.baseSlot + (up ? 2 * i : i / 2);
            slot -= slot >= ringLength ? ringLength : 0;
            if (slot + loaded <= ringLength)
                readBlock<pattern, wide>(ring, slot, atF, atG);
            else
            {
                const Ints8 f = __builtin_convertvector(p, Ints8);
                const Floats8 ff = __builtin_convertvector(f, Floats8);
                const Ints8 g = f - (ff < p);
                Ints8 fSlots = f - call.base + call.baseSlot;
                fSlots -= (fSlots >= ringLength) & ringLength;
                Ints8 gSlots = fSlots + (g - f);
                gSlots -= (gSlots >= ringLength) & ringLength;
                for (int k = 0; k < 8; ++k)
                {
                    atF[k] = ring[fSlots[k]];
                    atG[k] = ring[gSlots[k]];
                }
            }
        }
        const Floats8 sample = fraction * atG + rest * atF;
        Floats8 out;
        loadFloats8(out, output + i);
        storeFloats8(output + i, out + sample * w);
    }
}

// Renders the first n samples of a grain whose positions pos0 + i * step are all exact (multiples of 0.5
// below 2^22), eight at a time, each with the same arithmetic as the sample-by-sample loop. As every sum of
// positions and steps is exact, any way of forming the positions gives the loop's values.
template <ReadPattern pattern, bool wide>
VALDRITH_KERNEL void renderExact(const float* ring, const Grain& grain, int n, float* output)
{
    constexpr bool up = pattern == ReadPattern::upWhole || pattern == ReadPattern::upHalf;
    constexpr float step = up ? 2.0f : 0.5f;
    constexpr int ringLength = ShimmerShifter::ringLength;
    const int base = static_cast<int>(grain.position);
    const GrainCall call{static_cast<float>(grain.start), static_cast<float>(grain.length), grain.position,
                         base, base % ringLength};
    const int blocks = n / 8;

    // Ring: blocks before the first one whose 16 (step 2) or 8 (step 0.5) loaded slots would pass the ring's
    // end read from baseSlot on, blocks from the first whose slots all lie past it from baseSlot - ringLength
    // on, the one or two blocks between find their slots each. The positions of one call span at most
    // 2 x 4096 slots, so no block reaches a second wrap.
    constexpr int slotsPerBlock = up ? 16 : 4;
    constexpr int loaded = up ? 16 : 8;
    const int roomBeforeEnd = ringLength - loaded - call.baseSlot;
    const int beforeWrap = roomBeforeEnd < 0 ? 0 : roomBeforeEnd / slotsPerBlock + 1;
    const int afterWrap = (ringLength - call.baseSlot + slotsPerBlock - 1) / slotsPerBlock;

    // Window: t rises with the position, so from the first sample at or past the start (t >= 0 exactly
    // there, as a non-zero p - start gives |t| >= 0.5 / length) to the first with t > 0.5 the window rises,
    // and falls after. In both parts 0 <= p - start < length, so p - start is exact for lengths up to 2^22;
    // a start of 0 or more is a float as it stands (start + length <= 2^24).
    int rising = blocks;
    int risingEnd = blocks;
    int falling = blocks;
    if (grain.length > 0 && grain.length <= (1 << 22) && grain.start >= 0)
    {
        // In half slots: sample j lies at twicePos0 + j * twiceStep; t >= 0 from twiceStart on and
        // t <= 0.5 at least up to twiceStart + length (0.5 is a float, and rounding keeps the order).
        const auto twiceStart = 2 * static_cast<long long>(grain.start);
        const auto twicePos0 = static_cast<long long>(2.0f * call.pos0);
        const auto samplesUntil = [n](long long halfSlots, int low)
        {
            // The first j with j * step >= halfSlots / 2, clamped to low..n (low >= 0 covers the negative).
            const long long j = up ? (halfSlots + 3) / 4 : halfSlots;
            return j < low ? low : (j > n ? n : static_cast<int>(j));
        };
        const int firstStarted = samplesUntil(twiceStart - twicePos0, 0);
        int firstFalling = samplesUntil(twiceStart + grain.length - twicePos0, firstStarted);
        while (firstFalling < n &&
               (call.pos0 + static_cast<float>(firstFalling) * step - call.start) / call.length <= 0.5f)
            ++firstFalling;
        rising = (firstStarted + 7) / 8;
        risingEnd = firstFalling / 8;
        falling = (firstFalling + 7) / 8;
    }

    int k = 0;
    while (k < blocks)
    {
        int end = blocks;
        int slotOffset = 0;
        bool readsKnown = true;
        if (k < beforeWrap)
            end = beforeWrap;
        else if (k < afterWrap)
        {
            end = afterWrap;
            readsKnown = false;
        }
        else
            slotOffset = ringLength;

        WindowPart part = WindowPart::any;
        if (k >= falling)
            part = WindowPart::falling;
        else if (k >= rising && k < risingEnd)
        {
            part = WindowPart::rising;
            end = end < risingEnd ? end : risingEnd;
        }
        else
        {
            const int next = k < rising ? rising : falling;
            end = end < next ? end : next;
        }
        if (end > blocks)
            end = blocks;

        if (!readsKnown || part == WindowPart::any)
            renderBlocks<pattern, wide, WindowPart::any>(ring, call, 8 * k, 8 * end, 0, output);
        else if (part == WindowPart::rising)
            renderBlocks<pattern, wide, WindowPart::rising>(ring, call, 8 * k, 8 * end, slotOffset, output);
        else
            renderBlocks<pattern, wide, WindowPart::falling>(ring, call, 8 * k, 8 * end, slotOffset, output);
        k = end;
    }
    for (int i = 8 * blocks; i < n; ++i)
        output[i] =
            output[i] + grainSample(ring, call.pos0 + static_cast<float>(i) * step, call.start, call.length);
}

template <bool wide>
VALDRITH_KERNEL void renderExactAny(const float* ring, const Grain& grain, int n, float* output)
{
    const bool half = static_cast<float>(static_cast<int>(grain.position)) != grain.position;
    if (grain.step == 2.0f)
    {
        if (half)
            renderExact<ReadPattern::upHalf, wide>(ring, grain, n, output);
        else
            renderExact<ReadPattern::upWhole, wide>(ring, grain, n, output);
    }
    else if (half)
        renderExact<ReadPattern::downHalf, wide>(ring, grain, n, output);
    else
        renderExact<ReadPattern::downWhole, wide>(ring, grain, n, output);
}

void renderExactBaseline(const float* ring, const Grain& grain, int n, float* output)
{
    renderExactAny<false>(ring, grain, n, output);
}

// Windows builds this slot for the baseline too.
#if defined(_WIN32)
constexpr bool avx2Shuffles = false;
#else
constexpr bool avx2Shuffles = true;
#endif

VALDRITH_AVX2 void renderExactAvx2(const float* ring, const Grain& grain, int n, float* output)
{
    renderExactAny<avx2Shuffles>(ring, grain, n, output);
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
        // Samples rendered up to and including the one after which the position reaches the end: the
        // ceiling of remaining / step, here taken from the whole number of quarter steps it holds (scaling by
        // powers of two is exact).
        const double remaining = static_cast<double>(end) - static_cast<double>(pos0);
        const auto quarters = static_cast<long long>(remaining * (grain.step == 2.0f ? 2.0 : 8.0));
        const long long toEnd = (quarters + 3) / 4; // any count below 1 becomes 1 anyway
        const int untilEnd = toEnd < 1 ? 1 : (toEnd > 4096 ? 4096 : static_cast<int>(toEnd));
        const int n = untilEnd < count ? untilEnd : count;
        if (engineUsesAvx2())
            renderExactAvx2(ring, grain, n, output);
        else
            renderExactBaseline(ring, grain, n, output);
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
