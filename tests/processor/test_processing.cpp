/*
 * Checks that the processor routes audio through its two engines as the Stereo switch says,
 * handles long blocks, stays silent without a preset, passes parameters and sample rates on,
 * reports its tail, and names itself. makeProcessor builds a fresh processor with no data folders
 * and applies `settings`; run feeds one block and copies out both channels. Outputs are compared
 * exactly, so the same start state and input must give the same samples.
 */
#include "TestSupport.h"

#include "editor/PluginEditor.h"
#include "engine/ParameterMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Used for prepareToPlay and for the blocks, except in LongBlockIsProcessedWhole.
constexpr int blockSize = 2048;

// A reverb setting with dry and wet audible, so both paths show in the output.
const float settings[numParameters] = {0.8f,  0.9f, 0.5f, 0.7f, 0.5f, 0.6f, 0.1f, 0.6f, 0.3f,
                                       0.25f, 1.0f, 0.8f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};

// Uniform noise in [-1, 1); the same seed always gives the same samples, which the exact
// comparisons need.
std::vector<float> noise(int count, int seed)
{
    juce::Random random(seed);
    std::vector<float> samples(static_cast<size_t>(count));
    for (auto& s : samples)
        s = random.nextFloat() * 2.0f - 1.0f;
    return samples;
}

// A processor set up with `settings`, Stereo as given, prepared at 48000 Hz for a mono or stereo input.
std::unique_ptr<TesselAudioProcessor> makeProcessor(bool stereoMode, bool monoInput)
{
    // With no data folder, Basic Reverb does not load at construction, so every parameter starts
    // at 0 before `settings` is applied.
    removeDataFolders();
    auto processor = std::make_unique<TesselAudioProcessor>();
    if (monoInput)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        // EXPECT rather than ASSERT, since this helper returns a value; a refused layout is still
        // reported.
        EXPECT_TRUE(processor->setBusesLayout(layout));
    }
    for (int i = 0; i < numParameters; ++i)
        setParameter(*processor, i, settings[i]);
    // Overrides the Stereo entry of `settings`, which is 0 there.
    setParameter(*processor, 14, stereoMode ? 1.0f : 0.0f);
    processor->prepareToPlay(48000.0, blockSize);
    return processor;
}

// Runs one block through the processor; returns the two output channels.
std::pair<std::vector<float>, std::vector<float>>
run(TesselAudioProcessor& processor, const std::vector<float>& left, const std::vector<float>& right)
{
    const int n = static_cast<int>(left.size());
    // The buffer takes the input's length, so a block longer than blockSize reaches processBlock
    // as one block.
    juce::AudioBuffer<float> buffer(2, n);
    buffer.copyFrom(0, 0, left.data(), n);
    buffer.copyFrom(1, 0, right.data(), n);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    return {std::vector<float>(buffer.getReadPointer(0), buffer.getReadPointer(0) + n),
            std::vector<float>(buffer.getReadPointer(1), buffer.getReadPointer(1) + n)};
}

// A lone engine set up like the processor's engine 0.
std::unique_ptr<ReverbEngine> referenceEngine(bool stereoMode)
{
    auto engine = std::make_unique<ReverbEngine>(48000, 0);
    for (int i = 0; i < numParameters; ++i)
        engine->setEngineParameter(i, i == 14 ? (stereoMode ? 1.0 : 0.0) : static_cast<double>(settings[i]));
    return engine;
}

bool allFinite(const std::vector<float>& v)
{
    for (float s : v)
        if (!std::isfinite(s))
            return false;
    return true;
}
} // namespace

TEST(Routing, StereoOffRunsEngineZeroOnBothSides)
{
    const auto left = noise(blockSize, 1), right = noise(blockSize, 2), other = noise(blockSize, 3);
    for (const bool monoInput : {false, true})
    {
        auto processor = makeProcessor(false, monoInput);
        // With a mono input the second buffer channel is not an input: whatever it holds must not matter.
        const auto out = run(*processor, left, monoInput ? other : right);

        auto engine = referenceEngine(false);
        std::vector<float> expectedLeft(blockSize), expectedRight(blockSize);
        // With a mono input the engine gets the left signal on both of its inputs, which the
        // processor's output must match exactly.
        engine->processStereo(left.data(), monoInput ? left.data() : right.data(), expectedLeft.data(),
                              expectedRight.data(), blockSize);
        EXPECT_EQ(out.first, expectedLeft) << "mono input " << monoInput;
        EXPECT_EQ(out.second, expectedRight) << "mono input " << monoInput;
        // Rules out output equal to the input.
        EXPECT_NE(out.first, left);
    }
}

