/*
 * Tests EngineFilter and the free functions beside it: the shared fastTan approximation, the
 * coefficient sets per filter type, block processing and the multi-lane processFilterCascades. The
 * helpers build a filter by setting its frequency and gain and then recomputing, and they measure
 * its response straight from the five coefficients. Response tests compare that magnitude with
 * closed-form targets at chosen frequencies. Processing tests feed seeded uniform noise and
 * require exact sample equality between ways of running the same filter: in place or not, whole or
 * split, alone or side by side in lanes.
 */
#include "engine/EngineFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Magnitude of the filter's transfer function at a frequency, evaluated from its coefficients.
double magnitudeAt(const EngineFilter& filter, double hz, double sampleRate)
{
    // z1 is z^-1 on the unit circle at angle 2π·hz/sampleRate, so hz = 0 gives z1 = 1 and the DC
    // gain (b0+b1+b2)/(1+a1+a2), while hz = sampleRate/2 gives z1 = -1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * hz / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = double(filter.b0) + double(filter.b1) * z1 + double(filter.b2) * z2;
    // The denominator's leading coefficient is taken as 1 and a1, a2 are added, so the
    // coefficients must be stored normalised and with this sign.
    const std::complex<double> den = 1.0 + double(filter.a1) * z1 + double(filter.a2) * z2;
    return std::abs(num / den);
}

// A fixed seed makes each input the same on every run, so exact comparisons stay repeatable.
std::vector<float> noise(int count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> samples(static_cast<size_t>(count));
    for (float& s : samples)
        s = distribution(generator);
    return samples;
}

// setGainDecibels only stores the gain, so computeCoefficients has to come last for the frequency
// and gain to reach the coefficients.
EngineFilter makeFilter(int type, float sampleRate, float frequency, float decibels)
{
    EngineFilter filter(type, sampleRate);
    filter.frequency = frequency;
    filter.setGainDecibels(decibels);
    filter.computeCoefficients();
    return filter;
}
} // namespace

TEST(FastTan, MatchesTangentOfHalfPiTimesX)
{
    // Exact float results are pinned at two points; tan(π/4) is 1, and the approximation lands a
    // few ulps above it.
    EXPECT_EQ(fastTan(0.5f), 1.0000062f);
    EXPECT_EQ(fastTan(0.0f), 0.0f);
    // x runs from 0.001 to 0.99 and the relative error must stay under 3e-4; x = 1 is left out
    // because tan(πx/2) grows without bound there.
    for (int i = 1; i <= 990; ++i)
    {
        const float x = static_cast<float>(i) / 1000.0f;
        const double exact = std::tan(pi * x / 2.0);
        EXPECT_LT(std::fabs(fastTan(x) / exact - 1.0), 0.0003) << "x = " << x;
    }
}

// Filter set-up first, then the frequency to evaluate at, the expected linear magnitude and an
// absolute tolerance.
struct MagnitudeCase
{
    int type;
    float sampleRate;
    float frequency;
    float decibels;
    double atHz;
    double expected;
    double tolerance;
};

class FilterMagnitude : public ::testing::TestWithParam<MagnitudeCase>
{
};

TEST_P(FilterMagnitude, MatchesResponse)
{
    const MagnitudeCase c = GetParam();
    const EngineFilter filter = makeFilter(c.type, c.sampleRate, c.frequency, c.decibels);
    EXPECT_NEAR(magnitudeAt(filter, c.atHz, c.sampleRate), c.expected, c.tolerance);
}

// Linear amplitudes for the decibel targets: 10^(10/20) ≈ 3.162 and 10^(12/20) ≈ 3.981.
const double tenDb = std::pow(10.0, 10.0 / 20.0);
const double twelveDb = std::pow(10.0, 12.0 / 20.0);

