/*
 * Drives ReverbEngine through setEngineParameter, which takes normalised values by index, through
 * setSampleRate, and through processStereo, which the engine works through in chunks of at most
 * 1024 samples; it then reads the engine's public fields. Tests pin derived delay lengths, gains,
 * feedback and smoothing to worked numbers. They also compare whole runs bit for bit across block
 * splits, shared buffers, and a stereo pair set against two separate calls. Sweeps over sample
 * rates and extreme settings check that modulated reads stay inside their rings and that filters
 * stay stable. Runs with shimmer reseed the C library's rand first, because the shifters draw from
 * it.
 */
#include "engine/ReverbEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Engines hold about 2 MB inline: always on the heap in tests.
std::unique_ptr<ReverbEngine> makeEngine(int rate = 48000, std::uint8_t channel = 0)
{
    return std::make_unique<ReverbEngine>(rate, channel);
}

// Sets all 17 parameters in index order, using the layout listed with the parameter sets below.
void pushAll(ReverbEngine& engine, const double (&values)[17])
{
    for (int index = 0; index < 17; ++index)
        engine.setEngineParameter(index, values[index]);
}

// Same generator as the block-op tests, scaled to [−amplitude, amplitude); fixed seeds give each
// test the same input on every run.
std::vector<float> noise(std::size_t count, std::uint32_t seed, float amplitude = 1.0f)
{
    std::vector<float> values(count);
    for (float& v : values)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return values;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // Sizes first, then raw bits, so −0 and +0 differ while NaNs with equal bits match.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool allFinite(const std::vector<float>& values)
{
    for (const float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

bool allZero(const float* values, int count)
{
    for (int k = 0; k < count; ++k)
        if (values[k] != 0.0f)
            return false;
    return true;
}

// Runs equal input through both sides in blocks of blockSize; returns left and right appended.
std::vector<float> render(ReverbEngine& engine, const std::vector<float>& left,
                          const std::vector<float>& right, int blockSize)
{
    // The block count follows the left input, so the right input must be at least as long.
    std::vector<float> outLeft(left.size()), outRight(right.size());
    for (std::size_t start = 0; start < left.size(); start += static_cast<std::size_t>(blockSize))
    {
        // The last block is shorter when blockSize does not divide the length: 12000 in blocks of
        // 997 is twelve blocks of 997 and one of 36.
        const int n =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), left.size() - start));
        engine.processStereo(left.data() + start, right.data() + start, outLeft.data() + start,
                             outRight.data() + start, n);
    }
    // Left fills [0, size) and right fills [size, 2·size), and the tests index these halves
    // directly.
    outLeft.insert(outLeft.end(), outRight.begin(), outRight.end());
    return outLeft;
}

// Expected integer base delays: the twelve diffusers, the first four loop all-passes and the four
// loop lines.
struct Delays
{
    int diffusers[12];
    int loopAllpasses[4];
    int lines[4];
};

void expectDelays(const ReverbEngine& engine, const Delays& expected)
{
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(engine.diffusers[k].baseDelay, expected.diffusers[k]) << "diffuser " << k;
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ(engine.loopAllpasses[j].baseDelay, expected.loopAllpasses[j]) << "loop all-pass " << j;
        EXPECT_EQ(engine.delays[j].baseLength, expected.lines[j]) << "line " << j;
    }
}

void expectUnconfiguredLoopAllpasses(const ReverbEngine& engine)
{
    // Loop all-passes 4 to 7 stay at a 100-sample delay with zero gain, depth and rate; the timing
    // test counts 6 and 7 as plain 100-sample delays.
    for (int j = 4; j < 8; ++j)
    {
        EXPECT_EQ(engine.loopAllpasses[j].baseDelay, 100) << j;
        EXPECT_EQ(engine.loopAllpasses[j].gain, 0.0f) << j;
        EXPECT_EQ(engine.loopAllpasses[j].depth, 0.0f) << j;
        EXPECT_EQ(engine.loopAllpasses[j].rate, 0.0f) << j;
    }
}

// Index order: Dry Wet Decay Diffuse EarlySize LateSize LowCut HighCut Modulate ModRate Lows Highs Stages
// Shimmer Stereo Saturate Freeze.
const double allZero17[17] = {};
const double allOne17[17] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// busy17 turns Stereo off and Shimmer and Freeze on, puts Saturate midway, and sets Diffuse, Low
// Cut, Lows and Highs to 0.
const double busy17[17] = {1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0.5, 1};
} // namespace

