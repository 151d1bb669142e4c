// The seeded random walk: one hosted instance driven from three threads at once, as a busy host does.
//
// - Audio thread: blocks of 1 to 8192 samples (now and then larger than the size announced to
//   prepareToPlay), rate and layout changes between blocks (with and without releaseResources), automation of
//   every parameter before blocks, freeze episodes, and a check of every output sample.
// - Automation thread: random parameter changes at any moment, Stereo and Freeze flips included.
// - Message thread (this one, running JUCE's dispatch loop): state saves and restores, preset loads, editor
//   open and close, parameter changes and text queries as the host's own controls make them.
//
// Output checks: never NaN, infinity or a subnormal number; while Freeze has stayed off since the engines
// were last cleared, the peak stays below +60 dBFS (input never exceeds 0 dBFS). Freeze on keeps the input
// open by design, so its build-up is only checked for finiteness; the level check resumes after a Stereo flip
// (which clears the engines) once Freeze has been off long enough for its smoothing to have died away.
#include "Torture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace torture
{
namespace
{

const std::array<double, 10> sampleRates = {8000,  22050, 32000,  44100,  48000,
                                            88200, 96000, 176400, 192000, 384000};
constexpr int largestBlock = 8192;
constexpr float levelLimit = 1000.0f; // +60 dBFS
// Blocks with Freeze seen off before a Stereo flip may end the level check's pause: each block is at least
// one chunk, and the freeze smoothing falls by 0.95 per chunk (0.95^200 < 1e-4).
constexpr int freezeSettleBlocks = 200;

using Clock = std::chrono::steady_clock;

class Rng
{
public:
    explicit Rng(std::uint64_t seed) : engine(seed) {}
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine); }
    bool chance(double p) { return uniform() < p; }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine); }
    // Spread evenly over the octaves from low to high.
    int logBetween(int low, int high)
    {
        const double value = std::exp(std::log((double)low) + uniform() * std::log((double)high / low));
        return std::clamp((int)std::lround(value), low, high);
    }
    std::mt19937_64& raw() { return engine; }

private:
    std::mt19937_64 engine;
};

// A normalised value for parameter `index`: the ends of the range often, Freeze on only rarely.
float randomValue(Rng& rng, int index)
{
    if (index == freezeIndex)
        return rng.chance(0.05) ? (float)(0.5 + 0.5 * rng.uniform()) + 1e-6f : (float)(0.5 * rng.uniform());
    if (rng.chance(0.2))
        return rng.chance(0.5) ? 0.0f : 1.0f;
    return (float)rng.uniform();
}

// Test input at or below 0 dBFS: segments of noise, sines, squares, DC, clicks, a Nyquist tone, silence and
// subnormal dust.
class InputGenerator
{
public:
    explicit InputGenerator(std::uint64_t seed) : rng(seed) {}

    void fill(juce::AudioBuffer<float>& buffer, int inputChannels, int count, double sampleRate)
    {
        for (int i = 0; i < count; ++i)
        {
            if (remaining <= 0)
                startSegment(sampleRate);
            --remaining;
            const float left = next();
            float right = left;
            if (inputChannels > 1)
            {
                if (stereoMode == 1)
                    right = -left;
                else if (stereoMode == 2)
                    right = kind == 1 ? (float)(rng.uniform() * 2.0 - 1.0) : 0.0f;
            }
            buffer.setSample(0, i, left);
            if (inputChannels > 1)
                buffer.setSample(1, i, right);
        }
    }

private:
    void startSegment(double sampleRate)
    {
        kind = rng.between(0, 8);
        stereoMode = rng.between(0, 2);
        remaining = (juce::int64)(sampleRate * (0.01 + 2.0 * rng.uniform() * rng.uniform()));
        frequency = std::exp(std::log(20.0) + rng.uniform() * std::log(sampleRate / 2.0 / 20.0));
        level = rng.chance(0.5) ? 1.0f : (float)rng.uniform();
        increment = frequency / sampleRate;
        phase = 0.0;
        counter = 0;
    }

