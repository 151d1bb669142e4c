// Cost of the reverb engine at 48000 Hz as a real-time factor: seconds of audio processed per CPU second
// (counter "xRealTime"). Every benchmark runs with flush-to-zero and denormals-are-zero set, as the processor
// does on its audio thread (juce::ScopedNoDenormals), except the one that shows what a tail costs without.
#include "engine/ReverbEngine.h"

#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int rate = 48000;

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

// Sets or clears FTZ and DAZ for the benchmark's lifetime and restores the caller's mode afterwards.
class ScopedDenormalMode
{
public:
    explicit ScopedDenormalMode(bool flush) : saved(_mm_getcsr())
    {
        _mm_setcsr(flush ? (saved | 0x8040u) : (saved & ~0x8040u));
    }
    ~ScopedDenormalMode() { _mm_setcsr(saved); }
    ScopedDenormalMode(const ScopedDenormalMode&) = delete;
    ScopedDenormalMode& operator=(const ScopedDenormalMode&) = delete;

private:
    unsigned int saved;
};

// A typical configuration: everything mid-range (Decay 1.9 s).
void configure(ReverbEngine& engine, bool stereo, int shimmerMode, int saturateMode)
{
    for (int index = 0; index < 17; ++index)
        engine.setEngineParameter(index, 0.5);
    engine.setEngineParameter(13, shimmerMode / 5.0);
    engine.setEngineParameter(15, saturateMode / 2.0);
    engine.setEngineParameter(14, stereo ? 1.0 : 0.0);
}

void reportRealTime(benchmark::State& state, int blockSize)
{
    state.counters["xRealTime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}

// One engine, Stereo off, shimmer off: the processor's linked path. Argument: block size.
void SingleEngine(benchmark::State& state)
{
    const ScopedDenormalMode denormals(true);
    const int blockSize = static_cast<int>(state.range(0));
    const auto engine = std::make_unique<ReverbEngine>(rate, std::uint8_t{0});
    configure(*engine, false, 0, 0);
    const std::vector<float> left = noise(4096, 1), right = noise(4096, 2);
    std::vector<float> outLeft(4096), outRight(4096);
    for (auto _ : state)
    {
        engine->processStereo(left.data(), right.data(), outLeft.data(), outRight.data(), blockSize);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
    }
    reportRealTime(state, blockSize);
}

// Silent input after a tail: one second of noise fills the network, then only zeros go in for as long as the
// benchmark runs (minutes of audio), so nearly all of it is the fading and faded tail. Argument: 1 with
// flush-to-zero and denormals-are-zero (the processor's mode), 0 without (what a subnormal tail costs).
void SilentAfterTail(benchmark::State& state)
{
    const ScopedDenormalMode denormals(state.range(0) != 0);
    constexpr int blockSize = 512;
    const auto engine = std::make_unique<ReverbEngine>(rate, std::uint8_t{0});
    configure(*engine, false, 0, 0);
    const std::vector<float> left = noise(blockSize, 1), right = noise(blockSize, 2);
    const std::vector<float> silence(blockSize, 0.0f);
    std::vector<float> outLeft(blockSize), outRight(blockSize);
    for (int block = 0; block < rate / blockSize; ++block)
        engine->processStereo(left.data(), right.data(), outLeft.data(), outRight.data(), blockSize);
    for (auto _ : state)
    {
        engine->processStereo(silence.data(), silence.data(), outLeft.data(), outRight.data(), blockSize);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
    }
    reportRealTime(state, blockSize);
}

// Two engines in stereo mode, shimmer "+ U/D" (mode 5) and soft saturation: the heaviest configuration.
void TwoEnginesStereoShimmerSaturate(benchmark::State& state)
{
    const ScopedDenormalMode denormals(true);
    constexpr int blockSize = 512;
    const auto left = std::make_unique<ReverbEngine>(rate, std::uint8_t{0});
    const auto right = std::make_unique<ReverbEngine>(rate, std::uint8_t{1});
    configure(*left, true, 5, 1);
    configure(*right, true, 5, 1);
    std::vector<float> bufferLeft = noise(blockSize, 3), bufferRight = noise(blockSize, 4);
    const std::vector<float> inLeft = bufferLeft, inRight = bufferRight;
    for (auto _ : state)
    {
        // In place on the channel buffers, as the processor does.
        bufferLeft = inLeft;
        bufferRight = inRight;
        ReverbEngine::processStereoPair(*left, *right, bufferLeft.data(), bufferRight.data(),
                                        bufferLeft.data(), bufferRight.data(), blockSize);
        benchmark::DoNotOptimize(bufferLeft.data());
        benchmark::DoNotOptimize(bufferRight.data());
    }
    reportRealTime(state, blockSize);
}
} // namespace

BENCHMARK(SingleEngine)->ArgName("block")->Arg(512)->Arg(32);
BENCHMARK(SilentAfterTail)->ArgName("ftz")->Arg(1)->Arg(0)->MinTime(2.0);
BENCHMARK(TwoEnginesStereoShimmerSaturate);
