#include "engine/ModulatedDelay.h"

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

ModulatedDelay::ModulatedDelay()
    : ring(), output(), writeIndex(0), readIndex(0), readIndexOlder(0), sampleCounter(0), phase(0.0),
      weight(0.0), weightOlder(0.0), baseLength(1000), depth(0.0), rate(0.0), sineAngle(noAngle()),
      sine(0.0f), planRead(), planReadOlder(), planWrite(), planWide(), planWeight(), planWeightOlder(),
      planFirst(0), planCount(0), planCursor(0)
{
    updateModulation();
}

namespace
{
// An update in two halves: the phase advance with the angle whose sine the update takes, then everything
// that follows from the sine, for the write position at which the update falls.
inline float advancePhase(ModulatedDelay& line)
{
    line.phase = line.phase + 8.0 * line.rate;
    if (line.phase > 1.0)
        line.phase = line.phase - 1.0;
    return static_cast<float>(2.0 * line.phase * pi);
}

inline void limitDepth(ModulatedDelay& line)
{
    if (line.depth >= line.baseLength)
        line.depth = line.baseLength - 1;

    assert(line.baseLength >= 1);
    assert(line.depth >= 0.0 && line.rate >= 0.0);
    assert(line.baseLength + line.depth < ModulatedDelay::ringLength);
}

inline void applySine(ModulatedDelay& line, double s, int writeIndex)
{
    limitDepth(line);
    const double p = s * line.depth + line.baseLength;
    const int m = static_cast<int>(p);
    const int e = writeIndex - m;
    line.readIndex = e < 0 ? e + ModulatedDelay::ringLength : e;
    line.readIndexOlder = e - 1 < 0 ? e - 1 + ModulatedDelay::ringLength : e - 1;
    line.weightOlder = p - m;
    line.weight = 1.0 - line.weightOlder;
}
} // namespace

void ModulatedDelay::updateModulation()
{
    const float angle = advancePhase(*this);
    applySine(*this, cachedSine(angle, sineAngle, sine), writeIndex);
}

namespace
{
constexpr int ringLength = ModulatedDelay::ringLength;
constexpr int capacity = ModulatedDelay::planCapacity;

VALDRITH_KERNEL int wrapped(int index)
{
    return index >= ringLength ? index - ringLength : index;
}

VALDRITH_KERNEL int stretchBegin(const ModulatedDelay& line, int u)
{
    return u == 0 ? 0 : line.planFirst + 8 * (u - 1);
}

VALDRITH_KERNEL int stretchEnd(const ModulatedDelay& line, int u)
{
    return std::min(line.planFirst + 8 * u, line.planCount);
}

// Samples [i, stop) of stretch u, one after the other.
VALDRITH_KERNEL void delayScalar(ModulatedDelay& line, int u, const float* input, int i, int stop)
{
    float* const ring = line.ring;
    const int done = i - stretchBegin(line, u);
    int writeIndex = wrapped(line.planWrite[u] + done);
    int readIndex = wrapped(line.planRead[u] + done);
    int readIndexOlder = wrapped(line.planReadOlder[u] + done);
    const double weight = line.planWeight[u];
    const double weightOlder = line.planWeightOlder[u];
    for (; i < stop; ++i)
    {
        ring[writeIndex] = input[i];
        line.output[i] = static_cast<float>(static_cast<double>(ring[readIndex]) * weight +
                                            static_cast<double>(ring[readIndexOlder]) * weightOlder);
        writeIndex = wrapped(writeIndex + 1);
        readIndex = wrapped(readIndex + 1);
        readIndexOlder = wrapped(readIndexOlder + 1);
    }
}

// The eight samples of stretch u, starting at sample i, with the same per-sample arithmetic; only for a
// stretch planned as wide, none of whose reads meets a slot the eight write, so that the reads, all taken
// before the writes, see exactly what the sample-by-sample form sees.
VALDRITH_KERNEL void delayEight(ModulatedDelay& line, int u, const float* input, int i)
{
    float* const ring = line.ring;
    Floats8 newer, older, x;
    loadFloats8(newer, ring + line.planRead[u]);
    loadFloats8(older, ring + line.planReadOlder[u]);
    const Doubles8 sum = __builtin_convertvector(newer, Doubles8) * line.planWeight[u] +
                         __builtin_convertvector(older, Doubles8) * line.planWeightOlder[u];
    storeFloats8(line.output + i, __builtin_convertvector(sum, Floats8));
    loadFloats8(x, input + i);
    storeFloats8(ring + line.planWrite[u], x);
}

// Samples [i, stop) of stretch u sample by sample: rare in whole stretches, so kept out of their loop, but
// built for the loop's own instruction set, so that no switch between SSE and AVX code costs anything.
using DelayFallback = void (*)(ModulatedDelay& line, int u, const float* input, int i, int stop);

__attribute__((noinline)) void delayScalarBaseline(ModulatedDelay& line, int u, const float* input, int i,
                                                   int stop)
{
    delayScalar(line, u, input, i, stop);
}

__attribute__((noinline)) VALDRITH_AVX2 void delayScalarAvx2(ModulatedDelay& line, int u, const float* input,
                                                             int i, int stop)
{
    delayScalar(line, u, input, i, stop);
}

template <DelayFallback fallback>
VALDRITH_KERNEL void delayRange(ModulatedDelay& line, const float* input, int begin, int end)
{
    if (begin >= end)
        return;
    int u = line.planCursor;
    int last = u;
    // Every stretch after a whole one begins where it ends, and is whole if it ends by this limit.
    const int limit = std::min(end, line.planCount);
    for (int i = begin; i < end;)
    {
        const int stretchStop = stretchEnd(line, u);
        if (stretchStop == i + 8 && i + 8 <= end)
        {
            // No call in this loop, so that its counters stay in registers; a stretch that cannot run eight
            // at once leaves it.
            bool wide;
            do
            {
                wide = line.planWide[u] != 0;
                if (!wide)
                    break;
                delayEight(line, u, input, i);
                ++u;
                i += 8;
            } while (i + 8 <= limit);
            if (!wide)
            {
                fallback(line, u, input, i, i + 8);
                ++u;
                i += 8;
            }
            last = u - 1;
            continue;
        }
        const int stop = std::min(stretchStop, end);
        fallback(line, u, input, i, stop);
        last = u;
        if (stop == stretchStop)
            ++u;
        i = stop;
    }
    line.planCursor = u;
    // The slots after the range's last sample.
    const int done = end - stretchBegin(line, last);
    line.readIndex = wrapped(line.planRead[last] + done);
    line.readIndexOlder = wrapped(line.planReadOlder[last] + done);
    line.writeIndex = wrapped(line.writeIndex + (end - begin));
}

VALDRITH_BASELINE void delayRangeBaseline(ModulatedDelay& line, const float* input, int begin, int end)
{
    delayRange<delayScalarBaseline>(line, input, begin, end);
}

VALDRITH_AVX2 void delayRangeAvx2(ModulatedDelay& line, const float* input, int begin, int end)
{
    delayRange<delayScalarAvx2>(line, input, begin, end);
}
} // namespace

