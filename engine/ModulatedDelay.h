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

    // The modulation of the chunk under way, worked out ahead by planChunk, one entry per stretch of samples
    // between two updates: stretch 0 is samples [0, planFirst) of the chunk, stretch u > 0 is
    // [planFirst + 8 (u - 1), min(planFirst + 8 u, planCount)). Each entry holds the read and write slots of
    // the stretch's first sample and whether the stretch can run eight samples at once (8 samples long, no
    // read meets a slot the eight write, nothing wraps).
    static constexpr int planCapacity = maxChunk / 8 + 8;
    int planRead[planCapacity];
    int planReadOlder[planCapacity];
    int planWrite[planCapacity];
    int planWide[planCapacity];
    double planWeight[planCapacity];
    double planWeightOlder[planCapacity];
    int planFirst;
    int planCount;
    int planCursor;

    ModulatedDelay();

    void updateModulation();
    // Runs count (1..1024) samples through the line into output[0..count-1].
    void process(const float* input, int count);
    // process in two steps: planChunk(count) runs the chunk's modulation updates ahead (they depend on the
    // settings and positions only, never on the signal), then processRange over consecutive ranges covering
    // 0..count-1 runs the signal: reads input[i], writes output[i]. Together they give exactly what process
    // gives.
    void planChunk(int count);
    void processRange(const float* input, int begin, int end);
    // planChunk(count) for lines[0..n-1], with the same result; lines whose updates fall on the same samples
    // advance their phases side by side.
    static void planChunks(ModulatedDelay* lines, int n, int count);
};
