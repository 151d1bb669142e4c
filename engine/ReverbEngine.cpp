#include "engine/ReverbEngine.h"

#include "engine/BlockOps.h"
#include "engine/ParameterMapping.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace
{
// Samples per segment of the interleaved network pass (a multiple of the 8-sample modulation cadence).
constexpr int segmentLength = 32;

template <typename T, int N>
void zero(T (&values)[N])
{
    std::memset(values, 0, sizeof(values));
}

template <typename T, int N>
void fill(T (&target)[N], const T (&source)[N])
{
    std::memcpy(target, source, sizeof(target));
}

// A filter frequency must stay below half the sample rate (at or above it the coefficients are not numbers
// or the filter is unstable). Frequencies above 0.49 x rate are limited to it for the coefficients only; the
// stored frequency stays, so a later rate change sees the requested value again. No filter frequency comes
// near this limit at 44100 Hz or above, where the coefficients are exactly those of the requested frequency.
// At the other end, single-precision coefficients cannot hold a corner below about rate / 9600 (20 Hz at
// 192000 Hz): the poles round onto z = 1 and the filter stops decaying. Such corners, which only rates above
// 192000 Hz produce, are raised to rate / 9600.
void computeBelowNyquist(EngineFilter& filter, float rate)
{
    const float limit = 0.49f * rate;
    const float lowest = rate / 9600.0f;
    const float requested = filter.frequency;
    if (requested > limit)
        filter.frequency = limit;
    else if (requested < lowest)
        filter.frequency = lowest;
    filter.computeCoefficients();
    filter.frequency = requested;
}

// Keeps a delay's longest read (delay + depth + the interpolation neighbour) inside its ring, clear of the
// slot being written. Never binds up to 192000 Hz; above that it shortens the longest delays.
int fitRing(int delay, float depth, int ringLength)
{
    const int limit = ringLength - 2 - static_cast<int>(std::ceil(depth));
    return delay < limit ? delay : limit;
}

// dB to linear gain with -30 dB and below muted; single-precision power whose exponent v x 0.05 is formed in
// double from the mapped value and rounded to single, as every other step on the mapped value stays double.
float decibelsToGain(double decibels)
{
    if (decibels <= -30.0)
        return 0.0f;
    return std::pow(10.0f, static_cast<float>(decibels * 0.05));
}

constexpr float diffuserDelayTable[12] = {56.797f,  59.12f,  65.1785f, 67.324f, 69.7954f, 72.55f,
                                          75.6531f, 80.804f, 83.157f,  86.45f,  90.234f,  96.194f};
constexpr float loopDelayTable[4] = {70.312f, 78.5123f, 87.9312f, 92.1576f};
constexpr float delayTable[4] = {73.459f, 95.961f, 104.1248f, 117.934f};
constexpr float diffuserRateTable[12] = {0.65f, 0.85f, 0.95f, 1.15f, 1.45f, 0.0f,
                                         0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f};
constexpr float loopRateTable[4] = {0.62f, 0.74f, 0.82f, 0.86f};
constexpr float delayRateTable[4] = {0.47f, 0.53f, 0.59f, 0.61f};
} // namespace

ReverbEngine::ReverbEngine(int rate, std::uint8_t channel)
    : downShifter(rate, 0.5f), upShifter(rate, 2.0f),
      highCut(EngineFilter::lowPass, static_cast<float>(rate)),
      lowCut(EngineFilter::highPass, static_cast<float>(rate)),
      highs(EngineFilter::highShelf, static_cast<float>(rate)),
      lows(EngineFilter::lowShelf, static_cast<float>(rate))
{
    fill(diffuserDelayMs, diffuserDelayTable);
    fill(loopDelayMs, loopDelayTable);
    fill(delayMs, delayTable);
    fill(diffuserRateHz, diffuserRateTable);
    fill(loopRateHz, loopRateTable);
    fill(delayRateHz, delayRateTable);

    sampleRate = rate;
    channelIndex = channel;
    stereo = false;
    feedback = 0.0f;
    decay = 5.0f;
    wet = 0.0f;
    dry = 1.0f;
    earlySize = 0.1f;
    lateScale = 1.0f;
    lateSize = 0.1f;
    modulate = 0.2f;
    modRate = 0.5f;
    loopAllpassGain = 0.7f;
    stages = 4;

    highCut.frequency = 20000.0f;
    lowCut.frequency = 20.0f;
    lows.setGainDecibels(0.0f);
    lows.frequency = 150.0f;
    highs.setGainDecibels(0.0f);
    highs.frequency = 4000.0f;

    freezeSmooth = 0.0f;
    shimmerMode = 0;
    freeze = false;
    // Defined from the start; the owner's first push of the Saturate parameter replaces it.
    saturateMode = 0;

    recompute();
}