void ModulatedDelay::process(const float* input, int count)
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
    int kept; // 1 when the first stretch keeps the modulation of the chunk before, else 0
};

ChunkSteps findSteps(std::uint64_t sampleCounter, int count)
{
    ChunkSteps out;
    const int start = static_cast<int>(sampleCounter & 7u);
    out.first = std::min(8 - start, count);
    out.count = count;
    out.steps = count > 0 ? 1 + (count - out.first + 7) / 8 : 0;
    out.kept = start == 0 || out.steps == 0 ? 0 : 1;
    return out;
}

// Writes the chunk's plan of one line, four stretches at a time (the widest the double-precision weights
// fill), in one pass: the delay length and weights of every update from modulation(u0, length, newer,
// older) for stretches u0..u0+3, with the read slots that follow from the write slot the update falls on;
// the kept first stretch's slots and weights from the line's fields; then whether each stretch can run
// eight at once. The line's weights end as the last update's.
template <typename Modulation>
VALDRITH_KERNEL void planStretches(ModulatedDelay& line, const ChunkSteps& chunk, Modulation modulation)
{
    if (chunk.steps == 0)
        return;
    const Ints4 lane = {0, 1, 2, 3};
    const int start = line.writeIndex;
    for (int u0 = 0; u0 < chunk.steps; u0 += 4)
    {
        const Ints4 u = u0 + lane;
        const Ints4 next = chunk.first + 8 * u;
        const Ints4 stretchBegins = next - 8 < 0 ? 0 : next - 8;
        const Ints4 stretchEnds = next > chunk.count ? chunk.count : next;
        Ints4 write = start + stretchBegins;
        write = write >= ringLength ? write - ringLength : write;

        Ints4 length;
        Doubles4 newer, older;
        modulation(u0, length, newer, older);
        const Ints4 e = write - length;
        Ints4 read = e < 0 ? e + ringLength : e;
        Ints4 readOlder = e - 1 < 0 ? e - 1 + ringLength : e - 1;
        if (u0 < chunk.kept)
        {
            // Only stretch 0 can be kept.
            read[0] = line.readIndex;
            readOlder[0] = line.readIndexOlder;
            newer[0] = line.weight;
            older[0] = line.weightOlder;
        }

        Ints4 distance = write - read;
        distance = distance < 0 ? distance + ringLength : distance;
        Ints4 distanceOlder = write - readOlder;
        distanceOlder = distanceOlder < 0 ? distanceOlder + ringLength : distanceOlder;
        const Ints4 wide = (stretchEnds - stretchBegins == 8) & (distance >= 8) & (distanceOlder >= 8) &
                           (write + 8 <= ringLength) & (read + 8 <= ringLength) &
                           (readOlder + 8 <= ringLength);

        std::memcpy(line.planRead + u0, &read, sizeof read);
        std::memcpy(line.planReadOlder + u0, &readOlder, sizeof readOlder);
        std::memcpy(line.planWrite + u0, &write, sizeof write);
        std::memcpy(line.planWide + u0, &wide, sizeof wide);
        std::memcpy(line.planWeight + u0, &newer, sizeof newer);
        std::memcpy(line.planWeightOlder + u0, &older, sizeof older);
    }
    line.weight = line.planWeight[chunk.steps - 1];
    line.weightOlder = line.planWeightOlder[chunk.steps - 1];
}