TEST(ReverbEngineSetup, NewEngineAt48000)
{
    const auto engine = makeEngine();
    // Diffusers match Early Size 0 (diffuser 0: 56.797 ms × 0.1 × 48 = 272.6, truncated to 272)
    // and lines match Late Size 0, while the loop all-passes hold the lengths that Late Size 1
    // gives them.
    expectDelays(*engine, {{272, 283, 312, 323, 335, 348, 363, 387, 399, 414, 433, 461},
                           {3374, 3768, 4220, 4423},
                           {352, 460, 499, 566}});
    // The same feedback as the decay 5 s, late size 0.1 case of the feedback test.
    EXPECT_NEAR(engine->feedback, 0.936568f, 1e-6f);
    EXPECT_EQ(engine->saturateMode, 0);
    EXPECT_EQ(engine->stages, 4);
    EXPECT_EQ(engine->diffusers[0].depth, 0.2f * 60.0f);
    EXPECT_EQ(engine->delays[0].depth, static_cast<double>(0.2f * 200.0f));
    EXPECT_EQ(engine->delays[1].depth, static_cast<double>(0.2f * 25.0f));
    expectUnconfiguredLoopAllpasses(*engine);
}

TEST(ReverbEngineSetup, SizesAtExtremes)
{
    const auto engine = makeEngine();
    engine->setEngineParameter(4, 1.0);
    engine->setEngineParameter(5, 1.0);
    expectDelays(*engine, {{2726, 2837, 3128, 3231, 3350, 3482, 3631, 3878, 3991, 4149, 4331, 4617},
                           {3374, 3768, 4220, 4423},
                           {3526, 4606, 4997, 5660}});
    engine->setEngineParameter(5, 0.0);
    EXPECT_EQ(engine->lateScale, 0.28f);
    // Late Size 0 keeps the lines at their new-engine lengths but scales the loop all-passes by
    // lateScale: 4423 × 0.28 = 1238.4 gives 1238.
    const int loopAllpassDelays[4] = {944, 1055, 1181, 1238};
    const int lineLengths[4] = {352, 460, 499, 566};
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ(engine->loopAllpasses[j].baseDelay, loopAllpassDelays[j]);
        EXPECT_EQ(engine->delays[j].baseLength, lineLengths[j]);
    }
}

TEST(ReverbEngineSetup, FeedbackFromDecayAndLateSize)
{
    struct Case
    {
        float decay, lateSize, feedback, tolerance;
    };
    const auto engine = makeEngine();
    for (const Case c : {Case{5.0f, 1.0f, 0.812831f, 1e-6f}, Case{60.0f, 1.0f, 0.982879f, 1e-6f},
                         Case{0.05f, 1.0f, 1.0e-9f, 1e-10f}, Case{5.0f, 0.1f, 0.936568f, 1e-6f}})
    {
        // Fields are set directly and recompute() is called, so decay is in seconds. Longer decay
        // raises feedback (5 s gives 0.8128, 60 s gives 0.9829), a larger late size lowers it, and
        // 0.05 s leaves about 1e-9, checked to 1e-10.
        engine->decay = c.decay;
        engine->lateSize = c.lateSize;
        engine->recompute();
        EXPECT_NEAR(engine->feedback, c.feedback, c.tolerance) << c.decay << " s, size " << c.lateSize;
    }
}

TEST(ReverbEngineSetup, DryWetGains)
{
    const auto engine = makeEngine();
    struct Case
    {
        double normalised;
        float gain;
    };
    // Expected gains fit 10^(30(n − 1)/20): n = 0.5 is −15 dB, or 0.177828, and n = 0.9 is −3 dB;
    // n = 0 gives 0 rather than −30 dB. Dry and Wet share the mapping.
    for (const Case c : {Case{0.0, 0.0f}, Case{0.5, 0.177828f}, Case{1.0, 1.0f}, Case{0.9, 0.707946f}})
    {
        engine->setEngineParameter(0, c.normalised);
        engine->setEngineParameter(1, c.normalised);
        EXPECT_NEAR(engine->dry, c.gain, 1e-6f) << c.normalised;
        EXPECT_EQ(engine->wet, engine->dry);
    }
    // This follows the 0.9 setting, so the drop to silence comes from the 0 setting itself and is
    // checked exactly.
    engine->setEngineParameter(0, 0.0);
    EXPECT_EQ(engine->dry, 0.0f);
}

