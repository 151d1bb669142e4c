#include "engine/ShimmerShifter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
std::vector<float> noise(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = distribution(generator);
    return samples;
}

// Runs a whole signal through a shifter in chunks of the given size.
std::vector<float> run(ShimmerShifter& shifter, const std::vector<float>& input, int chunk)
{
    std::vector<float> result(input.size());
    for (size_t offset = 0; offset < input.size(); offset += static_cast<size_t>(chunk))
    {
        const int n = std::min(chunk, static_cast<int>(input.size() - offset));
        shifter.process(input.data() + offset, result.data() + offset, n);
    }
    return result;
}

// A grain parked far before its start: it stays active and adds nothing.
Grain parkedGrain()
{
    return Grain{100000, 4000, 1.0f, 0.0f, true};
}
} // namespace

TEST(ShimmerShifter, PrepareLaysGrainsOutByRate)
{
    struct Case
    {
        int sampleRate;
        int length;
        int spacing;
    };
    for (const Case c :
         {Case{48000, 4000, 666}, Case{44100, 3675, 612}, Case{96000, 8000, 1333}, Case{192000, 16000, 2666}})
    {
        for (float ratio : {0.5f, 2.0f})
        {
            auto shifter = std::make_unique<ShimmerShifter>(c.sampleRate, ratio);
            EXPECT_EQ(shifter->ratio, ratio);
            EXPECT_EQ(shifter->writeCounter, 0);
            for (int k = 0; k < 6; ++k)
            {
                const Grain& g = shifter->grains[k];
                EXPECT_EQ(g.start, k * c.spacing) << c.sampleRate << " grain " << k;
                EXPECT_EQ(g.length, c.length) << c.sampleRate;
                EXPECT_EQ(g.step, ratio);
                EXPECT_EQ(g.position, 0.0f);
                EXPECT_TRUE(g.active);
            }
        }
    }

    // prepare clears the memory and the count but leaves the active flags alone.
    auto shifter = std::make_unique<ShimmerShifter>(48000, 2.0f);
    std::vector<float> out(512);
    const std::vector<float> in = noise(512, 1);
    shifter->process(in.data(), out.data(), 512);
    shifter->grains[2].active = false;
    shifter->prepare(44100);
    EXPECT_FALSE(shifter->grains[2].active);
    EXPECT_EQ(shifter->writeCounter, 0);
    EXPECT_TRUE(
        std::all_of(std::begin(shifter->ring), std::end(shifter->ring), [](float s) { return s == 0.0f; }));
}

TEST(ShimmerShifter, SilenceInSilenceOutAndFirstSampleIsZero)
{
    for (float ratio : {0.5f, 2.0f})
    {
        auto silent = std::make_unique<ShimmerShifter>(48000, ratio);
        const std::vector<float> out = run(*silent, std::vector<float>(50000, 0.0f), 1000);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; })) << ratio;

        auto fresh = std::make_unique<ShimmerShifter>(48000, ratio);
        std::vector<float> loud(64, 1.0f);
        std::fill(std::begin(fresh->ring), std::end(fresh->ring), 1.0f);
        fresh->process(loud.data(), loud.data(), 64);
        EXPECT_EQ(loud[0], 0.0f) << ratio;
        EXPECT_GT(loud[1], 0.0f) << ratio;
    }
}

TEST(ShimmerShifter, WindowShape)
{
    struct Case
    {
        float position;
        float window;
    };
    auto shifter = std::make_unique<ShimmerShifter>(48000, 2.0f);
    std::fill(std::begin(shifter->ring), std::end(shifter->ring), 1.0f);
    // start 2000, length 4000: t = (position - 2000) / 4000.
    for (const Case c : {Case{1000, 0}, Case{2000, 0}, Case{3000, 0.5f}, Case{4000, 1}, Case{5000, 0.5f}})
    {
        Grain grain{2000, 4000, 2.0f, c.position, true};
        float out = 0.0f;
        EXPECT_EQ(shifter->renderGrain(grain, 1, &out), 1);
        EXPECT_EQ(out, c.window) << "position " << c.position;
        EXPECT_EQ(grain.position, c.position + 2.0f);
    }
}

