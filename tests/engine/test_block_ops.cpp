/*
 * Checks the block kernels against per-sample forms by comparing raw bits with memcmp, so
 * rounding, signed zeros and NaN patterns must match exactly. Inputs come from a seeded generator.
 * The kernels are tried at odd lengths, shifted starts, overlapping ranges and counts of zero or
 * below, and the saturation curve is pinned at fixed points.
 */
#include "engine/BlockOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
// Seeded noise in [−1, 1): a 32-bit linear congruential step that wraps modulo 2^32, whose top 24
// bits divided by 2^23 give [0, 2) before 1 is subtracted.
std::vector<float> noise(int count, std::uint32_t seed)
{
    std::vector<float> values(static_cast<std::size_t>(count));
    for (float& v : values)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return values;
}

bool sameBits(const float* a, const float* b, int count)
{
    // Raw bytes rather than ==, so −0 differs from +0 and NaNs with equal bits count as equal.
    return std::memcmp(a, b, static_cast<std::size_t>(count) * sizeof(float)) == 0;
}

// Volatile stops the compiler from turning the reference into the very vector loop under test.
void referenceAddScaled(float* target, const float* source, float gain, int count)
{
    for (int k = 0; k < count; ++k)
    {
        // Rounding the product to float before the add means the kernel under test must also round
        // twice rather than fuse the multiply and the add.
        volatile float product = gain * source[k];
        target[k] = product + target[k];
    }
}
} // namespace

TEST(SaturateBlock, CurvePoints)
{
    struct Point
    {
        float x, y;
    };
    // Expected values are checked to 1e-6: zero maps to zero, the curve is odd, and inputs up to
    // ±3e38 settle on ±1.
    const Point points[] = {{0.0f, 0.0f},      {0.5f, 0.485498f}, {1.0f, 0.839196f},   {-1.0f, -0.839196f},
                            {2.0f, 0.987209f}, {5.0f, 0.999916f}, {-5.0f, -0.999916f}, {1.0e5f, 1.0f},
                            {1.0e8f, 1.0f},    {-1.0e8f, -1.0f},  {3.0e38f, 1.0f},     {-3.0e38f, -1.0f}};
    for (const Point& point : points)
    {
        float value = point.x;
        saturateBlock(&value, 1);
        EXPECT_NEAR(value, point.y, 1e-6) << "x " << point.x;
    }
    // Overshoots 1 only slightly around x = 8, never NaN.
    std::vector<float> ramp;
    // About 10000 points from 0 toward 100; the float rounding that builds up does not matter, as
    // only range and NaN are checked.
    for (float x = 0.0f; x < 100.0f; x += 0.01f)
        ramp.push_back(x);
    saturateBlock(ramp.data(), static_cast<int>(ramp.size()));
    for (const float y : ramp)
    {
        ASSERT_FALSE(std::isnan(y));
        EXPECT_LT(y, 1.00001f);
    }
}

TEST(SaturateBlock, OddAndEqualToSampleBySample)
{
    // 1021 = 127 × 8 + 5, which leaves a five-sample tail after the eight-lane groups.
    const int count = 1021;
    std::vector<float> block = noise(count, 7);
    for (float& v : block)
        v *= 6.0f;
    // Values the eight-lane form must treat as the single-sample form does, at several lanes.
    const float special[] = {0.0f,
                             -0.0f,
                             1.0e7f,
                             -1.0e7f,
                             1.0e6f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             1.0e-30f,
                             -3.0e-39f,
                             6.7e7f};
    // Stride 5 spreads the specials over lanes: 5k mod 8 gives 0, 5, 2, 7, 4, 1, 6, 3, so each
    // lane position gets at least one.
    for (std::size_t k = 0; k < std::size(special); ++k)
        block[5 * k] = special[k];
    std::vector<float> negated = block;
    for (float& v : negated)
        v = -v;
    std::vector<float> single = block;
    for (int k = 0; k < count; ++k)
        saturateBlock(&single[static_cast<std::size_t>(k)], 1);
    saturateBlock(block.data(), count);
    saturateBlock(negated.data(), count);
    EXPECT_TRUE(sameBits(block.data(), single.data(), count));
    for (int k = 0; k < count; ++k)
    {
        // NaN is skipped because it never compares equal; every other output must be the exact
        // negation.
        if (!std::isnan(block[static_cast<std::size_t>(k)]))
        {
            ASSERT_EQ(negated[static_cast<std::size_t>(k)], -block[static_cast<std::size_t>(k)]);
        }
    }
}

