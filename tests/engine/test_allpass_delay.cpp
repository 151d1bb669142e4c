/*
 * Tests the modulated all-pass stage and the modulated delay line in three ways: against expected
 * impulse responses, against twins of themselves run with other chunkings or plans, and bit for
 * bit against the per-sample forms in the reference engine. Each block is driven through process,
 * or through processRange or processChain over ranges of a chunk after planChunks, and its output
 * array is read after each call. Settings are written straight into public fields and take effect
 * at the next update on the 8-sample cadence. Several tests call updateModulation so that settings
 * take effect at once.
 */
#include "engine/ModulatedAllpass.h"
#include "engine/ModulatedDelay.h"
#include "tests/reference/ReferenceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
// Seeded Mersenne Twister draws in [-1, 1), so each seed gives the same signal on every run, and
// twins see identical input.
std::vector<float> noise(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = distribution(generator);
    return samples;
}

// A unit impulse; count must be at least 1, since the first sample is written unconditionally.
std::vector<float> impulse(size_t count)
{
    std::vector<float> samples(count, 0.0f);
    samples[0] = 1.0f;
    return samples;
}

// Runs a whole signal through a block, cycling through the given chunk sizes.
template <typename Block>
std::vector<float> run(Block& block, const std::vector<float>& input, const std::vector<int>& chunks = {1024})
{
    std::vector<float> result(input.size());
    size_t offset = 0;
    for (size_t c = 0; offset < input.size(); ++c)
    {
        // The last chunk is cut to what remains. For example, 3000 samples in chunks of 333 give
        // nine full calls and then a call of 3.
        const int n = std::min(chunks[c % chunks.size()], static_cast<int>(input.size() - offset));
        block.process(input.data() + offset, n);
        // output holds only the latest call's samples, so it is copied out before the next call
        // overwrites it. It must be at least as long as the largest chunk.
        std::copy(block.output, block.output + n, result.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += static_cast<size_t>(n);
    }
    return result;
}
} // namespace

// The impulse reappears unchanged at sample 100 and is zero elsewhere, which by the gain test's
// formula means the default gain is zero.
TEST(ModulatedAllpass, FreshStageDelaysAnImpulseBy100)
{
    auto stage = std::make_unique<ModulatedAllpass>();
    const std::vector<float> out = run(*stage, impulse(2048));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i == 100 ? 1.0f : 0.0f) << i;
}

// The expected response is -g at sample 0, then (1 - g*g) * g^(k-1) at the k-th multiple of the
// delay. For g 0.5 and delay 100 that is -0.5 at 0, 0.75 at 100 and 0.375 at 200.
TEST(ModulatedAllpass, ImpulseResponseWithGain)
{
    struct Case
    {
        float g;
        int delay;
    };
    for (const Case c : {Case{0.5f, 100}, Case{-0.7f, 37}, Case{0.3f, 1}, Case{0.9f, 333}})
    {
        auto stage = std::make_unique<ModulatedAllpass>();
        stage->gain = c.g;
        stage->baseDelay = c.delay;
        stage->rate = 0.01f; // no depth, so the rate must not matter
        // Applies the new delay from sample 0; without this call the default delay would hold
        // until the first update inside process.
        stage->updateModulation();
        // Four delay periods plus one sample cover the direct sample and four echoes. With delay
        // 1, every sample after the first is an echo.
        const std::vector<float> out = run(*stage, impulse(4 * static_cast<size_t>(c.delay) + 1));
        const float tail = 1.0f - c.g * c.g;
        for (size_t i = 0; i < out.size(); ++i)
        {
            float expected = 0.0f;
            if (i == 0)
                expected = -c.g;
            else if (i % static_cast<size_t>(c.delay) == 0)
                expected = tail * std::pow(c.g, static_cast<float>(i / static_cast<size_t>(c.delay) - 1));
            ASSERT_NEAR(out[i], expected, 1e-6f) << "g " << c.g << " delay " << c.delay << " sample " << i;
        }
    }
}

