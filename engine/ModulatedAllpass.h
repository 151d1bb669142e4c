#pragma once

#include <cstdint>

// Schroeder all-pass stage whose delay is swept by a sine LFO, updated every 8 samples and read with linear
// interpolation. The owner writes baseDelay, gain, depth, rate and interpolate directly, and clears the stage
// by zeroing ring and output.
struct ModulatedAllpass
{
    static constexpr int ringLength = 19200;
    static constexpr int maxChunk = 1024;
    // Room for a chunk's stretches (at most maxChunk / 8 + 1), rounded up so that they can be planned eight
    // at a time.
    static constexpr int planCapacity = maxChunk / 8 + 8;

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
    // The last angle whose sine an update took, and that sine: a stage whose phase stands still (rate 0)
    // reuses it instead of calling the sine again. Not part of the stage's state.
    float sineAngle;
    float sine;
    // What the updates of a stage standing still last gave, and what it followed from (phase, depth and base
    // delay, bit for bit): while these stay, the next chunk's updates give it again without the sine.
    // Not part of the stage's state either.
    float standingPhase;
    float standingDepth;
    int standingBase;
    int standingOffset;
    float standingWeight;
    float standingWeightOlder;
    // How many leading entries of the plan hold that modulation: a standing stage's next chunks need to write
    // only the ring slots of those.
    int standingFilled;

    // The modulation of the chunk under way, worked out ahead by planChunk, one entry per stretch of samples
    // between two updates: stretch 0 is samples [0, planFirst) of the chunk, stretch u > 0 is
    // [planFirst + 8 (u - 1), min(planFirst + 8 u, planCount)). Besides the modulation, each entry holds the
    // ring slots of the stretch's first sample (the newer read and the write) and whether the stretch can run
    // eight samples at once (8 samples long, every read before the first slot they write, nothing wraps):
    // planWide is 1 if so with interpolation, 2 if so without, else 0.
    int planOffset[planCapacity];
    int planOffsetOlder[planCapacity];
    float planWeight[planCapacity];
    float planWeightOlder[planCapacity];
    int planRead[planCapacity];
    int planWrite[planCapacity];
    int planWide[planCapacity];
    int planFirst;
    int planCount;
    int planCursor;

    ModulatedAllpass();

    void updateModulation();
    // Runs count (1..1024) samples through the stage into output[0..count-1].
    void process(const float* input, int count);
    // process in two steps: planChunk(count) runs the chunk's modulation updates ahead (they depend on the
    // settings only, never on the signal), then processRange over consecutive ranges covering 0..count-1
    // runs the signal: reads input[i], writes output[i]. Together they give exactly what process gives.
    void planChunk(int count);
    void processRange(const float* input, int begin, int end);
    // planChunk(count) for stages[0..n-1], with the same result; stages whose updates fall on the same
    // samples advance their phases side by side.
    static void planChunks(ModulatedAllpass* stages, int n, int count);
    // The same as stages[k].processRange(k == 0 ? input : stages[k - 1].output, begin, end) for k = 0..n-1
    // in turn: a chain of stages, each fed by the one before. Stages planned together run eight samples at a
    // time through the whole chain (every stage's output is still written).
    static void processChain(ModulatedAllpass* stages, int n, const float* input, int begin, int end);
};