void ReverbEngine::setEngineParameter(int index, double normalised)
{
    const double v = toRealValue(normalised, index);
    switch (index)
    {
    case 0:
        dry = decibelsToGain(v);
        break;
    case 1:
        wet = decibelsToGain(v);
        break;
    case 2:
        decay = static_cast<float>(v);
        break;
    case 3:
        // Double precision from the double value, stored as float.
        loopAllpassGain = static_cast<float>((1.0 - v) * 0.47 + 0.5);
        break;
    case 4:
        earlySize = static_cast<float>(v);
        break;
    case 5:
        lateSize = static_cast<float>(v);
        lateScale = static_cast<float>(0.8 * v + 0.2);
        break;
    case 6:
        lowCut.frequency = static_cast<float>(v);
        break;
    case 7:
        highCut.frequency = static_cast<float>(v);
        break;
    case 8:
        modulate = static_cast<float>(v);
        break;
    case 9:
        modRate = static_cast<float>(v);
        break;
    case 10:
        lows.setGainDecibels(static_cast<float>(v));
        break;
    case 11:
        highs.setGainDecibels(static_cast<float>(v));
        break;
    case 12:
        stages = static_cast<std::int32_t>(v);
        break;
    case 13:
        shimmerMode = static_cast<std::int32_t>(v);
        break;
    case 14:
        // Every call clears, also when the flag keeps its value.
        stereo = (v == 1.0);
        clear();
        break;
    case 15:
        saturateMode = static_cast<std::int32_t>(v);
        break;
    case 16:
        freeze = (v > 0.5);
        break;
    default:
        break;
    }
    assert(stages >= 1 && stages <= 12);
    assert(shimmerMode >= 0 && shimmerMode <= 5);
    recompute();
}

void ReverbEngine::setSampleRate(int rate)
{
    sampleRate = rate;
    const float rateAsFloat = static_cast<float>(rate);
    highCut.setSampleRate(rateAsFloat);
    lowCut.setSampleRate(rateAsFloat);
    lows.setSampleRate(rateAsFloat);
    highs.setSampleRate(rateAsFloat);
    downShifter.prepare(rate);
    upShifter.prepare(rate);
    recompute();
}

void ReverbEngine::clear()
{
    zero(downShifter.ring);
    zero(upShifter.ring);
    for (ModulatedDelay& line : delays)
    {
        zero(line.ring);
        zero(line.output);
    }
    for (ModulatedAllpass& stage : loopAllpasses)
    {
        zero(stage.ring);
        zero(stage.output);
    }
    for (ModulatedAllpass& stage : diffusers)
    {
        zero(stage.ring);
        zero(stage.output);
    }
    highCut.reset();
    lowCut.reset();
    highs.reset();
    lows.reset();
}