TEST(ModulatedDelay, FreshLineDelaysAnImpulseBy1000)
{
    auto line = std::make_unique<ModulatedDelay>();
    // A fresh line's older read index sits one below its read index.
    EXPECT_EQ(line->readIndex, 23000);
    EXPECT_EQ(line->readIndexOlder, 22999);
    // Chunks of 333 put the echo at sample 1000 one sample into the fourth chunk, not on a chunk
    // boundary.
    const std::vector<float> out = run(*line, impulse(3000), {333});
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i == 1000 ? 1.0f : 0.0f) << i;
}

// Depth 0 must hold the delay fixed whatever the rate, so from sample 250 on, the output copies
// the input from 250 samples earlier, bit for bit.
TEST(ModulatedDelay, ZeroDepthNeverMovesWhateverTheRate)
{
    auto line = std::make_unique<ModulatedDelay>();
    line->rate = 0.003;
    line->baseLength = 250;
    const std::vector<float> input = noise(30000, 1);
    const std::vector<float> out = run(*line, input);
    // The new length takes effect at the first update, which the first sample runs.
    for (size_t i = 250; i < out.size(); ++i)
        ASSERT_EQ(out[i], input[i - 250]) << i;
}

// A depth at or above the base delay is lowered at the first update to the base delay less one,
// and the lowered value is written back to the field. The read offset stays at least 1. The line
// does the same with its base length.
TEST(ModulatedBlocks, DepthAtOrAboveTheDelayIsLoweredAndStays)
{
    for (float depth : {50.0f, 80.0f})
    {
        auto stage = std::make_unique<ModulatedAllpass>();
        stage->baseDelay = 50;
        stage->depth = depth;
        stage->rate = 0.001f;
        // The field keeps the written value until process runs an update.
        EXPECT_EQ(stage->depth, depth);
        run(*stage, noise(100, 2));
        EXPECT_EQ(stage->depth, 49.0f);
        EXPECT_GE(stage->readOffset, 1);
    }
    for (double depth : {10.0, 11.5})
    {
        auto line = std::make_unique<ModulatedDelay>();
        line->baseLength = 10;
        line->depth = depth;
        line->rate = 0.001;
        run(*line, noise(100, 2));
        EXPECT_EQ(line->depth, 9.0);
    }
}

// With the LFO held at its crest (phase 0.25, rate 0) and depth 0.25, p = 100.25.
TEST(ModulatedBlocks, QuarterSampleDelayInterpolates)
{
    const std::vector<float> input = noise(2000, 4);
    for (bool interpolate : {true, false})
    {
        auto stage = std::make_unique<ModulatedAllpass>();
        stage->phase = 0.25f;
        stage->depth = 0.25f;
        stage->interpolate = interpolate;
        // updateModulation places the read at once, so the checks need no warm-up. The stage reads
        // at offset 100, with weight 0.75 on input[i - 100] and 0.25 on input[i - 101].
        stage->updateModulation();
        EXPECT_EQ(stage->readOffset, 100);
        EXPECT_EQ(stage->weight, 0.75f);
        EXPECT_EQ(stage->weightOlder, 0.25f);
        // With interpolation off, the weights are still computed as above, but only input[i - 100]
        // reaches the output.
        const std::vector<float> out = run(*stage, input, {100, 1024});
        for (size_t i = 101; i < out.size(); ++i)
        {
            const float expected =
                interpolate ? 0.75f * input[i - 100] + 0.25f * input[i - 101] : input[i - 100];
            ASSERT_EQ(out[i], expected) << "interpolate " << interpolate << " sample " << i;
        }
    }

    // The line's blend is expected in double, rounded once to float, so the expected value is
    // computed the same way to match exactly.
    auto line = std::make_unique<ModulatedDelay>();
    line->phase = 0.25;
    line->depth = 0.25;
    // No direct update is made: the line's first update falls on its first sample, so the base
    // length and depth apply from the start.
    line->baseLength = 100;
    const std::vector<float> out = run(*line, input, {100, 1024});
    for (size_t i = 101; i < out.size(); ++i)
    {
        const float expected = static_cast<float>(0.75 * input[i - 100] + 0.25 * input[i - 101]);
        ASSERT_EQ(out[i], expected) << i;
    }
}

