/*
 * Checks toRealValue, which turns a normalised position x and a parameter index into a value in
 * that parameter's own units. A table gives each index its expected values at five evenly spaced
 * positions, compared exactly where the tolerance is zero. Further tests pin exact ends of ranges,
 * where stepped values change, how the comparison-based values treat the midpoint and NaN, and
 * that any index outside the table gives 0.
 */
#include "engine/ParameterMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Tolerance 0 means the value must be exactly equal, not merely close.
struct MappingRow
{
    int index;
    double expected[5]; // at x = 0, 0.25, 0.5, 0.75, 1
    double tolerance;
};

// Decimal values are the curves' rounded results; counts, modes and flags must be exact.
const MappingRow mappingRows[] = {
    {0, {-30.0, -22.5, -15.0, -7.5, 0.0}, 1e-12},
    {1, {-30.0, -22.5, -15.0, -7.5, 0.0}, 1e-12},
    {2, {0.05, 0.327451, 1.887673, 10.661447, 60.0}, 2e-6},
    {3, {0.0, 0.25, 0.5, 0.75, 1.0}, 0.0},
    {4, {0.1, 0.325, 0.55, 0.775, 1.0}, 1e-12},
    {5, {0.1, 0.325, 0.55, 0.775, 1.0}, 1e-12},
    {6, {20.0, 152.0, 416.0, 944.0, 2000.0}, 1e-4},
    {7, {200.0, 1253.3333, 3360.0, 7573.3333, 16000.0}, 1e-3},
    {8, {0.0, 0.25, 0.5, 0.75, 1.0}, 0.0},
    {9, {0.0, 0.5, 1.0, 1.5, 2.0}, 0.0},
    {10, {-10.0, -7.5, -5.0, -2.5, 0.0}, 1e-12},
    {11, {-10.0, -7.5, -5.0, -2.5, 0.0}, 1e-12},
    {12, {1.0, 3.0, 6.0, 9.0, 12.0}, 0.0},
    {13, {0.0, 1.0, 2.0, 4.0, 5.0}, 0.0},
    {14, {0.0, 0.0, 0.0, 1.0, 1.0}, 0.0},
    {15, {0.0, 0.0, 1.0, 2.0, 2.0}, 0.0},
    {16, {0.0, 0.0, 0.0, 1.0, 1.0}, 0.0},
};

// Same order as the expected columns, so samplePoints[p] pairs with expected[p].
const double samplePoints[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
} // namespace

TEST(ToRealValue, RowsAtQuarterSteps)
{
    for (const MappingRow& row : mappingRows)
    {
        for (int p = 0; p < 5; ++p)
        {
            SCOPED_TRACE(testing::Message() << "index " << row.index << " x " << samplePoints[p]);
            const double value = toRealValue(samplePoints[p], row.index);
            if (row.tolerance == 0.0)
                EXPECT_EQ(value, row.expected[p]);
            else
                EXPECT_NEAR(value, row.expected[p], row.tolerance);
        }
    }
}

// Indices 6 and 7 must hit their range ends exactly at both ends; index 2 only needs to be within
// a few ulps of 60.
TEST(ToRealValue, TopValuesAreExact)
{
    EXPECT_DOUBLE_EQ(toRealValue(1.0, 2), 60.0);
    EXPECT_EQ(toRealValue(1.0, 6), 2000.0);
    EXPECT_EQ(toRealValue(1.0, 7), 16000.0);
    EXPECT_EQ(toRealValue(0.0, 6), 20.0);
    EXPECT_EQ(toRealValue(0.0, 7), 200.0);
}

TEST(ToRealValue, StepBoundariesAndFlags)
{
    // Stages k covers x from (k - 1) / 11.999 up to k / 11.999.
    EXPECT_EQ(toRealValue(1.0 / 11.999 - 1e-12, 12), 1.0);
    EXPECT_EQ(toRealValue(1.0 / 11.999 + 1e-12, 12), 2.0);
    // Strict comparison; NaN is off.
    EXPECT_EQ(toRealValue(std::nextafter(0.5, 1.0), 14), 1.0);
    EXPECT_EQ(toRealValue(std::numeric_limits<double>::quiet_NaN(), 14), 0.0);
    EXPECT_EQ(toRealValue(std::numeric_limits<double>::quiet_NaN(), 16), 0.0);
}

// Negative indices and those past the table's last row give 0 at every sample point.
TEST(ToRealValue, OutOfRangeIndexGivesZero)
{
    for (const int index : {-1, -100, 17, 18, 1000})
        for (const double x : samplePoints)
            EXPECT_EQ(toRealValue(x, index), 0.0) << "index " << index << " x " << x;
}
