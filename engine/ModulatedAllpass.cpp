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
      rate(0.0f), interpolate(true), sineAngle(noAngle()), sine(0.0f), plan(), planCursor(0)
{
    updateModulation();
}

namespace
{
// An update in two halves, so that a chunk's updates can take their sines together: the phase advance with
// the angle whose sine the update takes, then everything that follows from the sine.
inline float advancePhase(ModulatedAllpass& stage)
{
    stage.phase = stage.phase + 8.0f * stage.rate;
    if (stage.phase > 1.0f)
        stage.phase = stage.phase - 1.0f;
    const float twicePhase = 2.0f * stage.phase;
    return static_cast<float>(static_cast<double>(twicePhase) * pi);
}

inline void applySine(ModulatedAllpass& stage, float s)
{
    if (stage.depth >= static_cast<float>(stage.baseDelay))
        stage.depth = static_cast<float>(stage.baseDelay - 1);

    assert(stage.baseDelay >= 1);
    assert(stage.depth >= 0.0f && stage.rate >= 0.0f);
    assert(static_cast<float>(stage.baseDelay) + stage.depth <
           static_cast<float>(ModulatedAllpass::ringLength));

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
using Step = ModulatedAllpass::PlannedStep;

// Runs n (at most 8) samples with one planned modulation, one after the other.
VALDRITH_KERNEL void allpassScalar(ModulatedAllpass& stage, const Step& step, const float* input,
                                   float* output, int n)
{
    constexpr int ringLength = ModulatedAllpass::ringLength;
    float* const ring = stage.ring;
    int writeIndex = stage.writeIndex;
    const float gain = stage.gain;
    for (int i = 0; i < n; ++i)
    {
        int j = writeIndex - step.readOffset;
        if (j < 0)
            j += ringLength;

        float d;
        if (stage.interpolate)
        {
            int k = writeIndex - step.readOffsetOlder;
            if (k < 0)
                k += ringLength;
            d = step.weight * ring[j] + step.weightOlder * ring[k];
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
}

// Eight samples at once with the same per-sample arithmetic. Valid when every read of the eight lies before
// the first slot they write (readOffset >= 8) and no index wraps; the reads then see exactly what the
// sample-by-sample form sees.
VALDRITH_KERNEL void allpassEight(ModulatedAllpass& stage, const Step& step, const float* input,
                                  float* output, int j)
{
    float* const ring = stage.ring;
    const int writeIndex = stage.writeIndex;
    const float gain = stage.gain;
    Floats8 d, x;
    loadFloats8(d, ring + j);
    if (stage.interpolate)
    {
        Floats8 older;
        loadFloats8(older, ring + j - 1);
        d = step.weight * d + step.weightOlder * older;
    }
    loadFloats8(x, input);
    const Floats8 v = d * gain + x;
    storeFloats8(ring + writeIndex, v);
    storeFloats8(output, d - v * gain);
    const int next = writeIndex + 8;
    stage.writeIndex = next >= ModulatedAllpass::ringLength ? next - ModulatedAllpass::ringLength : next;
}

VALDRITH_KERNEL void allpassRange(ModulatedAllpass& stage, const float* input, int begin, int end)
{
    int i = begin;
    while (i < end)
    {
        const Step& step = stage.plan[stage.planCursor];
        const int stop = std::min(step.end, end);
        // The eight reads start at j, their older neighbours at j - 1; a start that lies before the ring's
        // beginning is taken from its end when all nine slots fit there.
        int j = stage.writeIndex - step.readOffset;
        if (j <= -8)
            j += ModulatedAllpass::ringLength;
        if (stop - i == 8 && step.readOffset >= 8 && stage.writeIndex + 8 <= ModulatedAllpass::ringLength &&
            j >= 1)
            allpassEight(stage, step, input + i, stage.output + i, j);
        else
            allpassScalar(stage, step, input + i, stage.output + i, stop - i);
        if (stop == step.end)
            ++stage.planCursor;
        i = stop;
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
    planChunk(count);
    processRange(input, 0, count);
}

namespace
{
constexpr int maxSteps = ModulatedAllpass::maxChunk / 8 + 2;

// The stretches of a chunk between updates: every one but possibly the first begins with an update, all but
// the first and the last are 8 samples long.
struct ChunkSteps
{
    int ends[maxSteps];
    int steps;
    int kept;              // 1 when the first stretch keeps the modulation of the chunk before, else 0
    std::uint32_t counter; // the sample counter after the chunk
};

void findSteps(std::uint32_t sampleCounter, int count, ChunkSteps& out)
{
    const std::uint32_t start = sampleCounter >= 8 ? 0 : sampleCounter;
    const int first = std::min(8 - static_cast<int>(start), count);
    int steps = 0;
    int end = first;
    if (count > 0)
        out.ends[steps++] = end;
    for (; end < count; end = std::min(end + 8, count))
        out.ends[steps++] = std::min(end + 8, count);
    out.steps = steps;
    out.kept = sampleCounter >= 8 || steps == 0 ? 0 : 1;
    if (steps == 0)
        out.counter = sampleCounter;
    else if (steps == 1)
        out.counter = start + static_cast<std::uint32_t>(first);
    else
        out.counter = static_cast<std::uint32_t>(out.ends[steps - 1] - out.ends[steps - 2]);
}

// The phase advance of updates kept..steps-1 of several stages, their angles into angles[stage][update]. The
// stages run side by side: each phase is a chain of dependent additions, independent of the other stages'.
void advancePhases(ModulatedAllpass* stages, int n, const ChunkSteps& plan, float (*angles)[maxSteps])
{
    constexpr int group = 8;
    for (int first = 0; first < n; first += group)
    {
        const int width = std::min(group, n - first);
        float phases[group];
        float phaseSteps[group];
        for (int s = 0; s < width; ++s)
        {
            phases[s] = stages[first + s].phase;
            phaseSteps[s] = 8.0f * stages[first + s].rate;
        }
        for (int u = plan.kept; u < plan.steps; ++u)
        {
            for (int s = 0; s < width; ++s)
            {
                float phase = phases[s] + phaseSteps[s];
                phase = phase > 1.0f ? phase - 1.0f : phase;
                phases[s] = phase;
                const float twicePhase = 2.0f * phase;
                angles[first + s][u] = static_cast<float>(static_cast<double>(twicePhase) * pi);
            }
        }
        for (int s = 0; s < width; ++s)
            stages[first + s].phase = phases[s];
    }
}

// The rest of the chunk's updates of one stage, its phases advanced: the sines side by side (they do not
// depend on one another), then the positions.
void finishPlan(ModulatedAllpass& stage, const ChunkSteps& chunk, const float* angles)
{
    stage.sampleCounter = chunk.counter;
    stage.planCursor = 0;
    const int kept = chunk.kept;
    const int steps = chunk.steps;
    if (kept != 0)
        stage.plan[0] = {stage.readOffset, stage.readOffsetOlder, stage.weight, stage.weightOlder,
                         chunk.ends[0]};
    if (steps == kept)
        return;

    float sines[maxSteps];
    std::uint32_t lastAngle;
    std::memcpy(&lastAngle, &stage.sineAngle, sizeof lastAngle);
    float lastSine = stage.sine;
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
    std::memcpy(&stage.sineAngle, &lastAngle, sizeof lastAngle);
    stage.sine = lastSine;

    // Within the chunk the settings stand still, and the depth limit, once applied, changes nothing more.
    if (stage.depth >= static_cast<float>(stage.baseDelay))
        stage.depth = static_cast<float>(stage.baseDelay - 1);
    assert(stage.baseDelay >= 1);
    assert(stage.depth >= 0.0f && stage.rate >= 0.0f);
    assert(static_cast<float>(stage.baseDelay) + stage.depth <
           static_cast<float>(ModulatedAllpass::ringLength));
    const float sweep = stage.depth;
    const float base = static_cast<float>(stage.baseDelay);
    for (int u = kept; u < steps; ++u)
    {
        const float p = sweep * sines[u] + base;
        const int offset = static_cast<int>(p);
        const float older = p - static_cast<float>(offset);
        stage.plan[u] = {offset, offset + 1, 1.0f - older, older, chunk.ends[u]};
    }
    const ModulatedAllpass::PlannedStep& last = stage.plan[steps - 1];
    stage.readOffset = last.readOffset;
    stage.readOffsetOlder = last.readOffsetOlder;
    stage.weight = last.weight;
    stage.weightOlder = last.weightOlder;
}
} // namespace

void ModulatedAllpass::planChunk(int count)
{
    planChunks(this, 1, count);
}

void ModulatedAllpass::planChunks(ModulatedAllpass* stages, int n, int count)
{
    assert(count <= maxChunk);
    constexpr int maxGroup = 16;
    for (int first = 0; first < n;)
    {
        // Stages whose updates fall on different samples are planned one by one.
        int width = std::min(maxGroup, n - first);
        ModulatedAllpass* const group = stages + first;
        for (int s = 1; s < width; ++s)
            if (group[s].sampleCounter != group[0].sampleCounter)
                width = 1;
        ChunkSteps chunk;
        findSteps(group[0].sampleCounter, count, chunk);
        float angles[maxGroup][maxSteps];
        advancePhases(group, width, chunk, angles);
        for (int s = 0; s < width; ++s)
            finishPlan(group[s], chunk, angles[s]);
        first += width;
    }
}

void ModulatedAllpass::processRange(const float* input, int begin, int end)
{
    assert(end <= maxChunk);
    if (engineUsesAvx2())
        allpassRangeAvx2(*this, input, begin, end);
    else
        allpassRangeBaseline(*this, input, begin, end);
}