void ReverbEngine::recompute()
{
    // The shifters need at least 12 Hz for grains of non-zero length.
    assert(sampleRate >= 12);
    const float rate = static_cast<float>(sampleRate);
    const double rateAsDouble = static_cast<double>(sampleRate);

    computeBelowNyquist(highCut, rate);
    computeBelowNyquist(lowCut, rate);
    computeBelowNyquist(lows, rate);
    computeBelowNyquist(highs, rate);

    // Loop pass time in single (0.15 x root formed in double, then rounded), divisions in single, the power
    // of ten in double.
    const float passSeconds = static_cast<float>(0.15 * static_cast<double>(std::sqrt(lateSize)));
    const float decibelsPerPass = -60.0f / (decay / passSeconds);
    feedback = static_cast<float>(std::pow(10.0, static_cast<double>(decibelsPerPass / 20.0f)));

    const float allpassDepth = modulate * 60.0f;
    for (int k = 0; k < 12; ++k)
    {
        ModulatedAllpass& stage = diffusers[k];
        stage.gain = 0.73f;
        stage.interpolate = true;
        const int delay = static_cast<int>(static_cast<double>(diffuserDelayMs[k]) * 0.001 *
                                           static_cast<double>(earlySize) * rateAsDouble);
        stage.baseDelay = fitRing(delay, allpassDepth, ModulatedAllpass::ringLength);
        stage.rate = diffuserRateHz[k] / rate * modRate;
        stage.depth = allpassDepth;
        assert(stage.depth >= 0.0f && stage.rate >= 0.0f);
        assert(stage.baseDelay >= 1 &&
               static_cast<float>(stage.baseDelay) + stage.depth < ModulatedAllpass::ringLength);
    }

    // Only the first four loop all-passes are configured; 4..7 stay plain 100-sample delays.
    for (int j = 0; j < 4; ++j)
    {
        ModulatedAllpass& stage = loopAllpasses[j];
        stage.gain = loopAllpassGain;
        stage.interpolate = true;
        const int delay = static_cast<int>(static_cast<double>(loopDelayMs[j]) * 0.001 *
                                           static_cast<double>(lateScale) * rateAsDouble);
        stage.baseDelay = fitRing(delay, allpassDepth, ModulatedAllpass::ringLength);
        stage.rate = loopRateHz[j] / rate * modRate;
        stage.depth = allpassDepth;
        assert(stage.depth >= 0.0f && stage.rate >= 0.0f);
        assert(stage.baseDelay >= 1 &&
               static_cast<float>(stage.baseDelay) + stage.depth < ModulatedAllpass::ringLength);
    }

    for (int j = 0; j < 4; ++j)
    {
        ModulatedDelay& line = delays[j];
        const float depth = modulate * (j == 0 ? 200.0f : 25.0f);
        const int length = static_cast<int>(static_cast<double>(delayMs[j]) * 0.001 *
                                            static_cast<double>(lateSize) * rateAsDouble);
        line.baseLength = fitRing(length, depth, ModulatedDelay::ringLength);
        line.rate = static_cast<double>(delayRateHz[j] / rate * modRate);
        line.depth = static_cast<double>(depth);
        assert(line.depth >= 0.0 && line.rate >= 0.0);
        assert(line.baseLength >= 1 && line.baseLength + line.depth < ModulatedDelay::ringLength);
    }
}

void ReverbEngine::processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                 int count)
{
    const bool renderLeft = !(channelIndex != 0 && stereo);
    const bool renderRight = !(channelIndex == 0 && stereo);

    float chunkLeft[maxChunk];
    float chunkRight[maxChunk];
    while (count > 0)
    {
        const int m = count < maxChunk ? count : maxChunk;
        processChunk(inLeft, inRight, chunkLeft, chunkRight, m);
        if (renderLeft)
        {
            std::memcpy(outLeft, chunkLeft, static_cast<std::size_t>(m) * sizeof(float));
            inLeft += m;
            outLeft += m;
        }
        if (renderRight)
        {
            std::memcpy(outRight, chunkRight, static_cast<std::size_t>(m) * sizeof(float));
            inRight += m;
            outRight += m;
        }
        count -= m;
    }
}

