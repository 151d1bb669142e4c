#pragma once

// One windowed grain reading the shifter's ring at `step` positions per output sample. Positions count ring
// slots without reduction (the slot is the position modulo the ring length).
struct Grain
{
    int start;
    int length;
    float step;
    float position;
    bool active;
};

// Granular pitch shifter: six overlapping grains read the input memory at `ratio` times the input speed.
struct ShimmerShifter
{
    static constexpr int ringLength = 16000;
    static constexpr int grainCount = 6;

    float ring[ringLength];
    Grain grains[grainCount];
    float ratio;
    int writeCounter;

    ShimmerShifter(int sampleRate, float pitchRatio);

    // Clears ring and lays the grains out for the rate; leaves the grains' active flags alone.
    void prepare(int sampleRate);
    // Stores count (1..1024) input samples, then renders count samples into output.
    void process(const float* input, float* output, int count);
    // Adds the grain's contribution while it stays active; returns the number of samples rendered.
    int renderGrain(Grain& grain, int count, float* output);
    // Lowers writeCounter and the grain positions by multiples of the ring length, inaudibly.
    void rebasePositions();
};