TEST(ReverbEngineSetup, DiffuseSetsOnlyFirstFourLoopAllpasses)
{
    const auto engine = makeEngine();
    pushAll(*engine, allOne17);
    // Loop all-pass gain falls linearly from 0.97 at Diffuse 0 to 0.5 at 1, with 0.735 midway; the
    // upper four loop all-passes and the twelve diffusers at 0.73 do not move.
    for (const auto& [normalised, gain] :
         {std::pair{0.0, 0.97f}, std::pair{1.0, 0.5f}, std::pair{0.5, 0.735f}})
    {
        engine->setEngineParameter(3, normalised);
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(engine->loopAllpasses[j].gain, gain, 1e-7f) << normalised;
        expectUnconfiguredLoopAllpasses(*engine);
    }
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(engine->diffusers[k].gain, 0.73f);
}

TEST(ReverbEngineProcess, FreezeSmoothingPerChunk)
{
    const auto engine = makeEngine();
    engine->setEngineParameter(16, 1.0);
    std::vector<float> in(512, 0.0f), out(512);
    // Each block of up to 1024 samples is one chunk, and each chunk moves freezeSmooth 5% of the
    // way to 1, so ten blocks give 1 − 0.95^10 = 0.401263.
    for (int k = 0; k < 10; ++k)
        engine->processStereo(in.data(), in.data(), out.data(), out.data(), 512);
    EXPECT_NEAR(engine->freezeSmooth, 0.401263f, 1e-6f);
    // A 3000-sample block is three chunks: three more steps.
    std::vector<float> big(3000, 0.0f), bigOut(3000);
    engine->processStereo(big.data(), big.data(), bigOut.data(), bigOut.data(), 3000);
    EXPECT_NEAR(engine->freezeSmooth, 1.0f - std::pow(0.95f, 13.0f), 1e-6f);
    // A zero-sample block runs no chunk, so the value holds.
    engine->processStereo(big.data(), big.data(), bigOut.data(), bigOut.data(), 0);
    EXPECT_NEAR(engine->freezeSmooth, 1.0f - std::pow(0.95f, 13.0f), 1e-6f);
}

TEST(ReverbEngineProcess, BlockOf3000IsChunks1024_1024_952)
{
    const auto whole = makeEngine();
    const auto split = makeEngine();
    pushAll(*whole, busy17);
    pushAll(*split, busy17);
    const std::vector<float> left = noise(3000, 1), right = noise(3000, 2);
    // busy17 has Shimmer on, so both runs reseed rand to draw the same sequence; equal bits then
    // show that a 3000-sample call is worked as 1024, 1024 and 952.
    std::srand(1);
    const std::vector<float> a = render(*whole, left, right, 3000);
    std::srand(1);
    std::vector<float> outLeft(3000), outRight(3000);
    int start = 0;
    for (const int n : {1024, 1024, 952})
    {
        split->processStereo(left.data() + start, right.data() + start, outLeft.data() + start,
                             outRight.data() + start, n);
        start += n;
    }
    outLeft.insert(outLeft.end(), outRight.begin(), outRight.end());
    EXPECT_TRUE(sameBits(a, outLeft));
}

TEST(ReverbEngineProcess, InPlaceEqualsSeparateBuffers)
{
    const auto separate = makeEngine();
    const auto inPlace = makeEngine();
    pushAll(*separate, busy17);
    pushAll(*inPlace, busy17);
    // Stereo is off for both (busy17 already has it at 0), so each engine reads both inputs; the
    // in-place call must still give the same bits although each output overwrites its own input.
    separate->setEngineParameter(14, 0.0);
    inPlace->setEngineParameter(14, 0.0);
    std::vector<float> left = noise(2500, 3), right = noise(2500, 4);
    std::srand(1);
    const std::vector<float> expected = render(*separate, left, right, 2500);
    std::srand(1);
    inPlace->processStereo(left.data(), right.data(), left.data(), right.data(), 2500);
    left.insert(left.end(), right.begin(), right.end());
    EXPECT_TRUE(sameBits(expected, left));
}

