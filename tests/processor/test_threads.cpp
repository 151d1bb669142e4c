// One thread processes blocks while another automates parameters, toggles Stereo and restores states, as a
// host's audio and message threads do. Built with -fsanitize=thread in CI, this shows the hand-over is free
// of data races; in every build it checks the output stays finite and the engines end where the same changes
// applied in order lead.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
struct Change
{
    int index;
    float value;
};

void expectSameParameters(const ReverbEngine& actual, const ReverbEngine& expected, int which)
{
    EXPECT_EQ(actual.dry, expected.dry) << which;
    EXPECT_EQ(actual.wet, expected.wet) << which;
    EXPECT_EQ(actual.decay, expected.decay) << which;
    EXPECT_EQ(actual.feedback, expected.feedback) << which;
    EXPECT_EQ(actual.loopAllpassGain, expected.loopAllpassGain) << which;
    EXPECT_EQ(actual.earlySize, expected.earlySize) << which;
    EXPECT_EQ(actual.lateSize, expected.lateSize) << which;
    EXPECT_EQ(actual.lateScale, expected.lateScale) << which;
    EXPECT_EQ(actual.modulate, expected.modulate) << which;
    EXPECT_EQ(actual.modRate, expected.modRate) << which;
    EXPECT_EQ(actual.stages, expected.stages) << which;
    EXPECT_EQ(actual.shimmerMode, expected.shimmerMode) << which;
    EXPECT_EQ(actual.stereo, expected.stereo) << which;
    EXPECT_EQ(actual.saturateMode, expected.saturateMode) << which;
    EXPECT_EQ(actual.freeze, expected.freeze) << which;
    EXPECT_EQ(actual.sampleRate, expected.sampleRate) << which;
}
} // namespace

TEST(Threads, AutomationAndRestoresWhileProcessing)
{
    removeDataFolders();
    auto processor = std::make_unique<TesselAudioProcessor>();
    std::vector<Change> applied;
    auto set = [&](int index, float value)
    {
        setParameter(*processor, index, value);
        applied.push_back({index, value}); // listeners get the value as set, before snapping
    };
    auto restore = [&](const juce::MemoryBlock& block)
    {
        processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        for (int i = 0; i < numParameters; ++i)
            applied.push_back({i, processor->getParameterValue(i)});
    };

    // A few states to restore, then a known starting point.
    std::vector<juce::MemoryBlock> states;
    juce::Random random(11);
    for (int s = 0; s < 3; ++s)
    {
        for (int i = 0; i < numParameters; ++i)
            setParameter(*processor, i, i == 16 ? 0.0f : random.nextFloat());
        processor->changeProgramName(0, "State " + juce::String(s));
        states.push_back(stateOf(*processor));
    }
    restore(states[0]);
    processor->prepareToPlay(48000.0, 256);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            juce::Random noise(5);
            while (!stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(c, i, noise.nextFloat() * 0.5f - 0.25f);
                processor->processBlock(buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        if (!std::isfinite(buffer.getSample(c, i)))
                            finite.store(false);
                blocks.fetch_add(1);
            }
        });

    for (int step = 0; step < 3000; ++step)
    {
        const int kind = random.nextInt(20);
        if (kind < 15)
            set(random.nextInt(numParameters - 1), random.nextFloat()); // anything but Freeze
        else if (kind < 18)
            set(14, processor->getParameterValue(14) > 0.5f ? 0.0f : 1.0f);
        else
            restore(states[static_cast<size_t>(random.nextInt(3))]);
        if (step % 64 == 0)
            std::this_thread::yield();
    }
    while (blocks.load() < 50)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());

    // The next block picks up whatever the last changes were.
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);

    std::unique_ptr<ReverbEngine> expected[2] = {std::make_unique<ReverbEngine>(48000, 0),
                                                 std::make_unique<ReverbEngine>(48000, 1)};
    for (const auto& change : applied)
        for (auto& engine : expected)
            engine->setEngineParameter(change.index, change.value);
    for (int e = 0; e < 2; ++e)
        expectSameParameters(processor->engines[e], *expected[e], e);
}
