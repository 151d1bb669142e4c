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
                                  float* output)
{
    float* const ring = stage.ring;
    const int writeIndex = stage.writeIndex;
    const int j = writeIndex - step.readOffset;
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
        const int j = stage.writeIndex - step.readOffset;
        if (stop - i == 8 && step.readOffset >= 8 && stage.writeIndex + 8 <= ModulatedAllpass::ringLength &&
            j >= 1)
            allpassEight(stage, step, input + i, stage.output + i);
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

void ModulatedAllpass::planChunk(int count)
{
    assert(count <= maxChunk);
    int n = 0;
    for (int i = 0; i < count;)
    {
        if (sampleCounter >= 8)
            updateModulation();
        const int run = std::min(8 - static_cast<int>(sampleCounter), count - i);
        i += run;
        plan[n++] = {readOffset, readOffsetOlder, weight, weightOlder, i};
        sampleCounter += static_cast<std::uint32_t>(run);
    }
    planCursor = 0;
}

void ModulatedAllpass::processRange(const float* input, int begin, int end)
{
    assert(end <= maxChunk);
    if (engineUsesAvx2())
        allpassRangeAvx2(*this, input, begin, end);
    else
        allpassRangeBaseline(*this, input, begin, end);
}