    float next()
    {
        ++counter;
        switch (kind)
        {
        case 1: // white noise
        case 8:
            return level * (float)(rng.uniform() * 2.0 - 1.0);
        case 2: // sine
            phase += increment;
            return level * (float)std::sin(2.0 * juce::MathConstants<double>::pi * phase);
        case 3: // square at full scale
            phase += increment;
            return std::fmod(phase, 1.0) < 0.5 ? 1.0f : -1.0f;
        case 4: // DC at full scale
            return level >= 0.5f ? 1.0f : -1.0f;
        case 5: // clicks
            return counter % 997 == 1 ? 1.0f : 0.0f;
        case 6: // alternating signs: a tone at half the sample rate
            return (counter & 1) != 0 ? level : -level;
        case 7: // subnormal and tiny values
            return (float)(rng.uniform() * 2.0 - 1.0) * (rng.chance(0.5) ? 1e-39f : 1e-36f);
        default: // silence
            return 0.0f;
        }
    }

    Rng rng;
    int kind = 0;
    int stereoMode = 0;
    juce::int64 remaining = 0;
    juce::int64 counter = 0;
    double frequency = 440.0;
    double increment = 0.01;
    double phase = 0.0;
    float level = 1.0f;
};

struct Statistics
{
    juce::int64 blocks = 0;
    juce::int64 samples = 0;
    double simulatedSeconds = 0.0;
    std::array<double, sampleRates.size()> secondsPerRate{};
    juce::int64 oversizeBlocks = 0;
    juce::int64 singleSampleBlocks = 0;
    juce::int64 maximumBlocks = 0;
    int prepares = 0;
    int preparesWithRelease = 0;
    int layoutChanges = 0;
    juce::int64 audioThreadChanges = 0;
    int stereoFlips = 0;
    int freezeEpisodes = 0;
    juce::int64 checkedBlocks = 0;
    float worstCheckedPeak = 0.0f;
    float worstFrozenPeak = 0.0f;
    juce::int64 badInputBlocks = 0;
};

class RandomWalk : private juce::Timer
{
public:
    RandomWalk(const Options& o, Hosted& h)
        : options(o), hosted(h), plugin(*h.plugin), messageRng(o.seed * 3 + 2)
    {
        const auto folder = hostkit::presetsFolder();
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.xml"))
        {
            juce::MemoryBlock text;
            file.loadFileAsData(text);
            presetNames.add(file.getFileNameWithoutExtension());
            presetHasFreeze.push_back(stateHasFreezeOn(hostkit::stateBlockFromPresetText(text)));
        }
    }

    int run()
    {
        const auto start = Clock::now();
        std::thread audio([this] { audioThread(); });
        std::thread automation([this] { automationThread(); });
        startTimer(7);
        juce::MessageManager::getInstance()->runDispatchLoop();
        stopTimer();
        audio.join();
        automation.join();
        editor.reset();
        plugin.releaseResources();
        wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        report();
        return failures.load();
    }

private:
    // ---- audio thread ----

    void prepare(Rng& rng, bool withRelease, bool changeLayout)
    {
        if (withRelease)
        {
            plugin.releaseResources();
            ++stats.preparesWithRelease;
            if (changeLayout)
            {
                const int channels = plugin.getTotalNumInputChannels() == 1 ? 2 : 1;
                if (!hostkit::setInputChannels(plugin, channels))
                    fail(juce::String("the plug-in refused ") + (channels == 1 ? "mono" : "stereo") +
                         " input");
                ++stats.layoutChanges;
            }
        }
        rateIndex = rng.between(0, (int)sampleRates.size() - 1);
        const double pick = rng.uniform();
        announcedBlock = pick < 0.05   ? rng.between(1, 16)
                         : pick < 0.15 ? largestBlock
                                       : rng.logBetween(16, largestBlock);
        plugin.prepareToPlay(sampleRates[(size_t)rateIndex], announcedBlock);
        ++stats.prepares;
        blocksSincePrepare = 0;
    }

    int nextBlockSize(Rng& rng)
    {
        if (options.oversizeBlocks && announcedBlock < largestBlock && rng.chance(0.08))
        {
            ++stats.oversizeBlocks;
            return rng.logBetween(announcedBlock + 1, largestBlock);
        }
        const double pick = rng.uniform();
        if (pick < 0.1)
            return announcedBlock;
        if (pick < 0.3)
            return rng.logBetween(1, announcedBlock);
        return rng.logBetween(std::max(1, announcedBlock / 4), announcedBlock);
    }

