#include "engine/BlockOps.h"

#include "engine/VectorKernels.h"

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

namespace
{
// Beyond saturationLimit the formula gives exactly +-1 until its powers overflow (inf / inf); keep +-1 there
// instead of a NaN.
constexpr float saturationLimit = 1.0e6f;

// The curve for x and |x|, a sample or eight; the powers by repeated multiplication from the left:
// x2 = x*x, x3 = x2*x, x4 = x3*x.
template <typename T>
VALDRITH_KERNEL void saturateCurve(const T& x, const T& ax, T& y)
{
    const T x2 = x * x;
    const T x3 = x2 * x;
    const T x4 = x3 * x;
    const T numerator = 0.25f * x4 * x + ax * x3 + 0.46247387f * x * ax + 0.5f * x;
    const T denominator = 0.25f * x4 * ax + x4 + 0.46247387f * x2 + 0.42394763f * ax + 0.5f;
    y = numerator / denominator;
}

// Eight samples at a time where a block has them (the compiler leaves the scalar loop as it is because of the
// choice at the end).
VALDRITH_KERNEL void saturateRange(float* block, int count)
{
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        Floats8 x;
        loadFloats8(x, block + k);
        const Floats8 ax = __builtin_bit_cast(Floats8, __builtin_bit_cast(Ints8, x) & 0x7FFFFFFF);
        Floats8 y;
        saturateCurve(x, ax, y);
        const Floats8 one = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        const Floats8 limited = x < 0.0f ? -one : one;
        storeFloats8(block + k, ax > saturationLimit ? limited : y);
    }
    for (; k < count; ++k)
    {
        const float x = block[k];
        const float ax = std::fabs(x);
        float y;
        saturateCurve(x, ax, y);
        block[k] = ax > saturationLimit ? (x < 0.0f ? -1.0f : 1.0f) : y;
    }
}

void saturateBaseline(float* block, int count)
{
    saturateRange(block, count);
}

VALDRITH_AVX2 void saturateAvx2(float* block, int count)
{
    saturateRange(block, count);
}
} // namespace

// Eight samples per step where the processor has AVX2: its division takes as long for eight as for four.
void saturateBlock(float* block, int count)
{
    if (engineUsesAvx2())
        saturateAvx2(block, count);
    else
        saturateBaseline(block, count);
}

void hardClipBlock(float* block, int count)
{
    for (int k = 0; k < count; ++k)
    {
        const float x = block[k];
        block[k] = x < -2.0f ? -2.0f : (x > 2.0f ? 2.0f : x);
    }
}