INSTANTIATE_TEST_SUITE_P(
    Responses, FilterMagnitude,
    ::testing::Values(
        // Shelves at 0 dB are unity everywhere, apart from rounding: b0 is one ulp below 1, which the near
        // cancellation of poles and zeros of a low corner magnifies at DC.
        MagnitudeCase{EngineFilter::lowShelf, 48000, 150, 0, 0, 1, 1e-3},
        MagnitudeCase{EngineFilter::lowShelf, 48000, 150, 0, 150, 1, 1e-5},
        MagnitudeCase{EngineFilter::highShelf, 48000, 4000, 0, 4000, 1, 1e-6},
        MagnitudeCase{EngineFilter::highShelf, 48000, 4000, 0, 24000, 1, 1e-6},
        // Cuts reach 1/A at their far end and 1 at the other; boosts reach A. Low corners lose some digits to
        // the single-precision coefficients, hence the wider tolerances at DC.
        MagnitudeCase{EngineFilter::lowShelf, 48000, 150, -10, 0, 1 / tenDb, 1e-4},
        MagnitudeCase{EngineFilter::lowShelf, 48000, 150, -10, 24000, 1, 1e-4},
        MagnitudeCase{EngineFilter::lowShelf, 44100, 150, 10, 0, tenDb, 1e-3},
        MagnitudeCase{EngineFilter::highShelf, 48000, 4000, -10, 24000, 1 / tenDb, 1e-5},
        MagnitudeCase{EngineFilter::highShelf, 48000, 4000, -10, 0, 1, 1e-5},
        MagnitudeCase{EngineFilter::highShelf, 96000, 4000, 10, 48000, tenDb, 1e-4},
        // Second-order low- and high-pass with q 0.5: 1 and 0 at the ends, 0.5 at the corner.
        MagnitudeCase{EngineFilter::lowPass, 48000, 1000, 0, 0, 1, 1e-5},
        MagnitudeCase{EngineFilter::lowPass, 48000, 1000, 0, 24000, 0, 1e-6},
        MagnitudeCase{EngineFilter::lowPass, 48000, 1000, 0, 1000, 0.5, 1e-3},
        MagnitudeCase{EngineFilter::lowPass, 44100, 20000, 0, 20000, 0.5, 1e-3},
        MagnitudeCase{EngineFilter::highPass, 48000, 20, 0, 0, 0, 1e-6},
        MagnitudeCase{EngineFilter::highPass, 48000, 20, 0, 24000, 1, 1e-5},
        MagnitudeCase{EngineFilter::highPass, 48000, 20, 0, 20, 0.5, 1e-3},
        // The other second-order types at their centre frequency.
        MagnitudeCase{EngineFilter::bandPass, 48000, 1000, 0, 1000, 1, 1e-3},
        MagnitudeCase{EngineFilter::notch, 48000, 1000, 0, 1000, 0, 1e-3},
        MagnitudeCase{EngineFilter::peak, 48000, 1000, 12, 1000, twelveDb, 1e-2},
        MagnitudeCase{EngineFilter::peak, 48000, 1000, -12, 1000, 1 / twelveDb, 1e-3},
        MagnitudeCase{EngineFilter::peak, 48000, 1000, -12, 0, 1, 1e-5},
        // One-pole low-pass passes DC.
        MagnitudeCase{EngineFilter::onePoleLowPass, 48000, 1000, 0, 0, 1, 1e-6}));

// The peak type is checked too: with the numerator equal to the denominator except for b0, the
// response is b0 at every frequency.
TEST(EngineFilter, ShelvesAtZeroDecibelsHaveEqualNumeratorAndDenominator)
{
    for (int type : {EngineFilter::lowShelf, EngineFilter::highShelf, EngineFilter::peak})
    {
        const EngineFilter filter = makeFilter(type, 48000, 150, 0);
        EXPECT_EQ(filter.b1, filter.a1) << type;
        EXPECT_EQ(filter.b2, filter.a2) << type;
        EXPECT_NEAR(filter.b0, 1.0f, 1e-6f) << type;
    }
}

