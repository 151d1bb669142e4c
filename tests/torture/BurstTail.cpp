// With Freeze off and Decay at its minimum, a burst at full scale dies away to exact silence (zero, not a
// subnormal tail) soon after the input stops, whatever the other settings, rate, layout and block size.
#include "Torture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace torture
{
namespace
{

struct TailCase
{
    const char* name;
    double sampleRate;
    int inputChannels;
    int blockSize;
    // Normalised values over the "Basic Reverb" preset that the plug-in starts with; Decay is 0, Freeze off.
    std::vector<std::pair<int, float>> settings;
};

constexpr double burstSeconds = 0.25;
// How long the run goes on after the tail may have ended, to show that the silence holds.
constexpr double holdSeconds = 1.0;

// The preset the plug-in starts with, as normalised values by parameter index.
constexpr std::array<float, numParameters> basicReverb = {
    1.0f, 0.7f, 0.5f, 0.7f, 0.5f, 0.6f, 0.1f, 0.6f, 0.3f, 0.25f, 1.0f, 0.8f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f};

// Decay sets the loop's feedback, not the all-pass stages' own recirculation: a diffuser rings at gain 0.73
// per pass of up to 96.2 ms x EarlySize, a loop all-pass at (1 - Diffuse) x 0.47 + 0.5 per pass of up to
// 92.2 ms x (0.8 LateSize + 0.2). Exact silence (below the smallest normal float, which flushes to zero)
// lies some 800 dB below the burst's ringing; the slower of the two stages sets how long one stage takes to
// fall that far, and stages in series (up to twelve diffusers) and the shimmer grains stretch it by up to a
// quarter.
double ringDownLimitSeconds(const std::array<float, numParameters>& normalised)
{
    const double earlySize = 0.9 * normalised[4] + 0.1;
    const double lateSize = 0.9 * normalised[lateSizeIndex] + 0.1;
    const double loopGain = (1.0 - normalised[diffuseIndex]) * 0.47 + 0.5;
    const auto seconds = [](double gain, double passSeconds)
    { return 800.0 / -juce::Decibels::gainToDecibels(gain) * passSeconds; };
    const double diffuser = seconds(0.73, 0.096194 * earlySize);
    const double loop = seconds(loopGain, 0.0921576 * (0.8 * lateSize + 0.2));
    return 1.25 * std::max(diffuser, loop) + 1.0;
}

const std::vector<TailCase>& cases()
{
    // Indices: 0 Dry, 1 Wet, 3 Diffuse, 4 EarlySize, 5 LateSize, 6 LowCut, 7 HighCut, 8 Modulate, 9 ModRate,
    // 10 Lows, 11 Highs, 12 Stages, 13 Shimmer, 14 Stereo, 15 Saturate.
    static const std::vector<TailCase> table = {
        // Damped all-passes and small sizes: silent within about five seconds.
        {"48 kHz, smallest and most diffuse", 48000, 2, 512, {{3, 1.0f}, {4, 0.0f}, {5, 0.0f}, {1, 1.0f}}},
        {"384 kHz, Stereo on, shimmer up and down, soft saturation",
         384000,
         2,
         8192,
         {{3, 1.0f}, {4, 0.0f}, {5, 0.0f}, {14, 1.0f}, {13, 1.0f}, {15, 0.5f}, {1, 1.0f}}},
        {"192 kHz mono, Stereo off, hard saturation, full modulation, open filters",
         192000,
         1,
         333,
         {{3, 1.0f},
          {4, 0.0f},
          {5, 0.0f},
          {14, 0.0f},
          {15, 1.0f},
          {8, 1.0f},
          {9, 1.0f},
          {6, 0.0f},
          {7, 1.0f},
          {10, 1.0f},
          {11, 1.0f}}},
        {"384 kHz, LowCut at its minimum", 384000, 2, 1024, {{3, 1.0f}, {4, 0.0f}, {5, 0.0f}, {6, 0.0f}}},
        {"22.05 kHz mono, 7-sample blocks, one stage, shimmer down",
         22050,
         1,
         7,
         {{3, 1.0f}, {4, 0.0f}, {5, 0.1f}, {12, 0.0f}, {13, 0.4f}, {0, 1.0f}, {1, 1.0f}}},
        // Other settings ring for as long as their all-pass stages recirculate.
        {"44.1 kHz, the preset", 44100, 2, 64, {}},
        {"8 kHz, longest all-pass ringing", 8000, 2, 1000, {{3, 0.0f}, {4, 1.0f}, {5, 1.0f}, {1, 1.0f}}},
        {"32 kHz mono, shimmer up, twelve stages, Stereo on",
         32000,
         1,
         4096,
         {{13, 0.2f}, {12, 1.0f}, {14, 1.0f}, {7, 1.0f}}},
    };
    return table;
}

int runCase(const Options& options, const TailCase& tailCase)
{
    Hosted hosted;
    juce::String error;
    if (!load(options, hosted, error))
    {
        std::printf("  FAIL %s: %s\n", tailCase.name, error.toRawUTF8());
        return 1;
    }
    auto& plugin = *hosted.plugin;
    if (!hostkit::setInputChannels(plugin, tailCase.inputChannels))
    {
        std::printf("  FAIL %s: %d input channels refused\n", tailCase.name, tailCase.inputChannels);
        return 1;
    }
    plugin.prepareToPlay(tailCase.sampleRate, tailCase.blockSize);

    auto normalised = basicReverb;
    normalised[decayIndex] = 0.0f;
    normalised[freezeIndex] = 0.0f;
    for (const auto& [index, value] : tailCase.settings)
        normalised[(size_t)index] = value;
    for (int i = 0; i < numParameters; ++i)
        hostkit::setParameter(*hosted.parameters[(size_t)i], normalised[(size_t)i]);
    const double limitSeconds = ringDownLimitSeconds(normalised);

    const int inChannels = plugin.getTotalNumInputChannels();
    juce::AudioBuffer<float> block(2, tailCase.blockSize);
    juce::MidiBuffer midi;
    juce::Random random(42);

    const auto burst = (juce::int64)(burstSeconds * tailCase.sampleRate);
    const auto limit = burst + (juce::int64)(limitSeconds * tailCase.sampleRate);
    const auto total = limit + (juce::int64)(holdSeconds * tailCase.sampleRate);
    juce::int64 lastNonZero = -1;
    float finalPeak = 0.0f; // over the hold time at the end
    int failures = 0;

    // One silent block first, so that the settings have reached the engines before the burst starts.
    for (juce::int64 position = -tailCase.blockSize; position < total; position += tailCase.blockSize)
    {
        const int count = (int)std::min<juce::int64>(tailCase.blockSize, total - position);
        block.setSize(2, count, false, false, true);
        block.clear();
        for (int c = 0; c < inChannels; ++c)
        {
            auto* samples = block.getWritePointer(c);
            for (int i = 0; i < count; ++i)
                if (position + i >= 0 && position + i < burst)
                    samples[i] = random.nextFloat() * 2.0f - 1.0f;
        }
        plugin.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
        {
            const auto* samples = block.getReadPointer(c);
            for (int i = 0; i < count; ++i)
            {
                if (const char* what = badSample(samples[i]); what != nullptr && failures == 0)
                {
                    std::printf("  FAIL %s: %s at sample %lld, channel %d\n", tailCase.name, what,
                                (long long)(position + i), c);
                    ++failures;
                }
                if (samples[i] != 0.0f && position + i >= 0)
                {
                    lastNonZero = std::max(lastNonZero, position + i);
                    if (position + i >= limit)
                        finalPeak = std::max(finalPeak, std::abs(samples[i]));
                }
            }
        }
    }
    plugin.releaseResources();

    if (lastNonZero < limit)
    {
        std::printf("  %-70s silent %7.3f s after the burst (limit %.1f s)\n", tailCase.name,
                    (double)(lastNonZero + 1 - burst) / tailCase.sampleRate, limitSeconds);
    }
    else
    {
        std::printf("  FAIL %s: no exact silence within %.1f s after the burst; the last %.1f s still "
                    "peak at %g\n",
                    tailCase.name, limitSeconds, holdSeconds, (double)finalPeak);
        ++failures;
    }
    return failures;
}

} // namespace

int runBurstTail(const Options& options)
{
    std::printf("burst tail at Decay minimum, Freeze off:\n");
    int failures = 0;
    for (const auto& tailCase : cases())
        failures += runCase(options, tailCase);
    std::fflush(stdout);
    return failures;
}

} // namespace torture
