#include "engine/BlockOps.h"

#include <cmath>
#include <cstdint>

// The loops below are written so that the compiler can run several samples per step with vector
// instructions; element-wise single-precision multiply and add round the same in vector and scalar form.

void scaleBlock(float* block, float gain, int count)
{
    for (int k = 0; k < count; ++k)
        block[k] = gain * block[k];
}

namespace
{
void addScaledDisjoint(float* __restrict target, const float* __restrict source, float gain, int count)
{
    for (int k = 0; k < count; ++k)
        target[k] = gain * source[k] + target[k];
}
} // namespace

void addScaledBlock(float* target, const float* source, float gain, int count)
{
    if (count <= 0)
        return;
    const auto t = reinterpret_cast<std::uintptr_t>(target);
    const auto s = reinterpret_cast<std::uintptr_t>(source);
    const auto bytes = static_cast<std::uintptr_t>(count) * sizeof(float);
    if (t + bytes <= s || s + bytes <= t)
    {
        addScaledDisjoint(target, source, gain, count);
        return;
    }
    // Overlapping blocks: one element after the other, in increasing order, so an element written earlier
    // is read back as the source of a later one.
    for (int k = 0; k < count; ++k)
        target[k] = gain * source[k] + target[k];
}

void saturateBlock(float* block, int count)
{
    for (int k = 0; k < count; ++k)
    {
        const float x = block[k];
        const float ax = std::fabs(x);
        // Powers by repeated multiplication from the left: x2 = x*x, x3 = x2*x, x4 = x3*x.
        const float x2 = x * x;
        const float x3 = x2 * x;
        const float x4 = x3 * x;
        const float numerator = 0.25f * x4 * x + ax * x3 + 0.46247387f * x * ax + 0.5f * x;
        const float denominator = 0.25f * x4 * ax + x4 + 0.46247387f * x2 + 0.42394763f * ax + 0.5f;
        const float y = numerator / denominator;
        // Beyond saturationLimit the formula gives exactly +-1 until its powers overflow (inf / inf); keep
        // +-1 there instead of a NaN.
        constexpr float saturationLimit = 1.0e6f;
        block[k] = ax > saturationLimit ? (x < 0.0f ? -1.0f : 1.0f) : y;
    }
}

void hardClipBlock(float* block, int count)
{
    for (int k = 0; k < count; ++k)
    {
        const float x = block[k];
        block[k] = x < -2.0f ? -2.0f : (x > 2.0f ? 2.0f : x);
    }
}
