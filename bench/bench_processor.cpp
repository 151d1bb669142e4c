// Cost of the whole processor (both engines, routing, parameter hand-over) at 48000 Hz in 512-sample blocks
// on the "Basic Reverb" preset, as a real-time factor: seconds of audio processed per CPU second (counter
// "xRealTime"). Argument "mode": 0 the preset with Stereo off, 1 with Stereo on, 2 Stereo on with shimmer
// "+ U/D" and soft saturation (the heaviest setting).
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr int rate = 48000;
constexpr int blockSize = 512;

juce::File presetHome;

// A processor started from the shipped "Basic Reverb" file in a temporary application-data folder.
std::unique_ptr<TesselAudioProcessor> basicReverb(int mode)
{
    const auto presets = presetHome.getChildFile(".config/Tollbrook/Valdrith/Presets");
    presets.createDirectory();
    juce::File(VALDRITH_PRESETS_DIR)
        .getChildFile("Basic Reverb.xml")
        .copyFileTo(presets.getChildFile("Basic Reverb.xml"));
    auto processor = std::make_unique<TesselAudioProcessor>();
    auto set = [&](int index, float value)
    { processor->valueTreeState.getParameter(parameterIDs[index])->setValueNotifyingHost(value); };
    set(14, mode >= 1 ? 1.0f : 0.0f);
    if (mode == 2)
    {
        set(13, 1.0f); // Shimmer "+ U/D"
        set(15, 0.5f); // Saturate "Soft"
    }
    processor->prepareToPlay(rate, blockSize);
    return processor;
}

void processBlockBenchmark(benchmark::State& state)
{
    auto processor = basicReverb(static_cast<int>(state.range(0)));
    if (processor->getProgramName(0) != "Basic Reverb")
    {
        state.SkipWithError("Basic Reverb preset not found");
        return;
    }
    juce::AudioBuffer<float> input(2, blockSize), buffer(2, blockSize);
    juce::Random random(1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample(c, i, random.nextFloat() * 0.5f - 0.25f);
    juce::MidiBuffer midi;
    buffer.makeCopyOf(input, true);
    processor->processBlock(buffer, midi);
    const auto& engine = processor->engines[0];
    const bool configured = engine.stereo == (state.range(0) >= 1) &&
                            engine.shimmerMode == (state.range(0) == 2 ? 5 : engine.shimmerMode) &&
                            engine.saturateMode == (state.range(0) == 2 ? 1 : engine.saturateMode);
    if (!configured)
    {
        state.SkipWithError("the engines did not take the benchmark's settings");
        return;
    }
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        processor->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::DoNotOptimize(buffer.getReadPointer(1));
    }
    state.counters["xRealTime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(processBlockBenchmark)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2);

int main(int argc, char** argv)
{
    presetHome = juce::File::createTempFile("valdrith-bench");
    presetHome.getChildFile(".config").createDirectory();
    setenv("HOME", presetHome.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", presetHome.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    presetHome.deleteRecursively();
    return 0;
}