TEST(HardClipBlock, ClampsToTwo)
{
    float block[] = {3.0f, -2.5f, 2.0f, -2.0f, 1.5f, 0.0f, 1.0e30f, -1.0e30f};
    const float expected[] = {2.0f, -2.0f, 2.0f, -2.0f, 1.5f, 0.0f, 2.0f, -2.0f};
    hardClipBlock(block, 8);
    EXPECT_TRUE(sameBits(block, expected, 8));
}

TEST(BlockOps, CountZeroOrLessDoesNothing)
{
    float block[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const float untouched[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // Negative counts must act like zero: the four floats stay untouched after every call.
    for (const int count : {0, -1, -1024})
    {
        scaleBlock(block, 3.0f, count);
        addScaledBlock(block, untouched, 3.0f, count);
        saturateBlock(block, count);
        hardClipBlock(block, count);
        EXPECT_TRUE(sameBits(block, untouched, 4));
    }
}

// Vector loops must round exactly like the element-by-element form, at any length and alignment.
TEST(BlockOps, VectorFormMatchesScalarForm)
{
    for (const int count : {1, 3, 7, 8, 17, 1000, 1024})
    {
        for (const int offset : {0, 1, 3})
        {
            SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset);
            // Four spare floats cover offset 3 and the source start at 1; comparing all count + 4
            // floats also shows that nothing outside the written range changed.
            const std::vector<float> source = noise(count + 4, 11);
            const std::vector<float> start = noise(count + 4, 23);
            std::vector<float> target = start;
            std::vector<float> expected = start;
            addScaledBlock(target.data() + offset, source.data() + 1, 0.7071f, count);
            referenceAddScaled(expected.data() + offset, source.data() + 1, 0.7071f, count);
            EXPECT_TRUE(sameBits(target.data(), expected.data(), count + 4));

            std::vector<float> scaled = start;
            scaleBlock(scaled.data() + offset, 0.57735026f, count);
            // A lone multiply rounds once, so this product gives the exact expected bits; it
            // overwrites expected only inside the compared range.
            for (int k = 0; k < count; ++k)
                expected[static_cast<std::size_t>(k + offset)] =
                    0.57735026f * start[static_cast<std::size_t>(k + offset)];
            EXPECT_TRUE(sameBits(scaled.data() + offset, expected.data() + offset, count));
        }
    }
}

// Overlapping blocks are taken in increasing order: a value written earlier feeds a later element.
TEST(AddScaledBlock, OverlappingBlocksInIncreasingOrder)
{
    struct Case
    {
        int targetOffset, sourceOffset;
    };
    // Target ahead of the source by 1 and by 4 (inside one eight-lane group), behind it by 1 and
    // by 5, and fully aliased; eight spare floats cover offset 5.
    for (const Case c : {Case{1, 0}, Case{0, 1}, Case{0, 0}, Case{4, 0}, Case{0, 5}})
    {
        SCOPED_TRACE(testing::Message() << "target " << c.targetOffset << " source " << c.sourceOffset);
        const int count = 64;
        std::vector<float> block = noise(count + 8, 5);
        std::vector<float> expected = block;
        addScaledBlock(block.data() + c.targetOffset, block.data() + c.sourceOffset, 0.9f, count);
        referenceAddScaled(expected.data() + c.targetOffset, expected.data() + c.sourceOffset, 0.9f, count);
        EXPECT_TRUE(sameBits(block.data(), expected.data(), count + 8));
    }
    // Target one ahead of the source turns the sum into a running recursion.
    float chain[5] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    addScaledBlock(chain + 1, chain, 1.0f, 4);
    const float ones[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(sameBits(chain, ones, 5));
}