// planStretches one stretch at a time, for the baseline build: there four doubles fill two registers, and
// the vector form's conversions and selects would go lane by lane through memory. The same steps.
template <typename Modulation>
VALDRITH_KERNEL void planStretchesScalar(ModulatedDelay& line, const ChunkSteps& chunk, Modulation modulation)
{
    if (chunk.steps == 0)
        return;
    const int start = line.writeIndex;
    for (int u = 0; u < chunk.steps; ++u)
    {
        const int next = chunk.first + 8 * u;
        const int begin = next - 8 < 0 ? 0 : next - 8;
        const int end = next > chunk.count ? chunk.count : next;
        const int write = wrapped(start + begin);
        int read, readOlder;
        double newer, older;
        if (u < chunk.kept)
        {
            read = line.readIndex;
            readOlder = line.readIndexOlder;
            newer = line.weight;
            older = line.weightOlder;
        }
        else
        {
            int length;
            modulation(u, length, newer, older);
            const int e = write - length;
            read = e < 0 ? e + ringLength : e;
            readOlder = e - 1 < 0 ? e - 1 + ringLength : e - 1;
        }
        int distance = write - read;
        distance = distance < 0 ? distance + ringLength : distance;
        int distanceOlder = write - readOlder;
        distanceOlder = distanceOlder < 0 ? distanceOlder + ringLength : distanceOlder;
        const bool wide = end - begin == 8 && distance >= 8 && distanceOlder >= 8 &&
                          write + 8 <= ringLength && read + 8 <= ringLength && readOlder + 8 <= ringLength;
        line.planRead[u] = read;
        line.planReadOlder[u] = readOlder;
        line.planWrite[u] = write;
        line.planWide[u] = wide ? 1 : 0;
        line.planWeight[u] = newer;
        line.planWeightOlder[u] = older;
    }
    line.weight = line.planWeight[chunk.steps - 1];
    line.weightOlder = line.planWeightOlder[chunk.steps - 1];
}

