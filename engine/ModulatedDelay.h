#pragma once

#include <cstdint>

// Delay line whose read position is swept by a sine LFO, updated every 8 samples and read with linear
// interpolation. The owner writes baseLength, depth and rate directly, and clears the line by zeroing ring
// and output.
struct ModulatedDelay
{
    static constexpr int ringLength = 24000;
    static constexpr int maxChunk = 1024;

    float ring[ringLength];
    float output[maxChunk];
    int writeIndex;
    int readIndex;
    int readIndexOlder;
    std::uint64_t sampleCounter;
    double phase;
    double weight;
    double weightOlder;
    int baseLength;
    double depth;
    double rate;
    // The last angle whose sine an update took, and that sine: a line whose phase stands still (rate 0)
    // reuses it instead of calling the sine again. Not part of the line's state.
    float sineAngle;
    float sine;

    ModulatedDelay();

    void updateModulation();
    // Runs count (1..1024) samples through the line into output[0..count-1].
    void process(const float* input, int count);
    // The same for samples begin..end-1 of a chunk: reads input[i], writes output[i]. Consecutive ranges of a
    // chunk give exactly what one process call over the whole chunk gives.
    void processRange(const float* input, int begin, int end);
};