// The 8-sample modulation cadence runs across chunks, so any chunking gives the same samples; the signal is
// long enough to wrap both rings.
TEST(ModulatedBlocks, ChunkSplitInvariance)
{
    const std::vector<float> input = noise(60000, 5);
    const std::vector<int> ragged = {1, 3, 1024, 7, 500, 13, 8, 1000, 9, 2};

    auto a = std::make_unique<ModulatedAllpass>();
    a->baseDelay = 1733;
    a->depth = 41.5f;
    a->rate = 0.00037f;
    a->gain = 0.62f;
    // The twin is copied before any processing, so both start from identical state and only the
    // chunking differs.
    auto b = std::make_unique<ModulatedAllpass>(*a);
    // ragged cuts chunks at sizes that are not multiples of 8, so updates fall mid-chunk and
    // across chunk boundaries.
    EXPECT_EQ(run(*a, input), run(*b, input, ragged));

    auto c = std::make_unique<ModulatedDelay>();
    c->baseLength = 4111;
    c->depth = 77.25;
    c->rate = 0.00021;
    auto d = std::make_unique<ModulatedDelay>(*c);
    EXPECT_EQ(run(*c, input), run(*d, input, ragged));
}

// Plans the blocks together chunk by chunk and each of their twins alone; both must give the same samples.
template <typename Block>
void expectGroupPlanningMatchesPlanningAlone(std::vector<Block>& alone, const std::vector<float>& input)
{
    const std::vector<int> ragged = {1, 3, 1024, 7, 500, 13, 8, 1000, 9, 2};
    const int n = static_cast<int>(alone.size());
    // grouped is copied before this function processes anything, so each twin starts in the same
    // state as its block, including any samples run ahead.
    std::vector<Block> grouped = alone;
    size_t offset = 0;
    for (size_t c = 0; offset < input.size(); ++c)
    {
        const int m = std::min(ragged[c % ragged.size()], static_cast<int>(input.size() - offset));
        // One planChunks call covers every block for the chunk before any block is processed.
        // processRange over the whole chunk [0, m) then uses that plan.
        Block::planChunks(grouped.data(), n, m);
        for (int s = 0; s < n; ++s)
        {
            alone[s].process(input.data() + offset, m);
            grouped[s].processRange(input.data() + offset, 0, m);
            ASSERT_TRUE(std::equal(alone[s].output, alone[s].output + m, grouped[s].output))
                << "block " << s << " chunk " << c;
        }
        offset += static_cast<size_t>(m);
    }
    // Besides the samples, the LFO phase and the update counter must end up equal.
    for (int s = 0; s < n; ++s)
    {
        EXPECT_EQ(alone[s].phase, grouped[s].phase);
        EXPECT_EQ(alone[s].sampleCounter, grouped[s].sampleCounter);
    }
}