// Gains outside ±60 are stored as ±60 and values inside are stored as given; the coefficients stay
// put until computeCoefficients runs.
TEST(EngineFilter, SetGainDecibelsLimitsWithoutRecomputing)
{
    struct Case
    {
        float in;
        float stored;
    };
    for (const Case c : {Case{100, 60}, Case{-100, -60}, Case{60, 60}, Case{-60, -60}, Case{-7.5f, -7.5f}})
    {
        EngineFilter filter(EngineFilter::lowShelf, 48000);
        const EngineFilter before = filter;
        filter.setGainDecibels(c.in);
        EXPECT_EQ(filter.gainDecibels, c.stored);
        EXPECT_EQ(filter.b0, before.b0);
        EXPECT_EQ(filter.b1, before.b1);
        EXPECT_EQ(filter.a1, before.a1);
        filter.computeCoefficients();
        // Each case here has a nonzero stored gain, so recomputing must move b0 away from the
        // default-constructed value.
        EXPECT_NE(filter.b0, before.b0);
    }

    EngineFilter filter(EngineFilter::highShelf, 48000);
    filter.setGainDecibels(std::numeric_limits<float>::quiet_NaN());
    // NaN passes through the limit as NaN instead of being clamped to either bound.
    EXPECT_TRUE(std::isnan(filter.gainDecibels));
}

// Type values 9 and -1 are not filter types: computeCoefficients must leave all five coefficients
// as they were, even though the frequency changed.
TEST(EngineFilter, UnknownTypeKeepsCoefficients)
{
    EngineFilter filter(EngineFilter::lowPass, 48000);
    const EngineFilter before = filter;
    for (int type : {9, -1})
    {
        filter.type = type;
        filter.frequency = 300;
        filter.computeCoefficients();
        EXPECT_EQ(filter.b0, before.b0);
        EXPECT_EQ(filter.b1, before.b1);
        EXPECT_EQ(filter.b2, before.b2);
        EXPECT_EQ(filter.a1, before.a1);
        EXPECT_EQ(filter.a2, before.a2);
    }
}

// Every type: in place equals a separate buffer, and any split into blocks equals one block.
TEST(EngineFilter, InPlaceAndBlockSplitGiveIdenticalSamples)
{
    const std::vector<float> input = noise(1000, 7);
    // Type values 0 through 8, each at 700 Hz and -6 dB, so the gain-dependent types are exercised
    // too.
    for (int type = 0; type <= 8; ++type)
    {
        EngineFilter whole = makeFilter(type, 48000, 700, -6);
        EngineFilter split = whole;

        std::vector<float> inPlace = input;
        whole.process(inPlace.data(), inPlace.data(), 1000);

        // Prefilled with 99 so that any sample the split run never writes shows up as a mismatch.
        std::vector<float> separate(1000, 99.0f);
        int offset = 0;
        // The sizes add to 1000 and include a zero-length call; the history carried across calls
        // must give the same samples as one call.
        for (int n : {1, 7, 0, 300, 692})
        {
            split.process(input.data() + offset, separate.data() + offset, n);
            offset += n;
        }
        ASSERT_EQ(offset, 1000);
        for (size_t i = 0; i < 1000; ++i)
            ASSERT_EQ(inPlace[i], separate[i]) << "type " << type << " sample " << i;
    }
}

// After reset no earlier input may leak out: zero input must give exactly zero, with no decaying
// tail.
TEST(EngineFilter, ResetThenZerosGivesZeros)
{
    for (int type = 0; type <= 8; ++type)
    {
        EngineFilter filter = makeFilter(type, 44100, 2000, 6);
        std::vector<float> buffer = noise(256, 3);
        filter.process(buffer.data(), buffer.data(), 256);
        filter.reset();
        std::vector<float> zeros(256, 0.0f);
        filter.process(zeros.data(), zeros.data(), 256);
        for (float s : zeros)
            ASSERT_EQ(s, 0.0f) << "type " << type;
    }
}

// The frequency stays at 1000 Hz while the rate doubles, and the coefficients are recomputed for
// the new rate, so the low-pass still measures 0.5 at 1000 Hz.
TEST(EngineFilter, SetSampleRateKeepsFrequencyInHertzAndClearsHistory)
{
    EngineFilter filter = makeFilter(EngineFilter::lowPass, 48000, 1000, 0);
    std::vector<float> buffer = noise(64, 5);
    filter.process(buffer.data(), buffer.data(), 64);
    filter.setSampleRate(96000);
    EXPECT_EQ(filter.frequency, 1000.0f);
    EXPECT_EQ(filter.x1, 0.0f);
    EXPECT_EQ(filter.y2, 0.0f);
    EXPECT_NEAR(magnitudeAt(filter, 1000, 96000), 0.5, 1e-3);
}