TEST(ReverbEngineProcess, OppositeInputsInMonoGiveOnlyDry)
{
    const auto engine = makeEngine();
    engine->setEngineParameter(1, 1.0); // wet at 0 dB, so any signal in the loop would show
    engine->setEngineParameter(0, 0.9);
    // Mono mode feeds the loop 0.5·1 + 0.5·(−1) = 0, so only the dry path (n = 0.9, about
    // 0.707946) reaches the outputs, with opposite signs.
    const std::vector<float> left(4096, 1.0f), right(4096, -1.0f);
    const std::vector<float> out = render(*engine, left, right, 4096);
    for (std::size_t k = 0; k < 4096; ++k)
    {
        ASSERT_EQ(out[k], engine->dry) << k;
        ASSERT_EQ(out[4096 + k], -engine->dry) << k;
    }
}

// In stereo each engine renders one side: the other side's pointers are neither read nor written.
TEST(ReverbEngineProcess, StereoRoutingTouchesOnlyOwnSide)
{
    for (const std::uint8_t channel : {std::uint8_t{0}, std::uint8_t{1}})
    {
        SCOPED_TRACE(int{channel});
        const auto engine = makeEngine(48000, channel);
        pushAll(*engine, busy17);
        // Stereo is on and shimmer off; the other side gets NaN input and a 12345 output marker,
        // so reading that side would break finiteness and writing it would change the marker.
        engine->setEngineParameter(14, 1.0);
        engine->setEngineParameter(13, 0.0);
        ASSERT_TRUE(engine->stereo);
        const std::size_t n = 2000;
        const std::vector<float> signal = noise(n, 9);
        const std::vector<float> poison(n, std::nanf(""));
        std::vector<float> own(n), other(n, 12345.0f);
        if (channel == 0)
            engine->processStereo(signal.data(), poison.data(), own.data(), other.data(),
                                  static_cast<int>(n));
        else
            engine->processStereo(poison.data(), signal.data(), other.data(), own.data(),
                                  static_cast<int>(n));
        EXPECT_TRUE(allFinite(own));
        for (const float v : other)
            ASSERT_EQ(v, 12345.0f);

        // Gain 1.0 on the own side: the same as a mono engine fed that signal on both inputs (gain 0.5 each).
        const auto mono = makeEngine(48000, 0);
        pushAll(*mono, busy17);
        mono->setEngineParameter(14, 0.0);
        mono->setEngineParameter(13, 0.0);
        std::vector<float> monoLeft(n), monoRight(n);
        mono->processStereo(signal.data(), signal.data(), monoLeft.data(), monoRight.data(),
                            static_cast<int>(n));
        EXPECT_TRUE(sameBits(own, channel == 0 ? monoLeft : monoRight));
    }
}

// Line 3 reaches branch 0 one block late: two block sizes give the same output until that echo arrives.
TEST(ReverbEngineProcess, LoopTimingDependsOnBlockSize)
{
    struct Case
    {
        int smallBlock, largeBlock;
    };
    for (const Case c : {Case{64, 512}, Case{512, 1024}, Case{100, 300}})
    {
        SCOPED_TRACE(testing::Message() << c.smallBlock << " vs " << c.largeBlock);
        const auto a = makeEngine();
        const auto b = makeEngine();
        for (ReverbEngine* e : {a.get(), b.get()})
        {
            e->setEngineParameter(8, 0.0); // no modulation: every stage at its nominal delay
            e->setEngineParameter(1, 1.0);
            e->setEngineParameter(0, 0.0);
        }
        std::vector<float> impulse(4096, 0.0f);
        impulse[0] = 1.0f;
        const std::vector<float> outA = render(*a, impulse, impulse, c.smallBlock);
        const std::vector<float> outB = render(*b, impulse, impulse, c.largeBlock);
        // Only the left half, the first 4096 samples, is scanned; dry is off there and wet is at 0
        // dB.
        std::size_t firstDifference = 0;
        while (firstDifference < 4096 && outA[firstDifference] == outB[firstDifference])
            ++firstDifference;
        // Loop all-passes 6 and 7 (100 samples each), line 3, the block, line 0; the diffusers and the
        // all-passes of branch 0 answer at once.
        const int line3 = a->delays[3].baseLength, line0 = a->delays[0].baseLength;
        // At 48000 Hz with lines of 566 and 352, blocks of 64 first differ at 200 + 566 + 64 + 352
        // = 1182; the largest case, 512, gives 1630, inside the 4096 samples scanned.
        EXPECT_EQ(firstDifference, static_cast<std::size_t>(200 + line3 + c.smallBlock + line0));
    }
}

