// Cost of the reverb engine at 48000 Hz in 512-sample blocks, as a real-time factor: seconds of audio
// processed per CPU second (counter "xRealTime").
#include "engine/ReverbEngine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr int blockSize = 512;

std::vector<float> noise(std::size_t count, std::uint32_t seed)
{
    std::vector<float> values(count);
    for (float& v : values)
    {
        seed = seed * 1664525u + 1013904223u;
        v = 0.25f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return values;
}

// A typical configuration: everything mid-range, one block of noise to fill the network.
void configure(ReverbEngine& engine, bool stereo, int shimmerMode, int saturateMode)
{
    for (int index = 0; index < 17; ++index)
        engine.setEngineParameter(index, 0.5);
    engine.setEngineParameter(13, shimmerMode / 5.0);
    engine.setEngineParameter(15, saturateMode / 2.0);
    engine.setEngineParameter(14, stereo ? 1.0 : 0.0);
}

void reportRealTime(benchmark::State& state)
{
    state.counters["xRealTime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}

// One engine, Stereo off, shimmer off: the processor's mono/linked path.
void ProcessStereoSingleEngine(benchmark::State& state)
{
    const auto engine = std::make_unique<ReverbEngine>(rate, std::uint8_t{0});
    configure(*engine, false, 0, 0);
    const std::vector<float> left = noise(blockSize, 1), right = noise(blockSize, 2);
    std::vector<float> outLeft(blockSize), outRight(blockSize);
    for (auto _ : state)
    {
        engine->processStereo(left.data(), right.data(), outLeft.data(), outRight.data(), blockSize);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
    }
    reportRealTime(state);
}

// Two engines in stereo mode, shimmer "+ U/D" (mode 5) and soft saturation: the heaviest configuration.
void ProcessStereoTwoEnginesShimmerSaturate(benchmark::State& state)
{
    const auto left = std::make_unique<ReverbEngine>(rate, std::uint8_t{0});
    const auto right = std::make_unique<ReverbEngine>(rate, std::uint8_t{1});
    configure(*left, true, 5, 1);
    configure(*right, true, 5, 1);
    std::vector<float> bufferLeft = noise(blockSize, 3), bufferRight = noise(blockSize, 4);
    const std::vector<float> inLeft = bufferLeft, inRight = bufferRight;
    for (auto _ : state)
    {
        // In place on the channel buffers, right side first, as the processor does.
        bufferLeft = inLeft;
        bufferRight = inRight;
        right->processStereo(bufferLeft.data(), bufferRight.data(), bufferLeft.data(), bufferRight.data(),
                             blockSize);
        left->processStereo(bufferLeft.data(), bufferRight.data(), bufferLeft.data(), bufferRight.data(),
                            blockSize);
        benchmark::DoNotOptimize(bufferLeft.data());
        benchmark::DoNotOptimize(bufferRight.data());
    }
    reportRealTime(state);
}
} // namespace

BENCHMARK(ProcessStereoSingleEngine);
BENCHMARK(ProcessStereoTwoEnginesShimmerSaturate);
