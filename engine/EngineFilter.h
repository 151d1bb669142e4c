#pragma once

// Rational approximation of tan(pi * x / 2), valid for x below 1; used to pre-warp the bilinear transform.
float fastTan(float x);

// One-pole or second-order recursive filter (direct form I) over blocks of samples. Plain record: the owner
// writes `frequency` directly and calls computeCoefficients to make a change audible.
struct EngineFilter
{
    enum Type
    {
        onePoleLowPass = 0,
        onePoleHighPass = 1,
        lowPass = 2,
        highPass = 3,
        bandPass = 4,
        notch = 5,
        peak = 6,
        lowShelf = 7,
        highShelf = 8
    };

    float inverseSampleRate;
    float gainDecibels;
    float q;
    float a1, a2;
    float b0, b1, b2;
    float x1, x2;
    float y1, y2;
    int type;
    float frequency;

    EngineFilter(int filterType, float sampleRate);
    ~EngineFilter() = default;

    void setSampleRate(float sampleRate);
    // Limits to -60..60 dB; takes effect at the next computeCoefficients.
    void setGainDecibels(float decibels);
    void computeCoefficients();
    // input and output may be the same buffer.
    void process(const float* input, float* output, int count);
    // Clears the history only; settings and coefficients stay.
    void reset();
    // Clears a history that has sunk below -600 dB. With denormals flushed, the rounding of a second-order
    // recursion can hold a tiny limit cycle near the smallest normal number forever; the engine calls this
    // once per chunk so that a tail ends in exact silence.
    void settleHistory();
};

// Runs `first` and then `second` over block in place, as first.process followed by second.process would, but
// sample by sample in one pass: the two recursions are independent of each other within a sample, so the
// processor overlaps their latencies instead of waiting for one after the other.
void processFilterPair(EngineFilter& first, EngineFilter& second, float* block, int count);

// One cascade of two filters (first, then second) to run in place over `count` samples of `block`.
struct FilterCascade
{
    EngineFilter* first;
    EngineFilter* second;
    float* block;
    int count;
};

// Runs n (1..4) independent cascades, each exactly as processFilterPair would, side by side in the lanes of
// one vector: their recursions then share one chain of latencies instead of following one another. The
// cascades' filters and block ranges must not overlap.
void processFilterCascades(const FilterCascade* cascades, int n);