// Planning several stages or lines together gives every one what planning it alone gives: more than one
// batch, some standing still (rate or depth 0), some whose updates fall on other samples.
TEST(ModulatedBlocks, GroupPlanningMatchesPlanningAlone)
{
    const std::vector<float> input = noise(9000, 7);

    std::vector<ModulatedAllpass> stages(19);
    for (int s = 0; s < 19; ++s)
    {
        // Base delays run 200, 297, 394 and so on. Stages 0, 5, 10 and 15 have depth 0 and stages
        // 0, 4, 8, 12 and 16 have rate 0, so several stand still.
        stages[s].baseDelay = 200 + 97 * s;
        stages[s].depth = s % 5 == 0 ? 0.0f : 3.5f * static_cast<float>(s);
        stages[s].rate = s % 4 == 0 ? 0.0f : 0.0001f * static_cast<float>(s + 1);
        stages[s].gain = 0.5f;
    }
    // Three and five are not multiples of 8, so these two stages reach their updates on other
    // samples than the rest.
    stages[5].process(input.data(), 3);
    stages[17].process(input.data(), 5);
    expectGroupPlanningMatchesPlanningAlone(stages, input);

    std::vector<ModulatedDelay> lines(7);
    for (int s = 0; s < 7; ++s)
    {
        lines[s].baseLength = 300 + 131 * s;
        lines[s].depth = s == 3 ? 0.0 : 11.25 * s;
        lines[s].rate = s == 2 ? 0.0 : 0.00013 * (s + 1);
    }
    lines[1].process(input.data(), 16); // a whole number of updates ahead: planned with the others
    // Six is not a multiple of 8, so this line's updates fall between the others'.
    lines[5].process(input.data(), 6);
    expectGroupPlanningMatchesPlanningAlone(lines, input);
}

// The owner clears by zeroing ring and output; positions, counters and the LFO run on.
TEST(ModulatedBlocks, ClearedMemoryOutputsOnlyTheDirectPath)
{
    const std::vector<float> input = noise(4000, 6);

    auto stage = std::make_unique<ModulatedAllpass>();
    stage->baseDelay = 300;
    stage->depth = 20;
    stage->rate = 0.0005f;
    stage->gain = 0.7f;
    run(*stage, input, {777});
    auto twin = std::make_unique<ModulatedAllpass>(*stage);
    // Only the ring and output are zeroed. The twin keeps its memory and is the check that phase
    // and read position are unaffected by the clear.
    std::fill(std::begin(stage->ring), std::end(stage->ring), 0.0f);
    std::fill(std::begin(stage->output), std::end(stage->output), 0.0f);
    const std::vector<float> out = run(*stage, input, {100});
    run(*twin, input, {100});
    // Depth 20 around a base of 300 keeps every read at least 280 samples back. For those samples
    // the delayed path reads only zeros, leaving -gain times the input.
    for (size_t i = 0; i < 280; ++i)
        ASSERT_EQ(out[i], -(input[i] * 0.7f)) << i;
    // By sample 400 the reads reach samples written after the clear, so the output must differ
    // from the direct path alone.
    EXPECT_NE(out[400], -(input[400] * 0.7f));
    EXPECT_EQ(stage->phase, twin->phase);
    EXPECT_EQ(stage->readOffset, twin->readOffset);

    auto line = std::make_unique<ModulatedDelay>();
    line->baseLength = 300;
    line->depth = 20;
    line->rate = 0.0005;
    run(*line, input, {777});
    auto lineTwin = std::make_unique<ModulatedDelay>(*line);
    std::fill(std::begin(line->ring), std::end(line->ring), 0.0f);
    std::fill(std::begin(line->output), std::end(line->output), 0.0f);
    const std::vector<float> lineOut = run(*line, input, {100});
    run(*lineTwin, input, {100});
    // The line has no direct path, so it stays silent while its reads still fall in the zeroed
    // ring.
    for (size_t i = 0; i < 279; ++i)
        ASSERT_EQ(lineOut[i], 0.0f) << i;
    EXPECT_NE(lineOut[400], 0.0f);
    EXPECT_EQ(line->phase, lineTwin->phase);
    EXPECT_EQ(line->readIndex, lineTwin->readIndex);
}