// Both engines of Stereo mode side by side against the two calls one after the other (the right side first),
// compared bit for bit on output and on the memory of every stage. The shifters draw from the C library's
// random sequence, which both runs restart from the same seed. Cases: shimmer off (one pass per chunk) and
// on, blocks within and beyond one chunk, a mono input whose block is also the left output, engines whose
// modulation cadences differ, and parameter changes between blocks.
TEST(ReverbEngineProcess, StereoPairEqualsEnginesOneAfterTheOther)
{
    struct Case
    {
        int shimmerMode;
        int saturateMode;
        bool monoInput;
        bool offsetCadence;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {0, 0, false, false, {512, 512, 32, 1, 7, 1024, 3000}},
        {5, 1, false, false, {512, 13, 1024, 2048, 100}},
        {1, 2, true, false, {256, 1500, 64}},
        {0, 1, true, true, {300, 41, 1024}},
        {3, 0, false, true, {512, 2500, 9}},
    };
    for (const Case& c : cases)
    {
        auto sequentialLeft = makeEngine(48000, 0), sequentialRight = makeEngine(48000, 1);
        auto pairLeft = makeEngine(48000, 0), pairRight = makeEngine(48000, 1);
        for (ReverbEngine* engine :
             {sequentialLeft.get(), sequentialRight.get(), pairLeft.get(), pairRight.get()})
        {
            engine->setEngineParameter(1, 0.8);
            engine->setEngineParameter(8, 0.7);
            engine->setEngineParameter(13, c.shimmerMode / 5.0);
            engine->setEngineParameter(15, c.saturateMode / 2.0);
            engine->setEngineParameter(14, 1.0);
        }
        if (c.offsetCadence)
        {
            // The left engines run three samples ahead, so their updates fall elsewhere in a chunk.
            std::vector<float> scratch(3, 0.25f);
            // Stereo engines leave the other side's pointers alone, so null is passed; both left
            // engines get the same three samples and stay in step.
            for (ReverbEngine* engine : {sequentialLeft.get(), pairLeft.get()})
                engine->processStereo(scratch.data(), nullptr, scratch.data(), nullptr, 3);
        }

        std::uint32_t seed = 5;
        for (std::size_t b = 0; b < c.blocks.size(); ++b)
        {
            const int n = c.blocks[b];
            const std::size_t size = static_cast<std::size_t>(n);
            // Two seeds per block give fresh left and right noise at half scale.
            const std::vector<float> left = noise(size, seed++, 0.5f), right = noise(size, seed++, 0.5f);
            // Decay changes before the third block in all four engines, so the pair must take a
            // change between blocks as separate calls do.
            if (b == 2)
                for (ReverbEngine* engine :
                     {sequentialLeft.get(), sequentialRight.get(), pairLeft.get(), pairRight.get()})
                    engine->setEngineParameter(2, 0.2);

            // With monoInput the right input is the left buffer, which the left engine then
            // overwrites in place; the right engine runs first and so sees the untouched input,
            // and the pair has to match that.
            std::vector<float> seqLeft = left, seqRight = c.monoInput ? std::vector<float>(size) : right;
            const float* seqInRight = c.monoInput ? seqLeft.data() : seqRight.data();
            // Each run is preceded by the same seed, so the shifters' random numbers come from one
            // starting point, with the right engine drawing first.
            std::srand(77u + static_cast<unsigned>(b));
            sequentialRight->processStereo(nullptr, seqInRight, nullptr, seqRight.data(), n);
            sequentialLeft->processStereo(seqLeft.data(), nullptr, seqLeft.data(), nullptr, n);

            std::vector<float> pairOutLeft = left,
                               pairOutRight = c.monoInput ? std::vector<float>(size) : right;
            const float* pairInRight = c.monoInput ? pairOutLeft.data() : pairOutRight.data();
            std::srand(77u + static_cast<unsigned>(b));
            ReverbEngine::processStereoPair(*pairLeft, *pairRight, pairOutLeft.data(), pairInRight,
                                            pairOutLeft.data(), pairOutRight.data(), n);

            ASSERT_TRUE(sameBits(seqLeft, pairOutLeft)) << "shimmer " << c.shimmerMode << " block " << b;
            ASSERT_TRUE(sameBits(seqRight, pairOutRight)) << "shimmer " << c.shimmerMode << " block " << b;
        }
        // Beyond the outputs, internal memory must agree too: the line and diffuser rings, the up
        // shifter ring, the freeze smoothing and the last outputs of two filters.
        for (const auto& [one, other] :
             {std::pair<ReverbEngine*, ReverbEngine*>{sequentialLeft.get(), pairLeft.get()},
              std::pair<ReverbEngine*, ReverbEngine*>{sequentialRight.get(), pairRight.get()}})
        {
            for (int j = 0; j < 4; ++j)
                ASSERT_EQ(
                    0, std::memcmp(one->delays[j].ring, other->delays[j].ring, sizeof one->delays[j].ring));
            for (int k = 0; k < 12; ++k)
                ASSERT_EQ(0, std::memcmp(one->diffusers[k].ring, other->diffusers[k].ring,
                                         sizeof one->diffusers[k].ring));
            ASSERT_EQ(0, std::memcmp(one->upShifter.ring, other->upShifter.ring, sizeof one->upShifter.ring));
            EXPECT_EQ(one->freezeSmooth, other->freezeSmooth);
            EXPECT_EQ(one->lows.y1, other->lows.y1);
            EXPECT_EQ(one->highCut.y1, other->highCut.y1);
        }
    }
}