// Plans the chunk for lines whose updates fall on the same samples. A line whose phase stands still (the
// next update gives the very same phase) takes one sine for the chunk; the others advance their phases side
// by side, then take their sines in a row.
template <bool vectors>
VALDRITH_KERNEL void planGroup(ModulatedDelay* group, int width, const ChunkSteps& chunk)
{
    constexpr int maxGroup = 8;
    const int updates = chunk.steps - chunk.kept;
    // The sines are read four at a time from the first stretch on; past the last update they are zero.
    const int padded = (chunk.steps + 3) / 4 * 4;
    int moving[maxGroup];
    int movingCount = 0;
    for (int s = 0; s < width; ++s)
    {
        ModulatedDelay& line = group[s];
        line.sampleCounter += static_cast<std::uint64_t>(chunk.count);
        line.planFirst = chunk.first;
        line.planCount = chunk.count;
        line.planCursor = 0;
        double next = line.phase + 8.0 * line.rate;
        if (next > 1.0)
            next = next - 1.0;
        if (updates != 0 && !sameBits(next, line.phase))
        {
            moving[movingCount++] = s;
            continue;
        }
        // Every update (if any) gives what one update from the present phase gives.
        int m = 0;
        double newer = 0.0, older = 0.0;
        if (updates != 0)
        {
            const float angle = static_cast<float>(2.0 * next * pi);
            const float sine = cachedSine(angle, line.sineAngle, line.sine);
            limitDepth(line);
            const double p = static_cast<double>(sine) * line.depth + line.baseLength;
            m = static_cast<int>(p);
            older = p - m;
            newer = 1.0 - older;
        }
        if constexpr (vectors)
        {
            const Ints4 lengths = Ints4{} + m;
            const Doubles4 newers = {newer, newer, newer, newer};
            const Doubles4 olders = {older, older, older, older};
            planStretches(line, chunk,
                          [&](int, Ints4& length, Doubles4& n, Doubles4& o)
                          {
                              length = lengths;
                              n = newers;
                              o = olders;
                          });
        }
        else
        {
            planStretchesScalar(line, chunk,
                                [&](int, int& length, double& n, double& o)
                                {
                                    length = m;
                                    n = newer;
                                    o = older;
                                });
        }
    }
    if (movingCount == 0)
        return;

    // The sines of all moving lines first, then their plans: by the time a plan reads its sines eight at a
    // time, the single stores that wrote them have long completed. Four phases advance side by side, each a
    // chain of dependent additions.
    constexpr int lanes = 4;
    alignas(32) float sines[maxGroup][capacity];
    for (int first = 0; first < movingCount; first += lanes)
    {
        const int count = std::min(lanes, movingCount - first);
        alignas(16) float angles[capacity][lanes];
        // Plain arrays of four, not a vector type, so that the baseline build (where four doubles fill two
        // registers) keeps the selects in registers too.
        double phases[lanes] = {}, phaseSteps[lanes] = {};
        for (int l = 0; l < count; ++l)
        {
            phases[l] = group[moving[first + l]].phase;
            phaseSteps[l] = 8.0 * group[moving[first + l]].rate;
        }
        for (int u = 0; u < updates; ++u)
        {
            for (int l = 0; l < lanes; ++l)
            {
                double phase = phases[l] + phaseSteps[l];
                phase = phase > 1.0 ? phase - 1.0 : phase;
                phases[l] = phase;
                angles[u][l] = static_cast<float>(2.0 * phase * pi);
            }
        }
        for (int l = 0; l < count; ++l)
        {
            ModulatedDelay& line = group[moving[first + l]];
            float* const row = sines[first + l];
            line.phase = phases[l];
            row[0] = 0.0f;
            for (int u = 0; u < updates; ++u)
                row[chunk.kept + u] = sinf(angles[u][l]);
            std::fill(row + chunk.steps, row + padded, 0.0f);
            line.sineAngle = angles[updates - 1][l];
            line.sine = row[chunk.steps - 1];
        }
    }
    for (int l = 0; l < movingCount; ++l)
    {
        ModulatedDelay& line = group[moving[l]];
        limitDepth(line);
        const double sweep = line.depth;
        const double base = line.baseLength;
        const float* const row = sines[l];
        if constexpr (vectors)
        {
            planStretches(line, chunk,
                          [&](int u0, Ints4& length, Doubles4& newer, Doubles4& older)
                          {
                              Floats4 sine;
                              std::memcpy(&sine, row + u0, sizeof sine);
                              const Doubles4 p = __builtin_convertvector(sine, Doubles4) * sweep + base;
                              length = __builtin_convertvector(p, Ints4);
                              older = p - __builtin_convertvector(length, Doubles4);
                              newer = 1.0 - older;
                          });
        }
        else
        {
            planStretchesScalar(line, chunk,
                                [&](int u, int& length, double& newer, double& older)
                                {
                                    const double p = static_cast<double>(row[u]) * sweep + base;
                                    length = static_cast<int>(p);
                                    older = p - length;
                                    newer = 1.0 - older;
                                });
        }
    }
}

template <bool vectors>
VALDRITH_KERNEL void planLines(ModulatedDelay* lines, int n, int count)
{
    constexpr int maxGroup = 8;
    for (int first = 0; first < n;)
    {
        // Lines whose updates fall on different samples are planned one by one.
        int width = std::min(maxGroup, n - first);
        ModulatedDelay* const group = lines + first;
        for (int s = 1; s < width; ++s)
            if ((group[s].sampleCounter & 7u) != (group[0].sampleCounter & 7u))
                width = 1;
        planGroup<vectors>(group, width, findSteps(group[0].sampleCounter, count));
        first += width;
    }
}

VALDRITH_BASELINE void planLinesBaseline(ModulatedDelay* lines, int n, int count)
{
    planLines<false>(lines, n, count);
}

VALDRITH_AVX2 void planLinesAvx2(ModulatedDelay* lines, int n, int count)
{
    planLines<true>(lines, n, count);
}
} // namespace

void ModulatedDelay::planChunk(int count)
{
    planChunks(this, 1, count);
}

void ModulatedDelay::planChunks(ModulatedDelay* lines, int n, int count)
{
    assert(count <= maxChunk);
    if (engineUsesAvx2())
        planLinesAvx2(lines, n, count);
    else
        planLinesBaseline(lines, n, count);
}

void ModulatedDelay::processRange(const float* input, int begin, int end)
{
    assert(end <= maxChunk);
    if (engineUsesAvx2())
        delayRangeAvx2(*this, input, begin, end);
    else
        delayRangeBaseline(*this, input, begin, end);
}
