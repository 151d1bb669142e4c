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

void ModulatedDelay::planChunk(int count)
{
    assert(count <= maxChunk);
    // The stretches between updates: every one but possibly the first begins with an update.
    constexpr int maxSteps = maxChunk / 8 + 2;
    int begins[maxSteps];
    int ends[maxSteps];
    int steps = 0;
    const bool firstUpdates = (sampleCounter & 7u) == 0;
    std::uint64_t counter = sampleCounter;
    for (int i = 0; i < count;)
    {
        const int run = std::min(8 - static_cast<int>(counter & 7u), count - i);
        begins[steps] = i;
        i += run;
        counter += static_cast<std::uint64_t>(run);
        ends[steps++] = i;
    }
    const int kept = firstUpdates || steps == 0 ? 0 : 1;
    sampleCounter = counter;
    planCursor = 0;
    // processRange moves the slots for real and takes each stretch's read slots from the plan.
    if (kept != 0)
        plan[0] = {readIndex, readIndexOlder, weight, weightOlder, begins[0], ends[0]};
    if (steps == kept)
        return;

    // The updates in order, on local copies of the state so that nothing goes back to memory between them:
    // first the phases, then the sines side by side (they do not depend on one another), then the positions.
    float angles[maxSteps];
    float sines[maxSteps];
    const double phaseStep = 8.0 * rate;
    double phaseNow = phase;
    for (int u = kept; u < steps; ++u)
    {
        phaseNow = phaseNow + phaseStep;
        if (phaseNow > 1.0)
            phaseNow = phaseNow - 1.0;
        angles[u] = static_cast<float>(2.0 * phaseNow * pi);
    }
    phase = phaseNow;

    std::uint32_t lastAngle;
    std::memcpy(&lastAngle, &sineAngle, sizeof lastAngle);
    float lastSine = sine;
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
    std::memcpy(&sineAngle, &lastAngle, sizeof lastAngle);
    sine = lastSine;

    // Within the chunk the settings stand still, and the depth limit, once applied, changes nothing more.
    if (depth >= baseLength)
        depth = baseLength - 1;
    assert(baseLength >= 1);
    assert(depth >= 0.0 && rate >= 0.0);
    assert(baseLength + depth < ringLength);
    const double sweep = depth;
    const double base = baseLength;
    for (int u = kept; u < steps; ++u)
    {
        const double p = static_cast<double>(sines[u]) * sweep + base;
        const int m = static_cast<int>(p);
        const int e = advance(writeIndex, begins[u]) - m;
        const double older = p - m;
        plan[u] = {e < 0 ? e + ringLength : e,
                   e - 1 < 0 ? e - 1 + ringLength : e - 1,
                   1.0 - older,
                   older,
                   begins[u],
                   ends[u]};
    }
    const PlannedStep& last = plan[steps - 1];
    readIndex = last.readIndex;
    readIndexOlder = last.readIndexOlder;
    weight = last.weight;
    weightOlder = last.weightOlder;
}

void ModulatedDelay::processRange(const float* input, int begin, int end)
{
    assert(end <= maxChunk);
    if (engineUsesAvx2())
        delayRangeAvx2(*this, input, begin, end);
    else
        delayRangeBaseline(*this, input, begin, end);
}