TEST(ReverbEngineState, SettingStereoToSameValueClears)
{
    const auto engine = makeEngine();
    pushAll(*engine, busy17);
    engine->setEngineParameter(14, 0.0);
    const std::vector<float> loud = noise(5000, 5);
    render(*engine, loud, loud, 512);
    ASSERT_FALSE(allZero(engine->delays[3].ring, ModulatedDelay::ringLength));
    // Writing Stereo again with the value it already has still resets every loop line and
    // diffuser, both their rings and their 1024-sample output buffers.
    engine->setEngineParameter(14, 0.0);
    EXPECT_FALSE(engine->stereo);
    for (const ModulatedDelay& line : engine->delays)
        EXPECT_TRUE(allZero(line.ring, ModulatedDelay::ringLength) && allZero(line.output, 1024));
    for (const ModulatedAllpass& stage : engine->diffusers)
        EXPECT_TRUE(allZero(stage.ring, ModulatedAllpass::ringLength) && allZero(stage.output, 1024));
    const std::vector<float> silence(3000, 0.0f);
    // With memory cleared, silence in gives exact zeros out even with busy17's Freeze on.
    const std::vector<float> out = render(*engine, silence, silence, 512);
    EXPECT_TRUE(allZero(out.data(), static_cast<int>(out.size())));
}

TEST(ReverbEngineState, SampleRateChangeKeepsLoopMemoryClearsShiftersAndFilters)
{
    const auto engine = makeEngine();
    pushAll(*engine, busy17);
    engine->setEngineParameter(14, 0.0);
    engine->setEngineParameter(13, 1.0); // both shifters running
    const std::vector<float> loud = noise(6000, 6);
    render(*engine, loud, loud, 1000);
    // Copies are taken before the rate change, to compare with the rings after it.
    const std::vector<float> lineRing(engine->delays[2].ring,
                                      engine->delays[2].ring + ModulatedDelay::ringLength);
    const std::vector<float> diffuserRing(engine->diffusers[5].ring,
                                          engine->diffusers[5].ring + ModulatedAllpass::ringLength);
    ASSERT_FALSE(allZero(lineRing.data(), ModulatedDelay::ringLength));
    ASSERT_FALSE(allZero(engine->upShifter.ring, ShimmerShifter::ringLength));
    engine->setSampleRate(44100);
    EXPECT_EQ(engine->sampleRate, 44100);
    EXPECT_TRUE(std::equal(lineRing.begin(), lineRing.end(), engine->delays[2].ring));
    EXPECT_TRUE(std::equal(diffuserRing.begin(), diffuserRing.end(), engine->diffusers[5].ring));
    EXPECT_TRUE(allZero(engine->upShifter.ring, ShimmerShifter::ringLength));
    EXPECT_TRUE(allZero(engine->downShifter.ring, ShimmerShifter::ringLength));
    for (const EngineFilter* f : {&engine->highCut, &engine->lowCut, &engine->lows, &engine->highs})
        EXPECT_TRUE(f->x1 == 0.0f && f->x2 == 0.0f && f->y1 == 0.0f && f->y2 == 0.0f);
    EXPECT_EQ(engine->delays[3].baseLength, static_cast<int>(117.934f * 0.001 * 1.0f * 44100.0));
}