// Settings written by the owner take effect at the next update: the all-pass stage's first update in process
// is its 9th sample, the delay line's fall on every multiple of 8 of its free-running count.
TEST(ModulatedBlocks, UpdateCadence)
{
    // The ramp 1, 2, 3 and so on makes each output name the input sample it came from.
    std::vector<float> input(32);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(i + 1);

    auto stage = std::make_unique<ModulatedAllpass>();
    stage->baseDelay = 5;
    // Chunks of 3 and 5 end exactly at sample 8, so the stage's first update, on its 9th sample,
    // is the first sample of the third chunk.
    const std::vector<float> out = run(*stage, input, {3, 5, 24});
    // Until that update, the default delay reads an empty ring and, with gain zero, gives 0; from
    // sample 8 on the delay is 5.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i < 8 ? 0.0f : input[i - 5]) << i;

    auto line = std::make_unique<ModulatedDelay>();
    // These 3 samples run with the default length; the update at count 0 has already passed when
    // baseLength is changed.
    line->process(input.data(), 3);
    line->baseLength = 5;
    line->process(input.data() + 3, 29);
    // The next update is at count 8, so samples 3 to 7 still read with the old length and give 0.
    for (size_t i = 3; i < input.size(); ++i)
        ASSERT_EQ(line->output[i - 3], i < 8 ? 0.0f : input[i - 5]) << i;
}

namespace
{
// Compares raw bytes, which is stricter than ==: signed zeros and NaN bits must match too.
template <typename T>
bool sameBits(const T* a, const T* b, int count)
{
    return std::memcmp(a, b, static_cast<std::size_t>(count) * sizeof(T)) == 0;
}

// Splits [0, m) into ranges of the given lengths in turn (the last cut by the chunk's end).
std::vector<std::pair<int, int>> ranges(int m, const std::vector<int>& lengths)
{
    std::vector<std::pair<int, int>> result;
    for (int begin = 0, r = 0; begin < m; ++r)
    {
        // For m 20 and lengths {3, 32} the result is (0, 3), then (3, 20), cut by the chunk's end;
        // m 0 gives no ranges.
        const int end = std::min(m, begin + lengths[static_cast<std::size_t>(r) % lengths.size()]);
        result.emplace_back(begin, end);
        begin = end;
    }
    return result;
}

// One case of the fast paths against the plain per-sample form: where the write starts (near the ring's end,
// or just behind the read so that the reads straddle the ring's start), the delays, and how chunks are cut
// into ranges.
struct FastPathCase
{
    const char* name;
    // The write position of the first block; the chain test adds 5 per stage and the delay test
    // adds 1 per line.
    int writeStart;
    // The base delay of the first block; the chain test adds 13 per stage.
    int delay;
    // The depth reached by the last stage; the chain test scales it by (k + 1) / n.
    float depth;
    float rate;
    bool interpolate;
    // Chunk sizes used in turn; each must fit within the 1024 samples the loops keep in reserve.
    std::vector<int> chunks;
    // Range lengths passed to ranges() inside each chunk.
    std::vector<int> rangeLengths;
    int lagging; // samples that stage 1 runs ahead of the others (their updates then fall elsewhere)
};

const std::vector<FastPathCase>& fastPathCases()
{
    // The straddle cases start the write just short of the delay. For example, write 690 with
    // delay 700 reads 10 samples before ring index 0, so those reads wrap back to the ring's end.
    static const std::vector<FastPathCase> cases = {
        {"plain", 5000, 900, 30.0f, 0.0004f, true, {512}, {32}, 0},
        {"write wraps", ModulatedAllpass::ringLength - 15, 700, 12.0f, 0.0007f, true, {512, 64}, {3, 32}, 0},
        {"reads straddle ring start", 690, 700, 9.0f, 0.0009f, true, {100, 7, 300}, {32, 5, 8}, 0},
        {"reads straddle, fixed delay", 684, 700, 0.5f, 0.0f, true, {512}, {32, 16}, 0},
        {"reads straddle, no interpolation", 695, 700, 4.0f, 0.001f, false, {256}, {8, 32}, 0},
        {"short delays", 40, 8, 1.0f, 0.01f, true, {1024, 1}, {17, 32}, 0},
        {"delay below eight", 3, 7, 0.0f, 0.0f, true, {64, 1000}, {32}, 0},
        {"standing phase", 19190, 3000, 25.0f, 0.0f, true, {333, 1024}, {1, 31, 32}, 0},
        {"stages out of step", 18000, 1200, 40.0f, 0.0003f, true, {512, 13}, {32, 9}, 3},
    };
    return cases;
}
} // namespace