void ReverbEngine::processChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                int count)
{
    assert(count >= 1 && count <= maxChunk);
    assert(stages >= 1 && stages <= 12);
    const int m = count;
    const std::size_t bytes = static_cast<std::size_t>(m) * sizeof(float);

    freezeSmooth = static_cast<float>(0.05 * (freeze ? 1.0 : 0.0) + 0.95 * static_cast<double>(freezeSmooth));
    const float loopGain = (1.0f - freezeSmooth) * feedback + freezeSmooth;

    const bool up = shimmerMode == 1 || shimmerMode == 3 || shimmerMode == 5;
    const bool down = shimmerMode == 2 || shimmerMode == 4 || shimmerMode == 5;
    const bool keep = shimmerMode == 0 || shimmerMode == 3 || shimmerMode == 4 || shimmerMode == 5;
    const int voices = (up ? 1 : 0) + (down ? 1 : 0) + (keep ? 1 : 0);
    const float norm = static_cast<float>(1.0 / static_cast<double>(std::sqrt(static_cast<float>(voices))));

    // Work blocks. Every step below reads only the first m samples of a block, all written earlier in this
    // chunk, so nothing needs clearing beyond that.
    float mix[maxChunk];
    float diffused[maxChunk];
    float upBlock[maxChunk];
    float downBlock[maxChunk];

    const bool readLeft = !stereo || channelIndex == 0;
    const bool readRight = !stereo || channelIndex != 0;
    const float inputGain = stereo ? 1.0f : 0.5f;
    std::memset(mix, 0, bytes);
    if (readLeft)
        addScaledBlock(mix, inLeft, inputGain, m);
    if (readRight)
        addScaledBlock(mix, inRight, inputGain, m);

    // The network runs segment by segment: every stage takes the segment once the stage before it has
    // produced it. Each stage still sees its samples in order, so the result is that of running each stage
    // over the whole chunk in turn; interleaving lets the processor overlap the filters' recursions with the
    // independent all-pass work. Segments start on the stages' 8-sample modulation cadence.
    const int lead = (8 - static_cast<int>(diffusers[0].sampleCounter & 7u)) & 7;

    // The modulation updates depend on the settings alone: run them for the whole chunk first, away from the
    // signal path, where they neither wait for the signal nor hold it up.
    ModulatedAllpass::planChunks(diffusers, 12, m);
    ModulatedAllpass::planChunks(loopAllpasses, 8, m);
    ModulatedDelay::planChunks(delays, 4, m);
    const auto forEachSegment = [m, lead](auto&& body)
    {
        int begin = 0;
        int end = lead < m ? lead : m;
        if (end > 0)
            body(0, end);
        for (begin = end; begin < m; begin = end)
        {
            end = begin + segmentLength < m ? begin + segmentLength : m;
            body(begin, end);
        }
    };

    forEachSegment(
        [&](int begin, int end)
        {
            processFilterPair(highCut, lowCut, mix + begin, end - begin);
            diffusers[0].processRange(mix, begin, end);
            for (int k = 1; k < 12; ++k)
                diffusers[k].processRange(diffusers[k - 1].output, begin, end);
        });
    std::memcpy(diffused, diffusers[stages - 1].output, bytes);

    if (up)
        upShifter.process(diffused, upBlock, m);
    if (down)
        downShifter.process(diffused, downBlock, m);
    if (!keep)
        std::memset(diffused, 0, bytes);
    if (up)
        addScaledBlock(diffused, upBlock, 1.0f, m);
    if (down)
        addScaledBlock(diffused, downBlock, 1.0f, m);
    scaleBlock(diffused, norm, m);

    // Branch 0 reads line 3's output of the previous chunk for a segment before branch 3 overwrites that
    // segment; branches 1 to 3 read their predecessor's output for the same segment, just produced.
    forEachSegment(
        [&](int begin, int end)
        {
            for (int i = 0; i < 4; ++i)
            {
                const float* feedbackSource = delays[(i + 3) % 4].output;
                for (int k = begin; k < end; ++k)
                    mix[k] = loopGain * feedbackSource[k] + diffused[k];
                if (i == 0)
                {
                    if (saturateMode == 1)
                        saturateBlock(mix + begin, end - begin);
                    else if (saturateMode == 2)
                        hardClipBlock(mix + begin, end - begin);
                    processFilterPair(lows, highs, mix + begin, end - begin);
                }
                loopAllpasses[2 * i].processRange(mix, begin, end);
                loopAllpasses[2 * i + 1].processRange(loopAllpasses[2 * i].output, begin, end);
                delays[i].processRange(loopAllpasses[2 * i + 1].output, begin, end);
            }
        });

    const auto writeSide = [&](float* out, const float* in, const float* first, const float* second)
    {
        std::memset(out, 0, bytes);
        addScaledBlock(out, first, wet, m);
        addScaledBlock(out, second, wet, m);
        scaleBlock(out, 0.5f, m);
        addScaledBlock(out, in, dry, m);
    };
    if (readLeft)
        writeSide(outLeft, inLeft, delays[0].output, delays[2].output);
    if (readRight)
        writeSide(outRight, inRight, delays[1].output, delays[3].output);

    highCut.settleHistory();
    lowCut.settleHistory();
    lows.settleHistory();
    highs.settleHistory();
}