// At every rate from 8000 to 384000 Hz and with extreme parameters every read stays inside its ring and
// finite input gives finite output (run under the address and undefined-behaviour sanitizers too).
TEST(ReverbEngineSafety, SampleRateSweepWithExtremeParameters)
{
    const int rates[] = {8000,  11025,  16000,  22050,  32000,  44100,  48000,  88200,
                         96000, 176400, 192000, 199500, 200000, 256000, 352800, 384000};
    const double(*const sets[])[17] = {&allZero17, &allOne17, &busy17};
    const std::vector<float> left = noise(12000, 11, 2.0f), right = noise(12000, 12, 2.0f);
    for (const int rate : rates)
    {
        for (int s = 0; s < 3; ++s)
        {
            for (const std::uint8_t channel : {std::uint8_t{0}, std::uint8_t{1}})
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz, set " << s << ", channel " << int{channel});
                // Each engine starts at 48000 and then switches, so setSampleRate alone must bound
                // every delay.
                const auto engine = makeEngine(48000, channel);
                pushAll(*engine, *sets[s]);
                engine->setSampleRate(rate);
                // Diffuser 11 and loop all-pass 3 have the longest base delays of their kinds;
                // keeping base + depth + 1 below the ring length keeps the furthest modulated read
                // inside the ring.
                for (const ModulatedAllpass* stage : {&engine->diffusers[11], &engine->loopAllpasses[3]})
                    EXPECT_LT(static_cast<float>(stage->baseDelay) + stage->depth + 1.0f,
                              static_cast<float>(ModulatedAllpass::ringLength));
                for (const ModulatedDelay& line : engine->delays)
                    EXPECT_LT(line.baseLength + line.depth + 1.0,
                              static_cast<double>(ModulatedDelay::ringLength));
                // 997 divides neither 1024 nor 12000 (twelve blocks of 997 and one of 36), so
                // chunk edges and block edges keep shifting; the input reaches ±2.
                const std::vector<float> out = render(*engine, left, right, 997);
                EXPECT_TRUE(allFinite(out));
            }
        }
    }
}

TEST(ReverbEngineSafety, DelaysAreExactUpTo192000AndFitAbove)
{
    const auto engine = makeEngine(48000, 0);
    pushAll(*engine, allOne17);
    engine->setSampleRate(192000);
    // At 192000 the derived delay still fits: 96.194 × 1.0 × 192 = 18469.2 gives 18469.
    EXPECT_EQ(engine->diffusers[11].baseDelay, static_cast<int>(96.194f * 0.001 * 1.0f * 192000.0));
    EXPECT_EQ(engine->diffusers[11].baseDelay, 18469);
    EXPECT_EQ(engine->loopAllpasses[3].baseDelay, 17694);
    EXPECT_EQ(engine->delays[3].baseLength, 22643);
    engine->setSampleRate(384000);
    EXPECT_EQ(engine->diffusers[11].baseDelay, ModulatedAllpass::ringLength - 2 - 60);
    EXPECT_EQ(engine->loopAllpasses[3].baseDelay, ModulatedAllpass::ringLength - 2 - 60);
    EXPECT_EQ(engine->delays[0].baseLength, ModulatedDelay::ringLength - 2 - 200);
    EXPECT_EQ(engine->delays[3].baseLength, ModulatedDelay::ringLength - 2 - 25);
    // Delays that fit stay as derived.
    engine->setEngineParameter(4, 0.0);
    // 56.797 × 0.1 × 384 = 2181.0 fits, so no clamp applies.
    EXPECT_EQ(engine->diffusers[0].baseDelay, static_cast<int>(56.797f * 0.001 * 0.1f * 384000.0));
}

namespace
{
// Poles of 1 + a1 z^-1 + a2 z^-2 strictly inside the unit circle.
bool stable(const EngineFilter& f)
{
    // All five coefficients must be finite, and then the second-order stability triangle must
    // hold: |a2| < 1 and |a1| < 1 + a2.
    return std::isfinite(f.a1) && std::isfinite(f.a2) && std::isfinite(f.b0) && std::isfinite(f.b1) &&
           std::isfinite(f.b2) && std::fabs(f.a2) < 1.0f && std::fabs(f.a1) < 1.0f + f.a2;
}
} // namespace