// The one-pole high-pass inverts: a unit step gives -r, then -r^2, -r^3, ...
TEST(EngineFilter, OnePoleHighPassStepStartsAtMinusR)
{
    for (float hz : {1000.0f, 12000.0f})
    {
        EngineFilter filter = makeFilter(EngineFilter::onePoleHighPass, 48000, hz, 0);
        // Example: 1000 Hz at 48000 gives r = exp(-0.1309) ≈ 0.8773, so the step gives about
        // -0.877, then -0.770.
        const double r = std::exp(-2.0 * pi * hz / 48000.0);
        std::vector<float> step(4, 1.0f);
        filter.process(step.data(), step.data(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(step[static_cast<size_t>(i)], -std::pow(r, i + 1), 1e-6) << hz << " Hz, sample " << i;
    }
}

// Cascades side by side in vector lanes against each cascade run alone with process: every lane count, equal
// and unequal lengths (the longer ones finish alone), lengths that are not multiples of four, and filters
// with history.
TEST(EngineFilter, CascadesSideBySideEqualCascadesAlone)
{
    struct Case
    {
        int lanes;
        int counts[4];
    };
    // Each case gives the number of lanes and the sample count per cascade, with zero, unequal and
    // non-multiple-of-four lengths.
    const Case cases[] = {{1, {37, 0, 0, 0}},    {2, {32, 32, 0, 0}},       {2, {5, 32, 0, 0}},
                          {3, {32, 31, 30, 0}},  {4, {32, 32, 32, 32}},     {4, {1, 2, 3, 4}},
                          {4, {0, 13, 32, 100}}, {4, {1024, 1024, 7, 1024}}};
    // One pair of type values per lane, run first then second in each cascade.
    const int types[4][2] = {{2, 3}, {7, 8}, {6, 4}, {0, 5}};
    for (const Case& c : cases)
    {
        std::vector<EngineFilter> alone;
        std::vector<std::vector<float>> expected, actual;
        // All four cascades are built even when fewer lanes run; the unused ones are never
        // compared.
        for (int l = 0; l < 4; ++l)
        {
            // Example: lane 2 gets 2100 Hz at -4 dB, then 3600 Hz at -8 dB.
            alone.push_back(makeFilter(types[l][0], 48000, 300.0f + 900.0f * static_cast<float>(l), -4.0f));
            alone.push_back(makeFilter(types[l][1], 48000, 5000.0f - 700.0f * static_cast<float>(l), -8.0f));
            // Some history from an earlier block.
            const std::vector<float> warm = noise(19, 50u + static_cast<unsigned>(l));
            std::vector<float> scratch(warm);
            alone[2 * l].process(scratch.data(), scratch.data(), 19);
            alone[2 * l + 1].process(scratch.data(), scratch.data(), 19);
            // One sample more than the count, so the check below can confirm the sample past the
            // block is never written.
            expected.push_back(noise(c.counts[l] + 1, 60u + static_cast<unsigned>(l)));
        }
        // The copies start from the same coefficients and history as the reference filters, so
        // exact equality is a fair demand.
        std::vector<EngineFilter> together = alone;
        actual = expected;
        FilterCascade cascades[4];
        for (int l = 0; l < c.lanes; ++l)
            cascades[l] = {&together[2 * l], &together[2 * l + 1], actual[l].data(), c.counts[l]};
        processFilterCascades(cascades, c.lanes);
        for (int l = 0; l < c.lanes; ++l)
        {
            float* block = expected[l].data();
            // The reference path: the whole block through the first filter, then through the
            // second.
            alone[2 * l].process(block, block, c.counts[l]);
            alone[2 * l + 1].process(block, block, c.counts[l]);
            for (int i = 0; i <= c.counts[l]; ++i) // the sample past the end stays untouched
                ASSERT_EQ(expected[l][i], actual[l][i])
                    << "lanes " << c.lanes << " cascade " << l << " " << i;
            for (int f = 2 * l; f <= 2 * l + 1; ++f)
            {
                // The history must match as well, so the next block continues from the same state.
                EXPECT_EQ(alone[f].x1, together[f].x1);
                EXPECT_EQ(alone[f].x2, together[f].x2);
                EXPECT_EQ(alone[f].y1, together[f].y1);
                EXPECT_EQ(alone[f].y2, together[f].y2);
            }
        }
    }
}