TEST(Routing, StereoOnKeepsTheSidesApart)
{
    const auto left = noise(blockSize, 1), right = noise(blockSize, 2), otherLeft = noise(blockSize, 4),
               otherRight = noise(blockSize, 5);
    // Three fresh processors, so no state carries between runs; changing one input side must
    // change only that output side.
    const auto base = run(*makeProcessor(true, false), left, right);
    const auto leftChanged = run(*makeProcessor(true, false), otherLeft, right);
    const auto rightChanged = run(*makeProcessor(true, false), left, otherRight);
    EXPECT_EQ(leftChanged.second, base.second);
    EXPECT_NE(leftChanged.first, base.first);
    EXPECT_EQ(rightChanged.first, base.first);
    EXPECT_NE(rightChanged.second, base.second);
    EXPECT_NE(base.first, base.second);
    EXPECT_TRUE(allFinite(base.first) && allFinite(base.second));
}

TEST(Routing, StereoOnWithMonoInputEqualsTheSameSignalOnBothChannels)
{
    const auto mono = noise(blockSize, 1), junk = noise(blockSize, 6);
    // The junk in channel 1 must be ignored: the result must equal a stereo input that carries the
    // mono signal on both channels.
    const auto fromMono = run(*makeProcessor(true, true), mono, junk);
    const auto fromStereo = run(*makeProcessor(true, false), mono, mono);
    EXPECT_EQ(fromMono.first, fromStereo.first);
    EXPECT_EQ(fromMono.second, fromStereo.second);
}

TEST(Routing, LongBlockIsProcessedWhole)
{
    constexpr int n = 10000;
    for (const bool stereoMode : {false, true})
    {
        auto processor = makeProcessor(stereoMode, false);
        std::vector<float> impulse(n, 0.0f);
        impulse[0] = 1.0f;
        const auto out = run(*processor, impulse, impulse);
        EXPECT_TRUE(allFinite(out.first) && allFinite(out.second));
        // The reverb is still sounding at the end of the block, on both sides.
        float tailLeft = 0.0f, tailRight = 0.0f;
        // Samples 9000 to 9999 lie past four prepared blocks of 2048, so sound there shows that
        // the whole block was processed.
        for (int i = 9000; i < n; ++i)
        {
            tailLeft = std::max(tailLeft, std::abs(out.first[static_cast<size_t>(i)]));
            tailRight = std::max(tailRight, std::abs(out.second[static_cast<size_t>(i)]));
        }
        EXPECT_GT(tailLeft, 1e-5f) << "stereo " << stereoMode;
        EXPECT_GT(tailRight, 1e-5f) << "stereo " << stereoMode;
    }
}

TEST(Processor, WithoutBasicReverbStartsMutedAndSilent)
{
    removeDataFolders();
    auto owner = std::make_unique<TesselAudioProcessor>(); // 4 MB of engines: never on the stack
    auto& processor = *owner;
    EXPECT_EQ(processor.getProgramName(0), "-----");
    // With no preset found, every program name reads "-----", whatever the index.
    EXPECT_EQ(processor.getProgramName(5), "-----");
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ(processor.getParameterValue(i), 0.0f);
    processor.prepareToPlay(48000.0, 512);
    const auto out = run(processor, noise(512, 1), noise(512, 2));
    // With every parameter at 0, Dry and Wet both read Muted, so noise in gives exact zeros out.
    EXPECT_EQ(out.first, std::vector<float>(512, 0.0f));
    EXPECT_EQ(out.second, std::vector<float>(512, 0.0f));
}