// processChain (and processRange, its one-stage form) against the plain per-sample stage of the reference
// engine, chained stage by stage, for chunks cut into ranges at odd places and across the ring's wrap points.
TEST(ModulatedBlocks, ChainMatchesThePerSampleForm)
{
    constexpr int n = 4;
    const std::vector<float> input = noise(40000, 11);
    for (const FastPathCase& c : fastPathCases())
    {
        std::vector<std::unique_ptr<reference::ModulatedAllpass>> plain;
        auto chained = std::make_unique<ModulatedAllpass[]>(n);
        for (int k = 0; k < n; ++k)
        {
            plain.push_back(std::make_unique<reference::ModulatedAllpass>());
            reference::ModulatedAllpass& p = *plain.back();
            ModulatedAllpass& s = chained[k];
            // The stages differ per k in write position, delay, depth, gain and phase, and stage 2
            // stands still with rate 0.
            p.writeIndex = s.writeIndex = (c.writeStart + 5 * k) % ModulatedAllpass::ringLength;
            p.baseDelay = s.baseDelay = c.delay + 13 * k;
            p.depth = s.depth = c.depth * static_cast<float>(k + 1) / n;
            p.rate = s.rate = k == 2 ? 0.0f : c.rate * static_cast<float>(k + 1);
            p.gain = s.gain = 0.3f + 0.1f * static_cast<float>(k);
            p.phase = s.phase = 0.1f * static_cast<float>(k);
            p.interpolate = s.interpolate = c.interpolate;
        }
        if (c.lagging > 0)
        {
            // Both forms of stage 1 run ahead by the same samples, keeping that pair equal while
            // moving stage 1 off the others' cadence.
            plain[1]->process(input.data(), c.lagging);
            chained[1].process(input.data(), c.lagging);
        }

        size_t offset = 0;
        // Stops after 40 chunks, or once fewer than 1024 input samples remain, so every chunk size
        // fits in the input.
        for (size_t chunk = 0; offset + 1024 <= input.size() && chunk < 40; ++chunk)
        {
            const int m = c.chunks[chunk % c.chunks.size()];
            const float* in = input.data() + offset;
            for (int k = 0; k < n; ++k)
                plain[k]->process(k == 0 ? in : plain[k - 1]->output, m);
            // One plan per chunk for all four stages; processChain then runs every stage over each
            // range in turn.
            ModulatedAllpass::planChunks(chained.get(), n, m);
            for (const auto& [begin, end] : ranges(m, c.rangeLengths))
                ModulatedAllpass::processChain(chained.get(), n, in, begin, end);
            for (int k = 0; k < n; ++k)
                ASSERT_TRUE(sameBits(plain[k]->output, chained[k].output, m))
                    << c.name << ": stage " << k << ", chunk " << chunk;
            offset += static_cast<size_t>(m);
        }
        // Beyond the outputs, every state field is compared after the run, bit for bit where
        // floats are involved.
        for (int k = 0; k < n; ++k)
        {
            const reference::ModulatedAllpass& p = *plain[k];
            const ModulatedAllpass& s = chained[k];
            EXPECT_TRUE(sameBits(p.ring, s.ring, ModulatedAllpass::ringLength)) << c.name << ": stage " << k;
            EXPECT_EQ(p.writeIndex, s.writeIndex) << c.name << ": stage " << k;
            EXPECT_EQ(p.sampleCounter, s.sampleCounter) << c.name << ": stage " << k;
            EXPECT_TRUE(sameBits(&p.phase, &s.phase, 1)) << c.name << ": stage " << k;
            EXPECT_EQ(p.readOffset, s.readOffset) << c.name << ": stage " << k;
            EXPECT_EQ(p.readOffsetOlder, s.readOffsetOlder) << c.name << ": stage " << k;
            EXPECT_TRUE(sameBits(&p.weight, &s.weight, 1)) << c.name << ": stage " << k;
            EXPECT_TRUE(sameBits(&p.weightOlder, &s.weightOlder, 1)) << c.name << ": stage " << k;
        }
    }
}