    void setFromAudioThread(int index, float value)
    {
        hosted.parameters[(size_t)index]->setValue(value);
        ++stats.audioThreadChanges;
    }

    // Freeze seen on now, or turned on by another thread since the last look: the level check pauses.
    void noteFreeze()
    {
        const auto events = freezeEvents.load();
        if (events != seenFreezeEvents || hosted.parameters[freezeIndex]->getValue() > 0.5f)
        {
            seenFreezeEvents = events;
            freezeOffBlocks = 0;
            levelCheckPaused = true;
        }
    }

    void automateBeforeBlock(Rng& rng, double blockSeconds)
    {
        // Freeze episodes of 1 to 10 s of audio, about one every 30 s.
        if (freezeEpisodeLeft > 0.0)
        {
            freezeEpisodeLeft -= blockSeconds;
            if (freezeEpisodeLeft <= 0.0)
                setFromAudioThread(freezeIndex, 0.0f);
        }
        else if (rng.chance(blockSeconds / 30.0))
        {
            freezeEpisodeLeft = 1.0 + 9.0 * rng.uniform();
            levelCheckPaused = true;
            freezeOffBlocks = 0;
            setFromAudioThread(freezeIndex, 1.0f);
            ++stats.freezeEpisodes;
        }

        if (rng.chance(0.3))
            for (int changes = rng.between(1, 3); changes > 0; --changes)
            {
                const int index = rng.between(0, numParameters - 1);
                if (index == freezeIndex)
                    continue; // the episodes above and the other threads handle it
                setFromAudioThread(index, randomValue(rng, index));
            }

        if (rng.chance(0.01))
        {
            // A Stereo flip clears both engines: after Freeze has long been off, the level check resumes.
            if (levelCheckPaused && freezeOffBlocks >= freezeSettleBlocks && freezeEpisodeLeft <= 0.0)
                levelCheckPaused = false;
            setFromAudioThread(stereoIndex, hosted.parameters[stereoIndex]->getValue() > 0.5f ? 0.0f : 1.0f);
            ++stats.stereoFlips;
        }
    }

    void audioThread()
    {
        Rng rng(options.seed * 3);
        InputGenerator input(options.seed * 3 + 5);
        juce::AudioBuffer<float> buffer(2, largestBlock);
        juce::MidiBuffer midi;

        prepare(rng, true, rng.chance(0.5));
        while (stats.simulatedSeconds < options.simulatedSeconds && failures.load() == 0)
        {
            const double rate = sampleRates[(size_t)rateIndex];
            // Re-prepare about every 2 s of audio, and at the latest after a few thousand blocks.
            if (blocksSincePrepare > 0 &&
                (rng.chance(announcedBlock / rate / 2.0) || rng.chance(1.0 / 3000.0)))
            {
                const bool withRelease = rng.chance(0.5);
                prepare(rng, withRelease, withRelease && rng.chance(0.4));
                continue;
            }

            const int count = nextBlockSize(rng);
            currentBlock = count;
            const double blockSeconds = count / rate;
            const int inputChannels = plugin.getTotalNumInputChannels();
            buffer.setSize(2, count, false, false, true);
            buffer.clear();
            input.fill(buffer, inputChannels, count, rate);

            noteFreeze();
            automateBeforeBlock(rng, blockSeconds);
            noteFreeze();
            const bool checkLevel = !levelCheckPaused;

            plugin.processBlock(buffer, midi);

            noteFreeze();
            const bool levelChecked = checkLevel && !levelCheckPaused;
            ++freezeOffBlocks; // back to 0 at the next sight of Freeze
            checkOutput(buffer, count, levelChecked);

            ++stats.blocks;
            ++blocksSincePrepare;
            stats.samples += count;
            stats.simulatedSeconds += blockSeconds;
            stats.secondsPerRate[(size_t)rateIndex] += blockSeconds;
            stats.singleSampleBlocks += count == 1 ? 1 : 0;
            stats.maximumBlocks += count == largestBlock ? 1 : 0;
            if (levelChecked)
                ++stats.checkedBlocks;
        }
        finished = true;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    void checkOutput(const juce::AudioBuffer<float>& buffer, int count, bool levelChecked)
    {
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            const float* samples = buffer.getReadPointer(c);
            for (int i = 0; i < count; ++i)
            {
                if (const char* what = badSample(samples[i]))
                {
                    fail(juce::String(what) + " in output channel " + juce::String(c) + " at sample " +
                         juce::String(i) + " of the block");
                    return;
                }
                peak = std::max(peak, std::abs(samples[i]));
            }
        }
        if (levelChecked)
        {
            stats.worstCheckedPeak = std::max(stats.worstCheckedPeak, peak);
            if (peak >= levelLimit)
                fail("peak " + juce::String(juce::Decibels::gainToDecibels(peak), 1) +
                     " dBFS with Freeze off");
        }
        else
            stats.worstFrozenPeak = std::max(stats.worstFrozenPeak, peak);
    }

