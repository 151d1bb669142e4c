// Cost of the whole processor (both engines, routing, parameter hand-over) at 48000 Hz in 512-sample blocks
// on the "Basic Reverb" preset, as a real-time factor: seconds of audio processed per CPU second (counter
// "xRealTime").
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
std::unique_ptr<TesselAudioProcessor> basicReverb(bool stereo)
{
    const auto presets = presetHome.getChildFile(".config/Tollbrook/Valdrith/Presets");
    presets.createDirectory();
    juce::File(VALDRITH_PRESETS_DIR)
        .getChildFile("Basic Reverb.xml")
        .copyFileTo(presets.getChildFile("Basic Reverb.xml"));
    auto processor = std::make_unique<TesselAudioProcessor>();
    processor->valueTreeState.getParameter(parameterIDs[14])->setValueNotifyingHost(stereo ? 1.0f : 0.0f);
    processor->prepareToPlay(rate, blockSize);
    return processor;
}

void processBlockBenchmark(benchmark::State& state)
{
    auto processor = basicReverb(state.range(0) != 0);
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

BENCHMARK(processBlockBenchmark)->ArgName("stereo")->Arg(0)->Arg(1);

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