// Delay lines split into ranges against the plain per-sample line, across the ring's wrap points and with
// reads close behind the write; eight lines planned together, one write start per place in the 8-sample
// cadence.
TEST(ModulatedBlocks, DelayRangesMatchThePerSampleForm)
{
    constexpr int n = 8;
    const std::vector<float> input = noise(40000, 12);
    for (const FastPathCase& c : fastPathCases())
    {
        std::vector<std::unique_ptr<reference::ModulatedDelay>> plain;
        auto lines = std::make_unique<ModulatedDelay[]>(n);
        // The write position near the ring's end also for the longer ring.
        const int writeStart = c.writeStart > ModulatedAllpass::ringLength - 100
                                   ? ModulatedDelay::ringLength - 20
                                   : c.writeStart;
        for (int k = 0; k < n; ++k)
        {
            plain.push_back(std::make_unique<reference::ModulatedDelay>());
            reference::ModulatedDelay& p = *plain.back();
            ModulatedDelay& line = lines[k];
            p.writeIndex = line.writeIndex = writeStart + k;
            p.baseLength = line.baseLength = c.delay;
            p.depth = line.depth = static_cast<double>(c.depth);
            p.rate = line.rate = static_cast<double>(c.rate);
        }
        if (c.lagging > 0)
        {
            plain[1]->process(input.data(), c.lagging);
            lines[1].process(input.data(), c.lagging);
        }

        size_t offset = 0;
        for (size_t chunk = 0; offset + 1024 <= input.size() && chunk < 40; ++chunk)
        {
            const int m = c.chunks[chunk % c.chunks.size()];
            const float* in = input.data() + offset;
            // Planned once per chunk for all eight lines, before each line runs its ranges.
            ModulatedDelay::planChunks(lines.get(), n, m);
            for (int k = 0; k < n; ++k)
            {
                plain[k]->process(in, m);
                for (const auto& [begin, end] : ranges(m, c.rangeLengths))
                    lines[k].processRange(in, begin, end);
                ASSERT_TRUE(sameBits(plain[k]->output, lines[k].output, m))
                    << c.name << ": line " << k << ", chunk " << chunk;
            }
            offset += static_cast<size_t>(m);
        }
        for (int k = 0; k < n; ++k)
        {
            const reference::ModulatedDelay& p = *plain[k];
            const ModulatedDelay& line = lines[k];
            EXPECT_TRUE(sameBits(p.ring, line.ring, ModulatedDelay::ringLength)) << c.name << ": line " << k;
            EXPECT_EQ(p.writeIndex, line.writeIndex) << c.name << ": line " << k;
            EXPECT_EQ(p.readIndex, line.readIndex) << c.name << ": line " << k;
            EXPECT_EQ(p.readIndexOlder, line.readIndexOlder) << c.name << ": line " << k;
            EXPECT_EQ(p.sampleCounter, line.sampleCounter) << c.name << ": line " << k;
            EXPECT_TRUE(sameBits(&p.phase, &line.phase, 1)) << c.name << ": line " << k;
            EXPECT_TRUE(sameBits(&p.weight, &line.weight, 1)) << c.name << ": line " << k;
            EXPECT_TRUE(sameBits(&p.weightOlder, &line.weightOlder, 1)) << c.name << ": line " << k;
        }
    }
}

