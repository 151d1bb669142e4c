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

namespace
{
// An update in two halves, so that a chunk's updates can take their sines together: the phase advance with
// the angle whose sine the update takes, then everything that follows from the sine, for the write position
// at which the update falls.
inline float advancePhase(ModulatedDelay& line)
{
    line.phase = line.phase + 8.0 * line.rate;
    if (line.phase > 1.0)
        line.phase = line.phase - 1.0;
    return static_cast<float>(2.0 * line.phase * pi);
}

inline void applySine(ModulatedDelay& line, double s, int writeIndex)
{
    if (line.depth >= line.baseLength)
        line.depth = line.baseLength - 1;

    assert(line.baseLength >= 1);
    assert(line.depth >= 0.0 && line.rate >= 0.0);
    assert(line.baseLength + line.depth < ModulatedDelay::ringLength);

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

namespace
{
constexpr int maxSteps = ModulatedDelay::maxChunk / 8 + 2;

// The stretches of a chunk between updates: every one but possibly the first begins with an update.
struct ChunkSteps
{
    int begins[maxSteps];
    int ends[maxSteps];
    int steps;
    int kept; // 1 when the first stretch keeps the modulation of the chunk before, else 0
    int count;
};

void findSteps(std::uint64_t sampleCounter, int count, ChunkSteps& out)
{
    int steps = 0;
    for (int i = 0; i < count;)
    {
        const int run = std::min(i == 0 ? 8 - static_cast<int>(sampleCounter & 7u) : 8, count - i);
        out.begins[steps] = i;
        i += run;
        out.ends[steps++] = i;
    }
    out.steps = steps;
    out.kept = (sampleCounter & 7u) == 0 || steps == 0 ? 0 : 1;
    out.count = count;
}

// The rest of the chunk's updates of one line, its angles given: the sines side by side (they do not depend
// on one another), then the read slots at each stretch's first sample.
void finishPlan(ModulatedDelay& line, const ChunkSteps& chunk, const float* angles)
{
    constexpr int ringLength = ModulatedDelay::ringLength;
    line.sampleCounter += static_cast<std::uint64_t>(chunk.count);
    line.planCursor = 0;
    const int kept = chunk.kept;
    const int steps = chunk.steps;
    // processRange moves the slots for real and takes each stretch's read slots from the plan.
    if (kept != 0)
        line.plan[0] = {line.readIndex,   line.readIndexOlder, line.weight,
                        line.weightOlder, chunk.begins[0],     chunk.ends[0]};
    if (steps == kept)
        return;

    float sines[maxSteps];
    std::uint32_t lastAngle;
    std::memcpy(&lastAngle, &line.sineAngle, sizeof lastAngle);
    float lastSine = line.sine;
    for (int u = kept; u < steps; ++u)
    {
        std::uint32_t angle;
        std::memcpy(&angle, &angles[u], sizeof angle);
        if (angle != lastAngle)
        {
            lastAngle = angle;
            lastSine = sinf(angles[u]);
        }
        sines[u] = lastSine;
    }
    std::memcpy(&line.sineAngle, &lastAngle, sizeof lastAngle);
    line.sine = lastSine;

    // Within the chunk the settings stand still, and the depth limit, once applied, changes nothing more.
    if (line.depth >= line.baseLength)
        line.depth = line.baseLength - 1;
    assert(line.baseLength >= 1);
    assert(line.depth >= 0.0 && line.rate >= 0.0);
    assert(line.baseLength + line.depth < ringLength);
    const double sweep = line.depth;
    const double base = line.baseLength;
    for (int u = kept; u < steps; ++u)
    {
        const double p = static_cast<double>(sines[u]) * sweep + base;
        const int m = static_cast<int>(p);
        const int e = advance(line.writeIndex, chunk.begins[u]) - m;
        const double older = p - m;
        line.plan[u] = {e < 0 ? e + ringLength : e,
                        e - 1 < 0 ? e - 1 + ringLength : e - 1,
                        1.0 - older,
                        older,
                        chunk.begins[u],
                        chunk.ends[u]};
    }
    const ModulatedDelay::PlannedStep& last = line.plan[steps - 1];
    line.readIndex = last.readIndex;
    line.readIndexOlder = last.readIndexOlder;
    line.weight = last.weight;
    line.weightOlder = last.weightOlder;
}
} // namespace

void ModulatedDelay::planChunk(int count)
{
    planChunks(this, 1, count);
}

void ModulatedDelay::planChunks(ModulatedDelay* lines, int n, int count)
{
    assert(count <= maxChunk);
    constexpr int maxGroup = 4;
    for (int first = 0; first < n;)
    {
        // Lines whose updates fall on different samples are planned one by one.
        int width = std::min(maxGroup, n - first);
        ModulatedDelay* const group = lines + first;
        for (int s = 1; s < width; ++s)
            if ((group[s].sampleCounter & 7u) != (group[0].sampleCounter & 7u))
                width = 1;
        ChunkSteps chunk;
        findSteps(group[0].sampleCounter, count, chunk);

        // The phase advances of the lines side by side: each is a chain of dependent additions.
        float angles[maxGroup][maxSteps];
        double phases[maxGroup];
        double phaseSteps[maxGroup];
        for (int s = 0; s < width; ++s)
        {
            phases[s] = group[s].phase;
            phaseSteps[s] = 8.0 * group[s].rate;
        }
        for (int u = chunk.kept; u < chunk.steps; ++u)
        {
            for (int s = 0; s < width; ++s)
            {
                double phase = phases[s] + phaseSteps[s];
                phase = phase > 1.0 ? phase - 1.0 : phase;
                phases[s] = phase;
                angles[s][u] = static_cast<float>(2.0 * phase * pi);
            }
        }
        for (int s = 0; s < width; ++s)
        {
            group[s].phase = phases[s];
            finishPlan(group[s], chunk, angles[s]);
        }
        first += width;
    }
}

void ModulatedDelay::processRange(const float* input, int begin, int end)
{
    assert(end <= maxChunk);
    if (engineUsesAvx2())
        delayRangeAvx2(*this, input, begin, end);
    else
        delayRangeBaseline(*this, input, begin, end);
}