    // Audio thread only (the other threads have nothing to check).
    void fail(const juce::String& what)
    {
        if (failures.fetch_add(1) > 0)
            return;
        juce::String settings;
        for (int i = 0; i < numParameters; ++i)
            settings << identifiers[(size_t)i] << "="
                     << juce::String(hosted.parameters[(size_t)i]->getValue(), 4) << " ";
        std::printf(
            "FAIL after %lld blocks (%.2f s of audio): %s\n  at %.0f Hz, block of %d announced %d, %d "
            "input channel(s)\n  host-side parameter values: %s\n",
            (long long)stats.blocks, stats.simulatedSeconds, what.toRawUTF8(), sampleRates[(size_t)rateIndex],
            currentBlock, announcedBlock, plugin.getTotalNumInputChannels(), settings.toRawUTF8());
        std::fflush(stdout);
    }

    // ---- automation thread ----

    void automationThread()
    {
        Rng rng(options.seed * 3 + 1);
        while (!finished.load())
        {
            std::this_thread::sleep_for(std::chrono::microseconds(rng.between(0, 3000)));
            const int index = rng.between(0, numParameters - 1);
            auto& parameter = *hosted.parameters[(size_t)index];
            float value = randomValue(rng, index);
            if (index == stereoIndex)
                value = parameter.getValue() > 0.5f ? 0.0f : 1.0f;
            if (index == freezeIndex && value > 0.5f)
                ++freezeEvents; // before the change can reach a block
            hostkit::setParameter(parameter, value);
            ++automationChanges;
        }
    }

    // ---- message thread ----

    void timerCallback() override
    {
        if (finished.load())
            return;
        auto& rng = messageRng;
        const double pick = rng.uniform();
        if (pick < 0.25)
        {
            auto state = hostkit::componentStateOf(plugin);
            if (state.isEmpty())
                ++emptyStates;
            else
            {
                if (savedStates.size() >= 16)
                    savedStates.erase(savedStates.begin() + rng.between(0, 15));
                savedStates.push_back(std::move(state));
            }
            ++stateSaves;
        }
        else if (pick < 0.45 && !savedStates.empty())
        {
            const auto& state = savedStates[(size_t)rng.between(0, (int)savedStates.size() - 1)];
            if (stateHasFreezeOn(state))
                ++freezeEvents;
            hostkit::restoreComponentState(plugin, state);
            ++stateRestores;
        }
        else if (pick < 0.6 && !presetNames.isEmpty())
        {
            const int which = rng.between(0, presetNames.size() - 1);
            if (presetHasFreeze[(size_t)which])
                ++freezeEvents;
            juce::String error;
            if (!hostkit::loadPreset(plugin, presetNames[which], error))
                std::printf("preset load failed: %s\n", error.toRawUTF8());
            ++presetLoads;
        }
        else if (pick < 0.63)
            toggleEditor(); // rarer than the rest: on screen, opening an editor costs far more
        else if (pick < 0.9)
        {
            const int index = rng.between(0, numParameters - 1);
            const float value = randomValue(rng, index);
            if (index == freezeIndex && value > 0.5f)
                ++freezeEvents;
            hostkit::setParameter(*hosted.parameters[(size_t)index], value);
            ++messageThreadChanges;
        }
        else
        {
            // What a host's generic controls and program menu ask for.
            const int index = rng.between(0, numParameters - 1);
            auto& parameter = *hosted.parameters[(size_t)index];
            if (parameter.getText(parameter.getValue(), 64).isEmpty() ||
                hostkit::programName(plugin).isEmpty())
                ++emptyTexts;
            ++textQueries;
        }
    }

