#pragma once

#include <cstdint>

// Schroeder all-pass stage whose delay is swept by a sine LFO, updated every 8 samples and read with linear
// interpolation. The owner writes baseDelay, gain, depth, rate and interpolate directly, and clears the stage
// by zeroing ring and output.
struct ModulatedAllpass
{
    static constexpr int ringLength = 19200;
    static constexpr int maxChunk = 1024;

    float ring[ringLength];
    float output[maxChunk];
    int writeIndex;
    std::uint32_t sampleCounter;
    float phase;
    int readOffset;
    int readOffsetOlder;
    float weight;
    float weightOlder;
    int baseDelay;
    float gain;
    float depth;
    float rate;
    bool interpolate;

    ModulatedAllpass();

    void updateModulation();
    // Runs count (1..1024) samples through the stage into output[0..count-1].
    void process(const float* input, int count);
};