// A stage standing still reuses its last chunk's modulation while nothing it follows from changes: every
// setting written between chunks (and a direct update) must still take effect exactly as in the per-sample
// form, whether the chunk starts on an update or keeps the modulation before it.
TEST(ModulatedBlocks, StandingStageFollowsEverySettingChange)
{
    // One named setting change, applied by the same function to both forms.
    struct Change
    {
        const char* name;
        void (*apply)(float& depth, int& baseDelay, float& rate, float& phase, bool& interpolate);
        bool update; // also run an update directly, as the owner may
    };
    // The changes run in order on the same two stages, so each case starts from what the previous
    // one left. Depth 40 against base delay 12 is lowered to 11, so writing 40 again is a real
    // change. Rate 0.125 over the 8-sample cadence is one whole turn per update.
    const std::vector<Change> changes = {
        {"nothing", [](float&, int&, float&, float&, bool&) {}, false},
        {"depth", [](float& d, int&, float&, float&, bool&) { d = 7.5f; }, false},
        {"short base delay", [](float&, int& b, float&, float&, bool&) { b = 12; }, false},
        {"no interpolation", [](float&, int&, float&, float&, bool& i) { i = false; }, false},
        {"phase written", [](float&, int&, float&, float& p, bool&) { p = 0.75f; }, false},
        {"depth beyond the delay", [](float& d, int&, float&, float&, bool&) { d = 40.0f; }, false},
        {"the same depth again", [](float& d, int&, float&, float&, bool&) { d = 40.0f; }, false},
        {"moving", [](float&, int&, float& r, float&, bool&) { r = 0.0013f; }, false},
        {"standing where it stood before",
         [](float&, int&, float& r, float& p, bool&)
         {
             // Back to rate 0 at phase 0.75, where the stage stood before the moving case, with
             // depth and base delay unchanged since then.
             r = 0.0f;
             p = 0.75f;
         },
         false},
        {"standing elsewhere", [](float&, int&, float&, float& p, bool&) { p = 0.1f; }, false},
        {"long base delay, interpolation",
         [](float&, int& b, float&, float&, bool& i)
         {
             b = 2000;
             i = true;
         },
         false},
        {"direct update", [](float& d, int&, float&, float&, bool&) { d = 3.25f; }, true},
        {"a whole turn per update", [](float&, int&, float& r, float&, bool&) { r = 0.125f; }, false},
    };
    // The sizes mix multiples of 8 with 5 and 3, so chunks start both on updates and between them;
    // each change runs 680 samples.
    const std::vector<int> chunks = {32, 5, 64, 3, 512, 32, 32};
    const std::vector<float> input = noise(60000, 13);

    auto plain = std::make_unique<reference::ModulatedAllpass>();
    auto stage = std::make_unique<ModulatedAllpass>();
    plain->phase = stage->phase = 0.3f;
    plain->depth = stage->depth = 20.0f;
    plain->baseDelay = stage->baseDelay = 900;
    plain->gain = stage->gain = 0.6f;
    size_t offset = 0;
    for (const Change& change : changes)
    {
        // The same change goes to both forms before its chunks run.
        change.apply(plain->depth, plain->baseDelay, plain->rate, plain->phase, plain->interpolate);
        change.apply(stage->depth, stage->baseDelay, stage->rate, stage->phase, stage->interpolate);
        if (change.update)
        {
            // Both forms get the direct update at the same point, between chunks.
            plain->updateModulation();
            stage->updateModulation();
        }
        for (const int m : chunks)
        {
            plain->process(input.data() + offset, m);
            stage->process(input.data() + offset, m);
            ASSERT_TRUE(sameBits(plain->output, stage->output, m)) << change.name << ", chunk of " << m;
            offset += static_cast<size_t>(m);
        }
        // A depth lowered at an update must be written back identically in both forms.
        EXPECT_EQ(plain->depth, stage->depth) << change.name;
        EXPECT_EQ(plain->readOffset, stage->readOffset) << change.name;
        EXPECT_TRUE(sameBits(&plain->weight, &stage->weight, 1)) << change.name;
    }
}