TEST(ShimmerShifter, RenderGrainStopsAtTheEndOfItsWindow)
{
    auto shifter = std::make_unique<ShimmerShifter>(48000, 2.0f);
    std::fill(std::begin(shifter->ring), std::end(shifter->ring), 1.0f);
    float out[16] = {};

    Grain ending{0, 4000, 2.0f, 3990.0f, true}; // renders 3990, ..., 3998 and ends there
    EXPECT_EQ(shifter->renderGrain(ending, 16, out), 5);
    EXPECT_FALSE(ending.active);
    EXPECT_GT(out[4], 0.0f);
    EXPECT_EQ(out[5], 0.0f);

    EXPECT_EQ(shifter->renderGrain(ending, 16, out), 0);

    Grain running{0, 4000, 2.0f, 100.0f, true};
    EXPECT_EQ(shifter->renderGrain(running, 16, out), 16);
    EXPECT_TRUE(running.active);
}

// The up shifter reads every second slot; the down shifter alternates between a whole slot and the average of
// it and the next, wrapping at the end of the ring.
TEST(ShimmerShifter, GrainReadsAtItsStep)
{
    struct Case
    {
        float step;
        float position;
        std::vector<float> slots;
    };
    const std::vector<Case> cases = {
        {2.0f, 100.0f, {100, 102, 104, 106}},
        {0.5f, 100.0f, {100, 100.5f, 101, 101.5f}},
        {0.5f, 15998.0f, {15998, 15998.5f, 15999, 7999.5f, 0, 0.5f}},
        {2.0f, 31996.0f, {15996, 15998, 0, 2}},
    };
    for (const Case& c : cases)
    {
        auto shifter = std::make_unique<ShimmerShifter>(48000, c.step);
        const int count = static_cast<int>(c.slots.size());
        // The window is found by reading a ring of ones, the slot read by a ring holding each slot's index.
        std::fill(std::begin(shifter->ring), std::end(shifter->ring), 1.0f);
        Grain windowed{0, 100000, c.step, c.position, true};
        std::vector<float> windows(c.slots.size(), 0.0f);
        shifter->renderGrain(windowed, count, windows.data());

        for (int i = 0; i < ShimmerShifter::ringLength; ++i)
            shifter->ring[i] = static_cast<float>(i);
        Grain indexed{0, 100000, c.step, c.position, true};
        std::vector<float> read(c.slots.size(), 0.0f);
        shifter->renderGrain(indexed, count, read.data());
        for (size_t i = 0; i < c.slots.size(); ++i)
            EXPECT_NEAR(read[i] / windows[i], c.slots[i], 1e-2f) << "step " << c.step << " sample " << i;
    }
}

// A grain that ends inside a chunk restarts there from the current write count and fills the rest of the
// chunk, beginning with a window of 0.
TEST(ShimmerShifter, GrainRestartsInsideTheChunk)
{
    auto shifter = std::make_unique<ShimmerShifter>(48000, 2.0f);
    for (Grain& g : shifter->grains)
        g = parkedGrain();
    shifter->grains[0] = Grain{0, 4000, 2.0f, 3978.0f, true}; // last rendered sample: 10
    shifter->writeCounter = 5000;
    std::fill(std::begin(shifter->ring), std::end(shifter->ring), 1.0f);

    std::srand(11);
    const std::vector<float> in(64, 1.0f);
    std::vector<float> out(64, 0.0f);
    shifter->process(in.data(), out.data(), 64);

    const Grain& g = shifter->grains[0];
    EXPECT_TRUE(g.active);
    EXPECT_GE(g.start, 5011);
    EXPECT_LE(g.start, 5311);
    EXPECT_GE(g.length, 4000);
    EXPECT_LE(g.length, 8000);
    EXPECT_EQ(g.position, static_cast<float>(g.start) + 2.0f * (64 - 11));
    EXPECT_EQ(g.step, 2.0f);
    EXPECT_GT(out[10], 0.0f);
    EXPECT_EQ(out[11], 0.0f);
    EXPECT_GT(out[12], 0.0f);

    // The same seed gives the same restart.
    auto again = std::make_unique<ShimmerShifter>(48000, 2.0f);
    for (Grain& other : again->grains)
        other = parkedGrain();
    again->grains[0] = Grain{0, 4000, 2.0f, 3978.0f, true};
    again->writeCounter = 5000;
    std::srand(11);
    again->process(in.data(), out.data(), 64);
    EXPECT_EQ(again->grains[0].start, g.start);
    EXPECT_EQ(again->grains[0].length, g.length);
}