    void toggleEditor()
    {
        if (editor != nullptr)
        {
            editor.reset();
            return;
        }
        editor.reset(plugin.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        ++editorOpens;
        if (options.showEditor)
        {
            editor->setVisible(true);
            editor->addToDesktop(0);
        }
    }

    void report()
    {
        std::printf("random walk, seed %llu: %.1f s wall time\n", (unsigned long long)options.seed,
                    wallSeconds);
        std::printf("  audio: %lld blocks, %lld samples, %.1f s simulated (%d prepares, %d after "
                    "releaseResources, %d layout changes)\n",
                    (long long)stats.blocks, (long long)stats.samples, stats.simulatedSeconds, stats.prepares,
                    stats.preparesWithRelease, stats.layoutChanges);
        std::printf("  blocks: %lld larger than announced, %lld of 1 sample, %lld of %d samples\n",
                    (long long)stats.oversizeBlocks, (long long)stats.singleSampleBlocks,
                    (long long)stats.maximumBlocks, largestBlock);
        std::printf("  seconds per rate:");
        for (size_t i = 0; i < sampleRates.size(); ++i)
            std::printf(" %.0f:%.1f", sampleRates[i], stats.secondsPerRate[i]);
        std::printf("\n  parameter changes: %lld audio thread, %lld automation thread, %d message thread; %d "
                    "Stereo flips and %d Freeze episodes on the audio thread\n",
                    (long long)stats.audioThreadChanges, (long long)automationChanges.load(),
                    messageThreadChanges, stats.stereoFlips, stats.freezeEpisodes);
        std::printf(
            "  message thread: %d state saves, %d restores, %d preset loads, %d editor opens, %d text "
            "queries\n",
            stateSaves, stateRestores, presetLoads, editorOpens, textQueries);
        std::printf("  level checked in %lld of %lld blocks: worst peak %.2f dBFS with Freeze off; %.2f dBFS "
                    "with Freeze on or settling\n",
                    (long long)stats.checkedBlocks, (long long)stats.blocks,
                    juce::Decibels::gainToDecibels(stats.worstCheckedPeak, -200.0f),
                    juce::Decibels::gainToDecibels(stats.worstFrozenPeak, -200.0f));
        if (emptyStates > 0 || emptyTexts > 0)
        {
            std::printf("FAIL: %d empty state saves, %d empty parameter texts or program names\n",
                        emptyStates, emptyTexts);
            ++failures;
        }
        if (stats.checkedBlocks == 0)
        {
            std::printf("FAIL: the level was never checked\n");
            ++failures;
        }
        std::fflush(stdout);
    }

    const Options& options;
    Hosted& hosted;
    juce::AudioPluginInstance& plugin;

    std::atomic<bool> finished{false};
    std::atomic<int> failures{0};
    std::atomic<std::uint64_t> freezeEvents{0};
    std::atomic<juce::int64> automationChanges{0};

    // Audio thread.
    Statistics stats;
    int rateIndex = 4;
    int announcedBlock = 512;
    int currentBlock = 0;
    juce::int64 blocksSincePrepare = 0;
    std::uint64_t seenFreezeEvents = 0;
    int freezeOffBlocks = 0;
    bool levelCheckPaused = true;
    double freezeEpisodeLeft = 0.0;

    // Message thread.
    Rng messageRng;
    juce::StringArray presetNames;
    std::vector<bool> presetHasFreeze;
    std::vector<juce::MemoryBlock> savedStates;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int stateSaves = 0, stateRestores = 0, presetLoads = 0, editorOpens = 0, textQueries = 0;
    int messageThreadChanges = 0, emptyStates = 0, emptyTexts = 0;
    double wallSeconds = 0.0;
};

} // namespace

int runRandomWalk(const Options& options)
{
    Hosted hosted;
    juce::String error;
    if (!load(options, hosted, error))
    {
        std::printf("FAIL: %s\n", error.toRawUTF8());
        return 1;
    }
    const int failures = RandomWalk(options, hosted).run();
    hosted.plugin.reset();
    return failures;
}

} // namespace torture
