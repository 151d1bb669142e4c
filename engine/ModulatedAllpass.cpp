#include "engine/ModulatedAllpass.h"

#include "engine/SineCache.h"
#include "engine/VectorKernels.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <math.h>

namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

ModulatedAllpass::ModulatedAllpass()
    : ring(), output(), writeIndex(ringLength - 1), sampleCounter(0), phase(0.0f), readOffset(0),
      readOffsetOlder(0), weight(0.0f), weightOlder(0.0f), baseDelay(100), gain(0.0f), depth(0.0f),
      rate(0.0f), interpolate(true), sineAngle(noAngle()), sine(0.0f), standingPhase(noAngle()),
      standingDepth(0.0f), standingBase(0), standingOffset(0), standingWeight(0.0f),
      standingWeightOlder(0.0f), standingFilled(0), planOffset(), planOffsetOlder(), planWeight(),
      planWeightOlder(), planRead(), planWrite(), planWide(), planFirst(0), planCount(0), planCursor(0)
{
    updateModulation();
}

namespace
{
// An update in two halves: the phase advance with the angle whose sine the update takes, then everything
// that follows from the sine.
inline float advancePhase(ModulatedAllpass& stage)
{
    stage.phase = stage.phase + 8.0f * stage.rate;
    if (stage.phase > 1.0f)
        stage.phase = stage.phase - 1.0f;
    const float twicePhase = 2.0f * stage.phase;
    return static_cast<float>(static_cast<double>(twicePhase) * pi);
}

inline void limitDepth(ModulatedAllpass& stage)
{
    if (stage.depth >= static_cast<float>(stage.baseDelay))
        stage.depth = static_cast<float>(stage.baseDelay - 1);

    assert(stage.baseDelay >= 1);
    assert(stage.depth >= 0.0f && stage.rate >= 0.0f);
    assert(static_cast<float>(stage.baseDelay) + stage.depth <
           static_cast<float>(ModulatedAllpass::ringLength));
}

inline void applySine(ModulatedAllpass& stage, float s)
{
    limitDepth(stage);
    const float p = stage.depth * s + static_cast<float>(stage.baseDelay);
    stage.readOffset = static_cast<int>(p);
    stage.weightOlder = p - static_cast<float>(stage.readOffset);
    stage.weight = 1.0f - stage.weightOlder;
    stage.readOffsetOlder = stage.readOffset + 1;
}
} // namespace

void ModulatedAllpass::updateModulation()
{
    const float angle = advancePhase(*this);
    applySine(*this, cachedSine(angle, sineAngle, sine));
    sampleCounter = 0;
}