// The chunk that takes the write count above 1000000 rebases it below 16000; the rebase keeps every slot
// written and read and every grain's progress, so each grain renders the same samples to the end of its
// window.
TEST(ShimmerShifter, RebaseIsInaudible)
{
    for (float ratio : {0.5f, 2.0f})
    {
        auto shifter = std::make_unique<ShimmerShifter>(48000, ratio);
        std::srand(7);
        run(*shifter, noise(30000, 4), 512);

        // Raise all counts by a multiple of the ring length: the same slots, just below the threshold.
        constexpr int raise = 16000 * 60;
        shifter->writeCounter += raise;
        for (Grain& g : shifter->grains)
        {
            g.start += raise;
            g.position += static_cast<float>(raise);
        }

        const std::vector<float> input = noise(512, 8);
        std::vector<float> out(512);
        auto beforeRebase = std::make_unique<ShimmerShifter>(*shifter);
        int chunks = 0;
        do
        {
            *beforeRebase = *shifter;
            shifter->process(input.data(), out.data(), 512);
            ASSERT_LT(++chunks, 100);
        } while (shifter->writeCounter > beforeRebase->writeCounter);
        EXPECT_GT(beforeRebase->writeCounter + 512, 1000000);
        EXPECT_LT(shifter->writeCounter, 16000);
        EXPECT_EQ(shifter->writeCounter, (beforeRebase->writeCounter + 512) % 16000);

        // An unrebased copy of the same state: the rebased counts raised back to the last chunk's level.
        auto unrebased = std::make_unique<ShimmerShifter>(*shifter);
        const int back = beforeRebase->writeCounter + 512 - shifter->writeCounter;
        unrebased->writeCounter += back;
        for (Grain& g : unrebased->grains)
        {
            ASSERT_GE(g.position, static_cast<float>(g.start)); // no grain waits for its start any more
            g.start += back;
            g.position += static_cast<float>(back);
        }
        for (int k = 0; k < 6; ++k)
        {
            std::vector<float> rebasedOut(16000, 0.0f);
            std::vector<float> unrebasedOut(16000, 0.0f);
            Grain rebasedGrain = shifter->grains[k];
            Grain unrebasedGrain = unrebased->grains[k];
            const int n = shifter->renderGrain(rebasedGrain, 16000, rebasedOut.data());
            EXPECT_EQ(unrebased->renderGrain(unrebasedGrain, 16000, unrebasedOut.data()), n);
            EXPECT_FALSE(rebasedGrain.active);
            EXPECT_EQ(rebasedOut, unrebasedOut) << "ratio " << ratio << " grain " << k;
        }
    }
}

