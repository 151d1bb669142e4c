#pragma once

#include "engine/EngineFilter.h"
#include "engine/ModulatedAllpass.h"
#include "engine/ModulatedDelay.h"
#include "engine/ShimmerShifter.h"

#include <cstdint>

// One complete copy of the reverb network: input filters, a chain of twelve modulated all-passes, the
// shimmer voices and a four-branch feedback loop. All sample memory is inline (about 2 MB), so an engine must
// never live on a thread's stack. Parameter, sample-rate and clear calls must not overlap processStereo.
struct ReverbEngine
{
    static constexpr int maxChunk = 1024;

    ShimmerShifter downShifter;
    ShimmerShifter upShifter;
    ModulatedDelay delays[4];
    ModulatedAllpass loopAllpasses[8];
    ModulatedAllpass diffusers[12];
    EngineFilter highCut;
    EngineFilter lowCut;
    EngineFilter highs;
    EngineFilter lows;
    float diffuserDelayMs[12];
    float loopDelayMs[4];
    float delayMs[4];
    float diffuserRateHz[12];
    float loopRateHz[4];
    float delayRateHz[4];
    std::int32_t sampleRate;
    std::uint8_t channelIndex;
    bool stereo;
    float feedback;
    float decay;
    float wet;
    float dry;
    float earlySize;
    float lateScale;
    float lateSize;
    float modulate;
    float modRate;
    float loopAllpassGain;
    std::int32_t stages;
    bool freeze;
    float freezeSmooth;
    std::int32_t shimmerMode;
    std::int32_t saturateMode;

    ReverbEngine(int rate, std::uint8_t channel);
    ~ReverbEngine() = default;

    ReverbEngine(const ReverbEngine&) = delete;
    ReverbEngine& operator=(const ReverbEngine&) = delete;

    // Applies parameter `index` (0..16) from its normalised value, then recomputes.
    void setEngineParameter(int index, double normalised);
    // Re-prepares filters and shifters for a new rate (loop memory stays), then recomputes.
    void setSampleRate(int rate);
    // Silences all sample memory; positions, phases, grains and parameters stay.
    void clear();
    // Derives every stage's settings from the parameters.
    void recompute();

    // Processes count samples in chunks of at most maxChunk. Pointers of a side this engine does not render
    // are neither read nor written; an output may be the input block of the same side.
    void processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count);
    // The network for one chunk of 1..maxChunk samples.
    void processChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count);

    // Stereo mode: the same as right.processStereo(-, inRight, -, outRight, count) followed by
    // left.processStereo(inLeft, -, outLeft, -, count), with the two engines' chunks run side by side. Both
    // engines must be in stereo mode, `left` with channel 0 and `right` with channel 1. As with the calls one
    // after the other, inRight may be the block outLeft (a mono input), but outRight must not be inLeft.
    static void processStereoPair(ReverbEngine& left, ReverbEngine& right, const float* inLeft,
                                  const float* inRight, float* outLeft, float* outRight, int count);
};