// A filter frequency at or above half the rate is kept just below it; elsewhere the coefficients are exactly
// those of the requested frequency.
TEST(ReverbEngineSafety, FiltersStayBelowNyquist)
{
    for (const int rate : {32000, 22050, 16000, 8000})
    {
        SCOPED_TRACE(rate);
        const auto engine = makeEngine(48000, 0);
        pushAll(*engine, allOne17); // High Cut 16000 Hz
        engine->setEngineParameter(14, 0.0);
        engine->setSampleRate(rate);
        // The requested 16000 Hz stays as set although it is at or above half of each rate here;
        // only the coefficients are held below Nyquist.
        EXPECT_EQ(engine->highCut.frequency, 16000.0f);
        for (const EngineFilter* f : {&engine->highCut, &engine->lowCut, &engine->lows, &engine->highs})
            EXPECT_TRUE(stable(*f)) << "type " << f->type;
        const std::vector<float> loud = noise(20000, 13);
        const std::vector<float> out = render(*engine, loud, loud, 512);
        EXPECT_TRUE(allFinite(out));
        // A loose bound of 100 on the output for unit-scale noise with Freeze on.
        for (const float v : out)
            ASSERT_LT(std::fabs(v), 100.0f);
    }
    // A new engine's 20000 Hz High Cut and a 4000 Hz high shelf at 8000 Hz are guarded as well.
    const auto low = makeEngine(8000, 0);
    EXPECT_TRUE(stable(low->highCut) && stable(low->highs));

    for (const int rate : {44100, 48000, 96000, 192000})
    {
        SCOPED_TRACE(rate);
        const auto engine = makeEngine(rate, 0);
        pushAll(*engine, allOne17);
        for (const EngineFilter* f : {&engine->highCut, &engine->lowCut, &engine->lows, &engine->highs})
        {
            // At these rates 16000 Hz is below Nyquist, so a freshly built filter with the same
            // type, frequency and gain must give exactly the same coefficients.
            EngineFilter unguarded(f->type, static_cast<float>(rate));
            unguarded.frequency = f->frequency;
            unguarded.setGainDecibels(f->gainDecibels);
            unguarded.computeCoefficients();
            EXPECT_TRUE(f->a1 == unguarded.a1 && f->a2 == unguarded.a2 && f->b0 == unguarded.b0 &&
                        f->b1 == unguarded.b1 && f->b2 == unguarded.b2)
                << "type " << f->type;
        }
    }
}

// The same input and parameters must give the same bits on every build type (Debug, Release, sanitizers) and
// with either form of the vector kernels: the checksum is fixed (glibc's maths functions on x86-64), printed
// and recorded; within one build two fresh engines must agree bit for bit.
namespace
{
std::uint64_t goldenChecksum()
{
    const auto engine = makeEngine(48000, 0);
    // Shimmer is at 1 and Stereo and Freeze are off; rand is reseeded to 1 and blocks are 480
    // samples, so each call starts from the same state.
    const double values[17] = {0.8, 0.9, 0.6, 0.4, 0.7, 0.8, 0.2, 0.7, 0.5,
                               0.6, 0.6, 0.4, 0.6, 1.0, 0.0, 0.5, 0.0};
    pushAll(*engine, values);
    std::srand(1);
    const std::vector<float> left = noise(24000, 21, 0.5f), right = noise(24000, 22, 0.5f);
    const std::vector<float> out = render(*engine, left, right, 480);
    EXPECT_TRUE(allFinite(out));
    // Each sample's raw bits are folded in, left half then right, by XOR and a 64-bit multiply
    // that wraps, so the result depends on every sample and on their order.
    std::uint64_t hash = 1469598103934665603ull;
    for (const float v : out)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        hash = (hash ^ bits) * 1099511628211ull;
    }
    return hash;
}
} // namespace

TEST(ReverbEngineGolden, FixedInputGivesFixedOutput)
{
    const std::uint64_t first = goldenChecksum();
    char text[17];
    // Sixteen hex digits plus the terminator fill the 17-char buffer exactly.
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(first));
    std::printf("golden checksum %s\n", text);
    RecordProperty("goldenChecksum", text);
    EXPECT_STREQ(text, "ef2e2e7e6600f90f");
    // A second fresh engine in the same build must reproduce the first checksum.
    EXPECT_EQ(goldenChecksum(), first);
}