namespace
{
// The plain sample-by-sample form of a grain, for comparison with the block form renderGrain takes for steps
// of 0.5 and 2.
int renderPlain(const float* ring, Grain& grain, int count, float* output)
{
    int i = 0;
    while (i < count && grain.active)
    {
        const float t = (grain.position - static_cast<float>(grain.start)) / static_cast<float>(grain.length);
        float w = 0.0f;
        if (t >= 0.0f)
        {
            const float a = t <= 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
            const float rise = 1.0f - a;
            w = (1.0f - rise * rise) * a + a * a * (1.0f - a);
        }
        const int f = static_cast<int>(std::floor(grain.position));
        const int g = static_cast<int>(std::ceil(grain.position));
        const float fraction = grain.position - static_cast<float>(f);
        const float sample = fraction * ring[g % ShimmerShifter::ringLength] +
                             (1.0f - fraction) * ring[f % ShimmerShifter::ringLength];
        output[i] = output[i] + sample * w;
        grain.position = grain.position + grain.step;
        if (grain.position >= static_cast<float>(grain.start + grain.length))
            grain.active = false;
        ++i;
    }
    return i;
}
} // namespace

// Blocks whose reads run past the end of the ring, whole and half positions, partial blocks, windows that
// begin, pass their middle or end inside the call or have ended before it: the same bits and the same grain
// state as the plain form.
TEST(ShimmerShifter, BlockFormMatchesThePlainFormAroundTheRingEnd)
{
    struct Case
    {
        float step;
        float wrap; // a multiple of the ring length
        int start;  // relative to wrap
        int length;
        int count;
    };
    const std::vector<Case> cases = {
        {2.0f, 16000.0f, -3000, 4000, 1024},
        {2.0f, 48000.0f, -100, 6000, 37},
        {2.0f, 32000.0f, 20, 5000, 64},
        {2.0f, 16000.0f, -3990, 4000, 1024},
        {0.5f, 16000.0f, -3000, 4000, 1024},
        {0.5f, 64000.0f, -50, 7000, 29},
        {0.5f, 1040000.0f, 10, 4000, 512},
        {0.5f, 16000.0f, -3995, 4000, 1024},
        // the window's middle inside the call
        {2.0f, 16000.0f, -1000, 4000, 1024},
        {0.5f, 32000.0f, -200, 1000, 1024},
        // a start far beyond the positions, an end behind them
        {2.0f, 16000.0f, 5000000, 4000, 64},
        {0.5f, 16000.0f, -5000, 4000, 64},
    };
    auto shifter = std::make_unique<ShimmerShifter>(48000, 2.0f);
    const std::vector<float> contents = noise(ShimmerShifter::ringLength, 21);
    std::copy(contents.begin(), contents.end(), std::begin(shifter->ring));
    // Some special values: the interpolation must give the plain form's signed zeros, infinities and NaNs.
    shifter->ring[15990] = -0.0f;
    shifter->ring[15996] = INFINITY;
    shifter->ring[3] = -INFINITY;
    shifter->ring[5] = NAN;
    for (const Case& c : cases)
    {
        // First positions from 40 slots before the wrap to 4 after, in half slots.
        for (float offset = -40.0f; offset <= 4.0f; offset += 0.5f)
        {
            const Grain initial{static_cast<int>(c.wrap) + c.start, c.length, c.step, c.wrap + offset, true};
            Grain block = initial;
            Grain plain = initial;
            std::vector<float> blockOut = noise(static_cast<size_t>(c.count), 5);
            std::vector<float> plainOut = blockOut;
            const int n = shifter->renderGrain(block, c.count, blockOut.data());
            ASSERT_EQ(n, renderPlain(shifter->ring, plain, c.count, plainOut.data()));
            EXPECT_EQ(block.position, plain.position) << c.step << " " << c.wrap << " " << offset;
            EXPECT_EQ(block.active, plain.active) << c.step << " " << c.wrap << " " << offset;
            for (int i = 0; i < c.count; ++i)
            {
                const bool same = std::memcmp(&blockOut[static_cast<size_t>(i)],
                                              &plainOut[static_cast<size_t>(i)], sizeof(float)) == 0;
                ASSERT_TRUE(same) << "step " << c.step << " wrap " << c.wrap << " offset " << offset
                                  << " sample " << i << ": " << blockOut[static_cast<size_t>(i)]
                                  << " against " << plainOut[static_cast<size_t>(i)];
            }
        }
    }
}