namespace
{
constexpr int ringLength = ModulatedAllpass::ringLength;
constexpr int capacity = ModulatedAllpass::planCapacity;

VALDRITH_KERNEL int stretchBegin(const ModulatedAllpass& stage, int u)
{
    return u == 0 ? 0 : stage.planFirst + 8 * (u - 1);
}

VALDRITH_KERNEL int stretchEnd(const ModulatedAllpass& stage, int u)
{
    return std::min(stage.planFirst + 8 * u, stage.planCount);
}

// Samples [i, stop) of stretch u, one after the other.
VALDRITH_KERNEL void allpassScalar(ModulatedAllpass& stage, int u, const float* input, int i, int stop)
{
    float* const ring = stage.ring;
    int writeIndex = stage.planWrite[u] + (i - stretchBegin(stage, u));
    if (writeIndex >= ringLength)
        writeIndex -= ringLength;
    const int offset = stage.planOffset[u];
    const int offsetOlder = stage.planOffsetOlder[u];
    const float weight = stage.planWeight[u];
    const float weightOlder = stage.planWeightOlder[u];
    const float gain = stage.gain;
    for (; i < stop; ++i)
    {
        int j = writeIndex - offset;
        if (j < 0)
            j += ringLength;

        float d;
        if (stage.interpolate)
        {
            int k = writeIndex - offsetOlder;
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
        stage.output[i] = d - v * gain;

        ++writeIndex;
        if (writeIndex >= ringLength)
            writeIndex -= ringLength;
    }
}

// The eight samples of stretch u, starting at sample i, with the same per-sample arithmetic; only for a
// stretch planned as wide, whose reads all lie before the first slot it writes and whose slots do not wrap,
// so that the reads see exactly what the sample-by-sample form sees. x, the input, becomes the output.
template <bool interpolate>
VALDRITH_KERNEL void allpassEight(ModulatedAllpass& stage, int u, Floats8& x, int i)
{
    float* const ring = stage.ring;
    const int j = stage.planRead[u];
    Floats8 d;
    loadFloats8(d, ring + j);
    if (interpolate)
    {
        Floats8 older;
        loadFloats8(older, ring + j - 1);
        d = stage.planWeight[u] * d + stage.planWeightOlder[u] * older;
    }
    const float gain = stage.gain;
    const Floats8 v = d * gain + x;
    storeFloats8(ring + stage.planWrite[u], v);
    x = d - v * gain;
    storeFloats8(stage.output + i, x);
}

// Samples [i, stop) of stretch u of stage k of a chain, sample by sample: rare, kept out of the chain's loop,
// but built for the same instruction set as the loop, so that no switch between the two costs anything.
using ChainFallback = void (*)(ModulatedAllpass* stages, int k, const float* input, int u, int i, int stop);

VALDRITH_KERNEL void allpassChainScalar(ModulatedAllpass* stages, int k, const float* input, int u, int i,
                                        int stop)
{
    allpassScalar(stages[k], u, k == 0 ? input : stages[k - 1].output, i, stop);
}

__attribute__((noinline)) void allpassChainScalarBaseline(ModulatedAllpass* stages, int k, const float* input,
                                                          int u, int i, int stop)
{
    allpassChainScalar(stages, k, input, u, i, stop);
}

__attribute__((noinline)) VALDRITH_AVX2 void
allpassChainScalarAvx2(ModulatedAllpass* stages, int k, const float* input, int u, int i, int stop)
{
    allpassChainScalar(stages, k, input, u, i, stop);
}

// Stages planned together (same stretches, same cursor): each stretch of eight goes through the whole
// chain in registers, stage after stage.
template <ChainFallback fallback>
VALDRITH_KERNEL void allpassChainTogether(ModulatedAllpass* stages, int n, const float* input, int begin,
                                          int end)
{
    const ModulatedAllpass& lead = stages[0];
    int u = lead.planCursor;
    // Every stretch after a whole one begins where it ends, and is whole if it ends by this limit.
    const int limit = std::min(end, lead.planCount);
    for (int i = begin; i < end;)
    {
        const int stretchStop = stretchEnd(lead, u);
        if (stretchStop == i + 8 && i + 8 <= end)
        {
            // Whole stretches through the whole chain, until a stage cannot run one eight at once; no call
            // in this loop, so that its counters stay in registers.
            int k;
            do
            {
                Floats8 x;
                loadFloats8(x, input + i);
                for (k = 0; k < n; ++k)
                {
                    ModulatedAllpass& stage = stages[k];
                    const int wide = stage.planWide[u];
                    if (wide == 1)
                        allpassEight<true>(stage, u, x, i);
                    else if (wide == 2)
                        allpassEight<false>(stage, u, x, i);
                    else
                        break;
                }
                if (k < n)
                    break;
                ++u;
                i += 8;
            } while (i + 8 <= limit);
            if (k == n)
                continue;
            // That stretch from stage k on, each stage reading the output the one before has just written.
            fallback(stages, k, input, u, i, i + 8);
            for (++k; k < n; ++k)
            {
                ModulatedAllpass& stage = stages[k];
                const int wide = stage.planWide[u];
                Floats8 x;
                loadFloats8(x, stages[k - 1].output + i);
                if (wide == 1)
                    allpassEight<true>(stage, u, x, i);
                else if (wide == 2)
                    allpassEight<false>(stage, u, x, i);
                else
                    fallback(stages, k, input, u, i, i + 8);
            }
            ++u;
            i += 8;
            continue;
        }
        const int stop = std::min(stretchStop, end);
        for (int k = 0; k < n; ++k)
            fallback(stages, k, input, u, i, stop);
        if (stop == stretchStop)
            ++u;
        i = stop;
    }
    for (int k = 0; k < n; ++k)
    {
        ModulatedAllpass& stage = stages[k];
        stage.planCursor = u;
        const int next = stage.writeIndex + (end - begin);
        stage.writeIndex = next >= ringLength ? next - ringLength : next;
    }
}

template <ChainFallback fallback>
VALDRITH_KERNEL void allpassChain(ModulatedAllpass* stages, int n, const float* input, int begin, int end)
{
    bool together = true;
    for (int k = 1; k < n; ++k)
        together = together && stages[k].planCursor == stages[0].planCursor &&
                   stages[k].planFirst == stages[0].planFirst && stages[k].planCount == stages[0].planCount;
    if (together)
    {
        allpassChainTogether<fallback>(stages, n, input, begin, end);
        return;
    }
    for (int k = 0; k < n; ++k)
        allpassChainTogether<fallback>(stages + k, 1, k == 0 ? input : stages[k - 1].output, begin, end);
}

VALDRITH_BASELINE void allpassChainBaseline(ModulatedAllpass* stages, int n, const float* input, int begin,
                                            int end)
{
    allpassChain<allpassChainScalarBaseline>(stages, n, input, begin, end);
}

VALDRITH_AVX2 void allpassChainAvx2(ModulatedAllpass* stages, int n, const float* input, int begin, int end)
{
    allpassChain<allpassChainScalarAvx2>(stages, n, input, begin, end);
}
} // namespace

void ModulatedAllpass::process(const float* input, int count)
{
    assert(count <= maxChunk);
    planChunk(count);
    processRange(input, 0, count);
}

namespace
{
// The stretches of a chunk between updates: the first ends at `first`, every further one (beginning with an
// update) 8 samples later or at the chunk's end.
struct ChunkSteps
{
    int first;
    int count;
    int steps;
    int kept;              // 1 when the first stretch keeps the modulation of the chunk before, else 0
    std::uint32_t counter; // the sample counter after the chunk
};

ChunkSteps findSteps(std::uint32_t sampleCounter, int count)
{
    ChunkSteps out;
    const std::uint32_t start = sampleCounter >= 8 ? 0 : sampleCounter;
    out.first = std::min(8 - static_cast<int>(start), count);
    out.count = count;
    out.steps = count > 0 ? 1 + (count - out.first + 7) / 8 : 0;
    out.kept = sampleCounter >= 8 || out.steps == 0 ? 0 : 1;
    if (out.steps == 0)
        out.counter = sampleCounter;
    else if (out.steps == 1)
        out.counter = start + static_cast<std::uint32_t>(out.first);
    else
        out.counter = static_cast<std::uint32_t>(count - (out.first + 8 * (out.steps - 2)));
    return out;
}

// The ring slots of the first samples of stretches u0..u0+7 for the given delays, and whether each stretch
// can run eight at once (with the delays' own test folded into kind: 1 or 2 where they allow, 0 where not).
VALDRITH_KERNEL void planSlots(ModulatedAllpass& stage, const ChunkSteps& chunk, int start, int u0,
                               const Ints8& offset, const Ints8& kind)
{
    const Ints8 eights = {0, 8, 16, 24, 32, 40, 48, 56};
    const Ints8 next = (chunk.first + 8 * u0) + eights;
    const Ints8 stretchBegins = next - 8 < 0 ? 0 : next - 8;
    // Eight samples long unless it is the first stretch, shortened by the last chunk, or the last.
    const Ints8 whole = (next >= 8) & (next <= chunk.count);
    Ints8 write = start + stretchBegins;
    write = write >= ringLength ? write - ringLength : write;
    Ints8 read = write - offset;
    read = read <= -8 ? read + ringLength : read;
    const Ints8 wide = whole & (write + 8 <= ringLength) & (read >= 1) & kind;
    std::memcpy(stage.planRead + u0, &read, sizeof read);
    std::memcpy(stage.planWrite + u0, &write, sizeof write);
    std::memcpy(stage.planWide + u0, &wide, sizeof wide);
}

// Writes the chunk's plan of one stage, eight stretches at a time, in one pass: the modulation of every
// update from modulation(u0, offset, newer, older) for stretches u0..u0+7, that of the kept first stretch
// from the stage's fields, then the ring slots of each stretch's first sample and whether it can run eight
// at once. The stage's fields end with the last update's modulation.
// The sines of up to eight moving stages of a group (stage group[moving[l]] in lane l) from their angles of
// the chunk's updates, into their rows of sines: a row is zero before a kept first stretch and after the last
// update, as rows are read eight at a time. Each stage keeps its new phase, its last angle and that sine.
template <typename Phases>
VALDRITH_KERNEL void takeSines(ModulatedAllpass* group, const int* moving, int count, const ChunkSteps& chunk,
                               const float (*angles)[8], const Phases& phases, float (*sines)[capacity + 8])
{
    const int updates = chunk.steps - chunk.kept;
    for (int l = 0; l < count; ++l)
    {
        ModulatedAllpass& stage = group[moving[l]];
        float* const row = sines[l];
        stage.phase = phases[l];
        row[0] = 0.0f;
        for (int u = 0; u < updates; ++u)
            row[chunk.kept + u] = sinf(angles[u][l]);
        storeFloats8(row + chunk.steps, Floats8{});
        stage.sineAngle = angles[updates - 1][l];
        stage.sine = row[chunk.steps - 1];
    }
}

template <typename Modulation>
VALDRITH_KERNEL void planStretches(ModulatedAllpass& stage, const ChunkSteps& chunk, Modulation modulation)
{
    if (chunk.steps == 0)
        return;
    stage.standingFilled = 0;
    const int start = stage.writeIndex;
    const Ints8 wideKind = Ints8{} + (stage.interpolate ? 1 : 2);
    for (int u0 = 0; u0 < chunk.steps; u0 += 8)
    {
        Ints8 offset;
        Floats8 newer, older;
        modulation(u0, offset, newer, older);
        Ints8 offsetOlder = offset + 1;
        if (u0 < chunk.kept)
        {
            // Only stretch 0 can be kept.
            offset[0] = stage.readOffset;
            offsetOlder[0] = stage.readOffsetOlder;
            newer[0] = stage.weight;
            older[0] = stage.weightOlder;
        }
        std::memcpy(stage.planOffset + u0, &offset, sizeof offset);
        std::memcpy(stage.planOffsetOlder + u0, &offsetOlder, sizeof offsetOlder);
        storeFloats8(stage.planWeight + u0, newer);
        storeFloats8(stage.planWeightOlder + u0, older);
        planSlots(stage, chunk, start, u0, offset, (offset >= 8) & (offsetOlder == offset + 1) & wideKind);
    }
    const int last = chunk.steps - 1;
    stage.readOffset = stage.planOffset[last];
    stage.readOffsetOlder = stage.planOffsetOlder[last];
    stage.weight = stage.planWeight[last];
    stage.weightOlder = stage.planWeightOlder[last];
}

// planStretches for a chunk whose every stretch begins with an update, all giving the same modulation: that
// modulation is written only where the plan does not hold it yet, the ring slots always.
VALDRITH_KERNEL void planStill(ModulatedAllpass& stage, const ChunkSteps& chunk, int offset, float newer,
                               float older)
{
    if (stage.standingFilled < chunk.steps)
    {
        const Ints8 offsets = Ints8{} + offset;
        const Ints8 offsetsOlder = Ints8{} + (offset + 1);
        const Floats8 newers = {newer, newer, newer, newer, newer, newer, newer, newer};
        const Floats8 olders = {older, older, older, older, older, older, older, older};
        int u0 = 0;
        for (; u0 < chunk.steps; u0 += 8)
        {
            std::memcpy(stage.planOffset + u0, &offsets, sizeof offsets);
            std::memcpy(stage.planOffsetOlder + u0, &offsetsOlder, sizeof offsetsOlder);
            storeFloats8(stage.planWeight + u0, newers);
            storeFloats8(stage.planWeightOlder + u0, olders);
        }
        stage.standingFilled = u0;
    }
    const int start = stage.writeIndex;
    const Ints8 offsets = Ints8{} + offset;
    const Ints8 kind = Ints8{} + (offset < 8 ? 0 : stage.interpolate ? 1 : 2);
    for (int u0 = 0; u0 < chunk.steps; u0 += 8)
        planSlots(stage, chunk, start, u0, offsets, kind);
    stage.readOffset = offset;
    stage.readOffsetOlder = offset + 1;
    stage.weight = newer;
    stage.weightOlder = older;
}

// The modulation every update of a standing stage gives (what one update from the present phase gives),
// taken from the last chunk's while phase, depth and base delay stay.
VALDRITH_KERNEL void standingModulation(ModulatedAllpass& stage, float next)
{
    if (sameBits(stage.phase, stage.standingPhase) && sameBits(stage.depth, stage.standingDepth) &&
        stage.baseDelay == stage.standingBase)
        return;
    const float angle = static_cast<float>(static_cast<double>(2.0f * next) * pi);
    const float sine = cachedSine(angle, stage.sineAngle, stage.sine);
    limitDepth(stage);
    const float p = stage.depth * sine + static_cast<float>(stage.baseDelay);
    stage.standingOffset = static_cast<int>(p);
    stage.standingWeightOlder = p - static_cast<float>(stage.standingOffset);
    stage.standingWeight = 1.0f - stage.standingWeightOlder;
    stage.standingPhase = stage.phase;
    stage.standingDepth = stage.depth;
    stage.standingBase = stage.baseDelay;
    stage.standingFilled = 0;
}

// Plans the chunk for stages whose updates fall on the same samples. A stage whose phase stands still (the
// next update gives the very same phase) gives every update of the chunk the same modulation, so it takes
// one sine at most; the others advance their phases side by side, then take their sines in a row.
VALDRITH_KERNEL void planGroup(ModulatedAllpass* group, int width, const ChunkSteps& chunk)
{
    constexpr int maxGroup = 16;
    constexpr int lanes = 8;
    const int updates = chunk.steps - chunk.kept;
    int moving[maxGroup];
    int movingCount = 0;
    for (int s = 0; s < width; ++s)
    {
        ModulatedAllpass& stage = group[s];
        stage.sampleCounter = chunk.counter;
        stage.planFirst = chunk.first;
        stage.planCount = chunk.count;
        stage.planCursor = 0;
        float next = stage.phase + 8.0f * stage.rate;
        if (next > 1.0f)
            next = next - 1.0f;
        if (updates != 0 && !sameBits(next, stage.phase))
        {
            moving[movingCount++] = s;
            continue;
        }
        if (updates != 0)
        {
            standingModulation(stage, next);
            if (chunk.kept == 0)
            {
                planStill(stage, chunk, stage.standingOffset, stage.standingWeight,
                          stage.standingWeightOlder);
                continue;
            }
        }
        // Every update (if any) gives what one update from the present phase gives.
        const int offset = updates != 0 ? stage.standingOffset : stage.readOffset;
        const float newer = updates != 0 ? stage.standingWeight : stage.weight;
        const float older = updates != 0 ? stage.standingWeightOlder : stage.weightOlder;
        const Ints8 offsets = Ints8{} + offset;
        const Floats8 newers = {newer, newer, newer, newer, newer, newer, newer, newer};
        const Floats8 olders = {older, older, older, older, older, older, older, older};
        planStretches(stage, chunk,
                      [&](int, Ints8& o, Floats8& n, Floats8& ol)
                      {
                          o = offsets;
                          n = newers;
                          ol = olders;
                      });
    }
    if (movingCount == 0)
        return;

    // The sines of all moving stages first, then their plans: by the time a plan reads its sines eight at a
    // time, the single stores that wrote them have long completed.
    // The sines are read eight at a time from the first stretch on; past the last update they are zero.
    alignas(32) float sines[maxGroup][capacity + 8];
    for (int first = 0; first < movingCount; first += lanes)
    {
        const int count = std::min(lanes, movingCount - first);
        alignas(32) float angles[capacity][lanes];
        Floats8 phases = {}, phaseSteps = {};
        for (int l = 0; l < count; ++l)
        {
            phases[l] = group[moving[first + l]].phase;
            phaseSteps[l] = 8.0f * group[moving[first + l]].rate;
        }
        for (int u = 0; u < updates; ++u)
        {
            phases = phases + phaseSteps;
            phases = phases > 1.0f ? phases - 1.0f : phases;
            const Floats8 twicePhases = 2.0f * phases;
            const Doubles8 product = __builtin_convertvector(twicePhases, Doubles8) * pi;
            storeFloats8(angles[u], __builtin_convertvector(product, Floats8));
        }
        takeSines(group, moving + first, count, chunk, angles, phases, sines + first);
    }
    for (int m = 0; m < movingCount; ++m)
    {
        ModulatedAllpass& stage = group[moving[m]];
        limitDepth(stage);
        const float sweep = stage.depth;
        const float base = static_cast<float>(stage.baseDelay);
        const float* const row = sines[m];
        planStretches(stage, chunk,
                      [&](int u0, Ints8& offset, Floats8& newer, Floats8& older)
                      {
                          Floats8 sine;
                          loadFloats8(sine, row + u0);
                          const Floats8 p = sweep * sine + base;
                          offset = __builtin_convertvector(p, Ints8);
                          older = p - __builtin_convertvector(offset, Floats8);
                          newer = 1.0f - older;
                      });
    }
}

// The baseline build plans with four lanes: its registers hold four, and eight-lane selects and compares
// would be taken apart lane by lane, through memory. The same steps as above.
VALDRITH_KERNEL void splat(Ints4& target, int value)
{
    target = Ints4{} + value;
}

VALDRITH_KERNEL void splat(Floats4& target, float value)
{
    target = Floats4{value, value, value, value};
}

// planStretches four stretches at a time.
template <typename Modulation>
VALDRITH_KERNEL void planStretchesNarrow(ModulatedAllpass& stage, const ChunkSteps& chunk,
                                         Modulation modulation)
{
    typedef Ints4 Ints;
    typedef Floats4 Floats;
    constexpr int width = 4;
    if (chunk.steps == 0)
        return;
    stage.standingFilled = 0;
    const Ints lane = {0, 1, 2, 3};
    const int start = stage.writeIndex;
    Ints keptOffset, keptOffsetOlder, wideKind;
    splat(keptOffset, stage.readOffset);
    splat(keptOffsetOlder, stage.readOffsetOlder);
    splat(wideKind, stage.interpolate ? 1 : 2);
    Floats keptNewer, keptOlder;
    splat(keptNewer, stage.weight);
    splat(keptOlder, stage.weightOlder);
    for (int u0 = 0; u0 < chunk.steps; u0 += width)
    {
        const Ints u = u0 + lane;
        Ints offset;
        Floats newer, older;
        modulation(u0, offset, newer, older);
        Ints offsetOlder = offset + 1;
        if (u0 < chunk.kept)
        {
            const Ints kept = u < chunk.kept;
            offset = kept ? keptOffset : offset;
            offsetOlder = kept ? keptOffsetOlder : offsetOlder;
            newer = kept ? keptNewer : newer;
            older = kept ? keptOlder : older;
        }

        const Ints next = chunk.first + 8 * u;
        const Ints stretchBegins = next - 8 < 0 ? 0 : next - 8;
        const Ints stretchEnds = next > chunk.count ? chunk.count : next;
        Ints write = start + stretchBegins;
        write = write >= ringLength ? write - ringLength : write;
        Ints read = write - offset;
        read = read <= -8 ? read + ringLength : read;
        const Ints wide = (stretchEnds - stretchBegins == 8) & (offset >= 8) & (write + 8 <= ringLength) &
                          (read >= 1) & (offsetOlder == offset + 1) & wideKind;

        std::memcpy(stage.planOffset + u0, &offset, sizeof offset);
        std::memcpy(stage.planOffsetOlder + u0, &offsetOlder, sizeof offsetOlder);
        std::memcpy(stage.planWeight + u0, &newer, sizeof newer);
        std::memcpy(stage.planWeightOlder + u0, &older, sizeof older);
        std::memcpy(stage.planRead + u0, &read, sizeof read);
        std::memcpy(stage.planWrite + u0, &write, sizeof write);
        std::memcpy(stage.planWide + u0, &wide, sizeof wide);
    }
    const int last = chunk.steps - 1;
    stage.readOffset = stage.planOffset[last];
    stage.readOffsetOlder = stage.planOffsetOlder[last];
    stage.weight = stage.planWeight[last];
    stage.weightOlder = stage.planWeightOlder[last];
}

// planGroup with four-lane plans, the phases advanced one by one.
VALDRITH_KERNEL void planGroupNarrow(ModulatedAllpass* group, int width, const ChunkSteps& chunk)
{
    typedef Ints4 Ints;
    typedef Floats4 Floats;
    constexpr int maxGroup = 16;
    const int updates = chunk.steps - chunk.kept;
    int moving[maxGroup];
    int movingCount = 0;
    for (int s = 0; s < width; ++s)
    {
        ModulatedAllpass& stage = group[s];
        stage.sampleCounter = chunk.counter;
        stage.planFirst = chunk.first;
        stage.planCount = chunk.count;
        stage.planCursor = 0;
        float next = stage.phase + 8.0f * stage.rate;
        if (next > 1.0f)
            next = next - 1.0f;
        if (updates != 0 && !sameBits(next, stage.phase))
        {
            moving[movingCount++] = s;
            continue;
        }
        // Every update (if any) gives what one update from the present phase gives.
        int offset = stage.readOffset;
        float newer = stage.weight, older = stage.weightOlder;
        if (updates != 0)
        {
            const float angle = static_cast<float>(static_cast<double>(2.0f * next) * pi);
            const float sine = cachedSine(angle, stage.sineAngle, stage.sine);
            limitDepth(stage);
            const float p = stage.depth * sine + static_cast<float>(stage.baseDelay);
            offset = static_cast<int>(p);
            older = p - static_cast<float>(offset);
            newer = 1.0f - older;
        }
        Ints offsets;
        Floats newers, olders;
        splat(offsets, offset);
        splat(newers, newer);
        splat(olders, older);
        planStretchesNarrow(stage, chunk,
                            [&](int, Ints& o, Floats& n, Floats& ol)
                            {
                                o = offsets;
                                n = newers;
                                ol = olders;
                            });
    }
    if (movingCount == 0)
        return;

    // The sines of all moving stages first, then their plans: by the time a plan reads its sines eight at a
    // time, the single stores that wrote them have long completed.
    // The sines are read eight at a time from the first stretch on; past the last update they are zero.
    alignas(32) float sines[maxGroup][capacity + 8];
    for (int first = 0; first < movingCount; first += 8)
    {
        const int count = std::min(8, movingCount - first);
        alignas(32) float angles[capacity][8];
        // The phases one by one, side by side.
        float phases[8];
        {
            float phaseSteps[8];
            for (int l = 0; l < count; ++l)
            {
                phases[l] = group[moving[first + l]].phase;
                phaseSteps[l] = 8.0f * group[moving[first + l]].rate;
            }
            for (int u = 0; u < updates; ++u)
                for (int l = 0; l < count; ++l)
                {
                    float phase = phases[l] + phaseSteps[l];
                    phase = phase > 1.0f ? phase - 1.0f : phase;
                    phases[l] = phase;
                    const float twicePhase = 2.0f * phase;
                    angles[u][l] = static_cast<float>(static_cast<double>(twicePhase) * pi);
                }
        }
        takeSines(group, moving + first, count, chunk, angles, phases, sines + first);
    }
    for (int m = 0; m < movingCount; ++m)
    {
        ModulatedAllpass& stage = group[moving[m]];
        limitDepth(stage);
        const float sweep = stage.depth;
        const float base = static_cast<float>(stage.baseDelay);
        const float* const row = sines[m];
        planStretchesNarrow(stage, chunk,
                            [&](int u0, Ints& offset, Floats& newer, Floats& older)
                            {
                                Floats sine;
                                std::memcpy(&sine, row + u0, sizeof sine);
                                const Floats p = sweep * sine + base;
                                offset = __builtin_convertvector(p, Ints);
                                older = p - __builtin_convertvector(offset, Floats);
                                newer = 1.0f - older;
                            });
    }
}

// Plans stages[0..n-1] group by group, eight lanes wide or four.
template <bool wide>
VALDRITH_KERNEL void planStages(ModulatedAllpass* stages, int n, int count)
{
    constexpr int maxGroup = 16;
    for (int first = 0; first < n;)
    {
        // Stages whose updates fall on different samples are planned one by one.
        int width = std::min(maxGroup, n - first);
        ModulatedAllpass* const group = stages + first;
        for (int s = 1; s < width; ++s)
            if (group[s].sampleCounter != group[0].sampleCounter)
                width = 1;
        const ChunkSteps chunk = findSteps(group[0].sampleCounter, count);
        if constexpr (wide)
            planGroup(group, width, chunk);
        else
            planGroupNarrow(group, width, chunk);
        first += width;
    }
}

VALDRITH_BASELINE void planStagesBaseline(ModulatedAllpass* stages, int n, int count)
{
    planStages<false>(stages, n, count);
}

VALDRITH_AVX2 void planStagesAvx2(ModulatedAllpass* stages, int n, int count)
{
    planStages<true>(stages, n, count);
}
} // namespace

void ModulatedAllpass::planChunk(int count)
{
    planChunks(this, 1, count);
}

void ModulatedAllpass::planChunks(ModulatedAllpass* stages, int n, int count)
{
    assert(count <= maxChunk);
    if (engineUsesAvx2())
        planStagesAvx2(stages, n, count);
    else
        planStagesBaseline(stages, n, count);
}

void ModulatedAllpass::processRange(const float* input, int begin, int end)
{
    processChain(this, 1, input, begin, end);
}

void ModulatedAllpass::processChain(ModulatedAllpass* stages, int n, const float* input, int begin, int end)
{
    assert(end <= maxChunk);
    if (engineUsesAvx2())
        allpassChainAvx2(stages, n, input, begin, end);
    else
        allpassChainBaseline(stages, n, input, begin, end);
}