TEST(Processor, ParameterChangesReachBothEnginesBeforeTheNextBlock)
{
    auto processor = makeProcessor(false, false);
    setParameter(*processor, 2, 1.0f);  // Decay 60 s
    setParameter(*processor, 12, 1.0f); // 12 stages
    setParameter(*processor, 14, 1.0f); // Stereo
    // A 16-sample block is enough: the new values must be in both engines once any block has run.
    run(*processor, noise(16, 1), noise(16, 2));
    for (const auto& engine : processor->engines)
    {
        EXPECT_FLOAT_EQ(engine.decay, 60.0f);
        EXPECT_EQ(engine.stages, 12);
        EXPECT_TRUE(engine.stereo);
    }
}

TEST(Processor, PrepareToPlaySetsTheRateOnlyWhenItChanges)
{
    struct Case
    {
        double rate;
        int expected;
    };
    // The cases run in order on one processor: 44100.5 is cut to 44100, and NaN, zero and negative
    // rates leave the last valid rate, 96000, in place.
    const Case cases[] = {{48000.0, 48000},
                          {44100.0, 44100},
                          {44100.5, 44100},
                          {96000.0, 96000},
                          {std::numeric_limits<double>::quiet_NaN(), 96000},
                          {0.0, 96000},
                          {-1.0, 96000}};
    auto processor = makeProcessor(false, false);
    for (const auto& c : cases)
    {
        processor->prepareToPlay(c.rate, 512);
        EXPECT_EQ(processor->engines[0].sampleRate, c.expected) << c.rate;
        EXPECT_EQ(processor->engines[1].sampleRate, c.expected) << c.rate;
    }
}

TEST(Processor, TailLengthFollowsDecayAndFreeze)
{
    auto processor = makeProcessor(false, false);
    struct Case
    {
        float decay;
        float freeze;
        double seconds;
    };
    const double infinite = std::numeric_limits<double>::infinity();
    // Decay 0 gives 0.05 s, the 50 ms of its text; freeze at 0.5 keeps the tail finite, while 0.6
    // or 1 makes it infinite, even at decay 0.
    const Case cases[] = {{0.0f, 0.0f, 0.05},     {0.5f, 0.0f, toRealValue(0.5, 2)},
                          {1.0f, 0.0f, 60.0},     {0.5f, 0.5f, toRealValue(0.5, 2)},
                          {0.5f, 1.0f, infinite}, {0.0f, 0.6f, infinite}};
    for (const auto& c : cases)
    {
        setParameter(*processor, 2, c.decay);
        setParameter(*processor, 16, c.freeze);
        // Infinite values need exact equality, because EXPECT_NEAR takes the difference of two
        // infinities, which is NaN.
        if (std::isinf(c.seconds))
            EXPECT_EQ(processor->getTailLengthSeconds(), c.seconds) << c.decay << " " << c.freeze;
        else
            EXPECT_NEAR(processor->getTailLengthSeconds(), c.seconds, 1e-9) << c.decay << " " << c.freeze;
    }
    // Pins the mid-decay value itself, which parameter 2 shows as "1.89 sec".
    EXPECT_NEAR(toRealValue(0.5, 2), 1.887673, 1e-6);
}

TEST(Processor, IdentityAndPrograms)
{
    removeDataFolders();
    auto owner = std::make_unique<TesselAudioProcessor>(); // 4 MB of engines: never on the stack
    auto& processor = *owner;
    EXPECT_EQ(processor.getName(), "Valdrith");
    EXPECT_FALSE(processor.acceptsMidi() || processor.producesMidi() || processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());
    // There is one program, so the rename below at index 3 still renames program 0.
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    processor.changeProgramName(3, "Mine");
    EXPECT_EQ(processor.getProgramName(0), "Mine");

    // Declared after the processor, so the editor is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    auto* ours = dynamic_cast<TesselAudioProcessorEditor*>(editor.get());
    ASSERT_NE(ours, nullptr);
    processor.changeProgramName(0, "Open Editor");
    // The label follows a rename made while the editor is open and shows the name in capitals.
    EXPECT_EQ(ours->presetNameLabel.getText(), "OPEN EDITOR");
}
