#include "engine/ReverbEngine.h"

#include "engine/BlockOps.h"
#include "engine/ParameterMapping.h"
#include "engine/VectorKernels.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace
{
// Without a shifter, the front of the network (input filters, diffusers, the loop's input and its shelving
// filters) runs in steps of stepLength samples: the input filters of one step and the shelving filters of the
// step before run side by side, so only one step's worth of each recursion runs alone. Everything else runs
// in segments of segmentLength, long enough that the stages' per-call work is small beside their per-sample
// work. Both are multiples of the 8-sample modulation cadence.
constexpr int stepLength = 64;
constexpr int segmentLength = 256;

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

namespace
{
// The engine's own sample loops, each built for the baseline and for AVX2 like the stages' kernels. The
// target block never overlaps a source block.
VALDRITH_KERNEL void mixInputsLoop(float* __restrict mix, const float* first, const float* second, float gain,
                                   int m)
{
    // As zeroing the block and adding each read input scaled: the first addition is to +0.
    if (second == nullptr)
        for (int k = 0; k < m; ++k)
            mix[k] = gain * first[k] + 0.0f;
    else
        for (int k = 0; k < m; ++k)
            mix[k] = gain * second[k] + (gain * first[k] + 0.0f);
}

VALDRITH_KERNEL void loopInputLoop(float* __restrict mix, const float* feedback, const float* diffused,
                                   float gain, int begin, int end)
{
    for (int k = begin; k < end; ++k)
        mix[k] = gain * feedback[k] + diffused[k];
}

VALDRITH_KERNEL void formSideLoop(float* __restrict out, const float* in, const float* first,
                                  const float* second, float wet, float dry, int m)
{
    for (int k = 0; k < m; ++k)
    {
        const float sum = wet * second[k] + (wet * first[k] + 0.0f);
        out[k] = dry * in[k] + 0.5f * sum;
    }
}

void mixInputsBaseline(float* mix, const float* first, const float* second, float gain, int m)
{
    mixInputsLoop(mix, first, second, gain, m);
}

VALDRITH_AVX2 void mixInputsAvx2(float* mix, const float* first, const float* second, float gain, int m)
{
    mixInputsLoop(mix, first, second, gain, m);
}

void loopInputBaseline(float* mix, const float* feedback, const float* diffused, float gain, int begin,
                       int end)
{
    loopInputLoop(mix, feedback, diffused, gain, begin, end);
}

VALDRITH_AVX2 void loopInputAvx2(float* mix, const float* feedback, const float* diffused, float gain,
                                 int begin, int end)
{
    loopInputLoop(mix, feedback, diffused, gain, begin, end);
}

void formSideBaseline(float* out, const float* in, const float* first, const float* second, float wet,
                      float dry, int m)
{
    formSideLoop(out, in, first, second, wet, dry, m);
}

VALDRITH_AVX2 void formSideAvx2(float* out, const float* in, const float* first, const float* second,
                                float wet, float dry, int m)
{
    formSideLoop(out, in, first, second, wet, dry, m);
}

// mix[k] = c x the feedback line's output + the diffused signal, for one branch and segment.
void mixLoopInput(float* mix, const float* feedback, const float* diffused, float gain, int begin, int end)
{
    if (engineUsesAvx2())
        loopInputAvx2(mix, feedback, diffused, gain, begin, end);
    else
        loopInputBaseline(mix, feedback, diffused, gain, begin, end);
}

// The state of one engine's chunk under way: the chunk's settings and its work blocks. It lives on the
// caller's stack (16 KB), like the work blocks it holds.
struct ChunkWork
{
    ReverbEngine* engine;
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
    int m;
    bool up;
    bool down;
    bool keep;
    // No shifter runs: the front of the network then runs step by step, each step's shelving filters beside
    // the next step's input filters.
    bool onePass;
    bool readLeft;
    bool readRight;
    float norm;
    float loopGain;
    int lead;
    float mix[ReverbEngine::maxChunk];
    float diffused[ReverbEngine::maxChunk];
    float upBlock[ReverbEngine::maxChunk];
    float downBlock[ReverbEngine::maxChunk];
};

// A chunk cut into ranges: a first one up to the stages' next 8-sample modulation update, then ranges of
// `length` samples (a multiple of 8); range s runs from bounds[s] to bounds[s + 1].
struct Segments
{
    int bounds[ReverbEngine::maxChunk / stepLength + 3];
    int count;

    Segments(int lead, int m, int length) : bounds(), count(0)
    {
        int end = lead < m ? lead : m;
        bounds[0] = 0;
        if (end > 0)
            bounds[++count] = end;
        while (end < m)
        {
            end = end + length < m ? end + length : m;
            bounds[++count] = end;
        }
    }
    int begin(int s) const { return bounds[s]; }
    int end(int s) const { return bounds[s + 1]; }
};

void beginChunk(ChunkWork& w, ReverbEngine& e, const float* inLeft, const float* inRight, float* outLeft,
                float* outRight, int m)
{
    assert(m >= 1 && m <= ReverbEngine::maxChunk);
    assert(e.stages >= 1 && e.stages <= 12);
    w.engine = &e;
    w.inLeft = inLeft;
    w.inRight = inRight;
    w.outLeft = outLeft;
    w.outRight = outRight;
    w.m = m;

    e.freezeSmooth =
        static_cast<float>(0.05 * (e.freeze ? 1.0 : 0.0) + 0.95 * static_cast<double>(e.freezeSmooth));
    w.loopGain = (1.0f - e.freezeSmooth) * e.feedback + e.freezeSmooth;

    const int mode = e.shimmerMode;
    w.up = mode == 1 || mode == 3 || mode == 5;
    w.down = mode == 2 || mode == 4 || mode == 5;
    w.keep = mode == 0 || mode == 3 || mode == 4 || mode == 5;
    const int voices = (w.up ? 1 : 0) + (w.down ? 1 : 0) + (w.keep ? 1 : 0);
    w.norm = static_cast<float>(1.0 / static_cast<double>(std::sqrt(static_cast<float>(voices))));
    // The diffused signal alone, scaled by 1: the diffusers' output is the loop's input as it stands.
    w.onePass = !w.up && !w.down;

    // Every step below reads only the first m samples of a work block, all written earlier in this chunk, so
    // nothing needs clearing beyond that.
    w.readLeft = !e.stereo || e.channelIndex == 0;
    w.readRight = !e.stereo || e.channelIndex != 0;
    const float inputGain = e.stereo ? 1.0f : 0.5f;
    const float* const first = w.readLeft ? inLeft : inRight;
    const float* const second = w.readLeft && w.readRight ? inRight : nullptr;
    if (engineUsesAvx2())
        mixInputsAvx2(w.mix, first, second, inputGain, m);
    else
        mixInputsBaseline(w.mix, first, second, inputGain, m);

    // Segments start on the stages' 8-sample modulation cadence.
    w.lead = (8 - static_cast<int>(e.diffusers[0].sampleCounter & 7u)) & 7;
}

// The modulation updates depend on the settings alone: they run for the whole chunk ahead of the stages,
// right after the first input filtering, whose chain of latencies they can fill.
void planChunk(ChunkWork& w)
{
    ReverbEngine& e = *w.engine;
    ModulatedAllpass::planChunks(e.diffusers, 12, w.m);
    ModulatedAllpass::planChunks(e.loopAllpasses, 8, w.m);
    ModulatedDelay::planChunks(e.delays, 4, w.m);
}

FilterCascade inputFilters(ChunkWork& w, int begin, int end)
{
    return {&w.engine->highCut, &w.engine->lowCut, w.mix + begin, end - begin};
}

FilterCascade loopFilters(ChunkWork& w, int begin, int end)
{
    return {&w.engine->lows, &w.engine->highs, w.mix + begin, end - begin};
}

void diffuseSegment(ChunkWork& w, int begin, int end)
{
    ModulatedAllpass::processChain(w.engine->diffusers, 12, w.mix, begin, end);
}

const float* diffusedSignal(const ChunkWork& w)
{
    return w.onePass ? w.engine->diffusers[w.engine->stages - 1].output : w.diffused;
}

// The shimmer voices over the whole chunk: a shifter's grains restart by the chunk.
void shimmerChunk(ChunkWork& w)
{
    ReverbEngine& e = *w.engine;
    const int m = w.m;
    const std::size_t bytes = static_cast<std::size_t>(m) * sizeof(float);
    std::memcpy(w.diffused, e.diffusers[e.stages - 1].output, bytes);
    if (w.up)
        e.upShifter.process(w.diffused, w.upBlock, m);
    if (w.down)
        e.downShifter.process(w.diffused, w.downBlock, m);
    if (!w.keep)
        std::memset(w.diffused, 0, bytes);
    if (w.up)
        addScaledBlock(w.diffused, w.upBlock, 1.0f, m);
    if (w.down)
        addScaledBlock(w.diffused, w.downBlock, 1.0f, m);
    scaleBlock(w.diffused, w.norm, m);
}

// Branch 0's input for a segment, saturated, before its shelving filters. It reads line 3's output of the
// previous chunk for the segment before branch 3 overwrites that segment.
void loopInputSegment(ChunkWork& w, int begin, int end)
{
    const ReverbEngine& e = *w.engine;
    const float* const diffused = diffusedSignal(w);
    mixLoopInput(w.mix, e.delays[3].output, diffused, w.loopGain, begin, end);
    if (e.saturateMode == 1)
        saturateBlock(w.mix + begin, end - begin);
    else if (e.saturateMode == 2)
        hardClipBlock(w.mix + begin, end - begin);
}

// The rest of the loop for a segment whose branch 0 input is filtered; branches 1 to 3 read their
// predecessor's output for the same segment, just produced.
void loopSegment(ChunkWork& w, int begin, int end)
{
    ReverbEngine& e = *w.engine;
    const float* const diffused = diffusedSignal(w);
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            mixLoopInput(w.mix, e.delays[i - 1].output, diffused, w.loopGain, begin, end);
        ModulatedAllpass::processChain(e.loopAllpasses + 2 * i, 2, w.mix, begin, end);
        e.delays[i].processRange(e.loopAllpasses[2 * i + 1].output, begin, end);
    }
}

// The rendered sides: (wet x first line + wet x second line) x 0.5 + dry x input, each step rounded as the
// block operations round it (starting from a zeroed block). Both sides are formed in work blocks that are
// free by now and copied out last, so an output may be any input block.
void finishChunk(ChunkWork& w)
{
    ReverbEngine& e = *w.engine;
    const int m = w.m;
    const float wet = e.wet;
    const float dry = e.dry;
    const bool avx2 = engineUsesAvx2();
    const auto formSide =
        [m, wet, dry, avx2](float* out, const float* in, const float* first, const float* second)
    {
        if (avx2)
            formSideAvx2(out, in, first, second, wet, dry, m);
        else
            formSideBaseline(out, in, first, second, wet, dry, m);
    };
    if (w.readLeft)
        formSide(w.upBlock, w.inLeft, e.delays[0].output, e.delays[2].output);
    if (w.readRight)
        formSide(w.downBlock, w.inRight, e.delays[1].output, e.delays[3].output);
    const std::size_t bytes = static_cast<std::size_t>(m) * sizeof(float);
    if (w.readLeft)
        std::memcpy(w.outLeft, w.upBlock, bytes);
    if (w.readRight)
        std::memcpy(w.outRight, w.downBlock, bytes);

    e.highCut.settleHistory();
    e.lowCut.settleHistory();
    e.lows.settleHistory();
    e.highs.settleHistory();
}

// The network for the begun chunks of n (1 or 2) engines with the same length, segments and pass structure.
// Each engine's steps run in the order of its own network; the engines' steps alternate, and their filter
// recursions run side by side. The engines share nothing, so the result is that of running them one by one.
void runChunks(ChunkWork* const* works, int n)
{
    assert(n >= 1 && n <= 2); // two cascades per engine fill the four filter lanes
    const Segments steps(works[0]->lead, works[0]->m, stepLength);
    const Segments segments(works[0]->lead, works[0]->m, segmentLength);
    const int lastStep = steps.count - 1;
    FilterCascade cascades[4];
    int lanes = 0;
    const auto flush = [&cascades, &lanes]()
    {
        processFilterCascades(cascades, lanes);
        lanes = 0;
    };

    if (works[0]->onePass)
    {
        for (int w = 0; w < n; ++w)
            cascades[lanes++] = inputFilters(*works[w], steps.begin(0), steps.end(0));
        flush();
        for (int w = 0; w < n; ++w)
            planChunk(*works[w]);
        for (int t = 0; t <= lastStep; ++t)
        {
            for (int w = 0; w < n; ++w)
            {
                diffuseSegment(*works[w], steps.begin(t), steps.end(t));
                loopInputSegment(*works[w], steps.begin(t), steps.end(t));
            }
            for (int w = 0; w < n; ++w)
            {
                cascades[lanes++] = loopFilters(*works[w], steps.begin(t), steps.end(t));
                if (t < lastStep)
                    cascades[lanes++] = inputFilters(*works[w], steps.begin(t + 1), steps.end(t + 1));
            }
            flush();
        }
    }
    else
    {
        const int last = segments.count - 1;
        for (int s = 0; s <= last; ++s)
        {
            for (int w = 0; w < n; ++w)
                cascades[lanes++] = inputFilters(*works[w], segments.begin(s), segments.end(s));
            flush();
            if (s == 0)
                for (int w = 0; w < n; ++w)
                    planChunk(*works[w]);
            for (int w = 0; w < n; ++w)
                diffuseSegment(*works[w], segments.begin(s), segments.end(s));
        }
        for (int w = 0; w < n; ++w)
            shimmerChunk(*works[w]);
        for (int s = 0; s <= last; ++s)
        {
            for (int w = 0; w < n; ++w)
            {
                loopInputSegment(*works[w], segments.begin(s), segments.end(s));
                cascades[lanes++] = loopFilters(*works[w], segments.begin(s), segments.end(s));
            }
            flush();
        }
    }
    // Branch 0's input is ready for the whole chunk (it has read line 3's output of the previous chunk), so
    // the branches can run.
    for (int s = 0; s < segments.count; ++s)
        for (int w = 0; w < n; ++w)
            loopSegment(*works[w], segments.begin(s), segments.end(s));
    for (int w = 0; w < n; ++w)
        finishChunk(*works[w]);
}
} // namespace

void ReverbEngine::processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                 int count)
{
    const bool renderLeft = !(channelIndex != 0 && stereo);
    const bool renderRight = !(channelIndex == 0 && stereo);
    while (count > 0)
    {
        const int m = count < maxChunk ? count : maxChunk;
        processChunk(inLeft, inRight, outLeft, outRight, m);
        if (renderLeft)
        {
            inLeft += m;
            outLeft += m;
        }
        if (renderRight)
        {
            inRight += m;
            outRight += m;
        }
        count -= m;
    }
}

void ReverbEngine::processChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                int count)
{
    ChunkWork work;
    beginChunk(work, *this, inLeft, inRight, outLeft, outRight, count);
    ChunkWork* const works[1] = {&work};
    runChunks(works, 1);
}

void ReverbEngine::processStereoPair(ReverbEngine& left, ReverbEngine& right, const float* inLeft,
                                     const float* inRight, float* outLeft, float* outRight, int count)
{
    assert(left.stereo && right.stereo && left.channelIndex == 0 && right.channelIndex != 0);
    // The shifters draw from the C library's shared random sequence as their grains restart: with more than
    // one chunk, side-by-side chunks would change the order of the draws between the engines.
    const bool drawsRandom = left.shimmerMode != 0 || right.shimmerMode != 0;
    if (drawsRandom && count > maxChunk)
    {
        right.processStereo(nullptr, inRight, nullptr, outRight, count);
        left.processStereo(inLeft, nullptr, outLeft, nullptr, count);
        return;
    }
    while (count > 0)
    {
        const int m = count < maxChunk ? count : maxChunk;
        ChunkWork rightWork;
        ChunkWork leftWork;
        // Both chunks take their input before either writes its output; the right side finishes first.
        beginChunk(rightWork, right, nullptr, inRight, nullptr, outRight, m);
        beginChunk(leftWork, left, inLeft, nullptr, outLeft, nullptr, m);
        ChunkWork* const works[2] = {&rightWork, &leftWork};
        if (rightWork.lead == leftWork.lead && rightWork.onePass == leftWork.onePass)
        {
            runChunks(works, 2);
        }
        else
        {
            runChunks(works, 1);
            runChunks(works + 1, 1);
        }
        inLeft += m;
        outLeft += m;
        inRight += m;
        outRight += m;
        count -= m;
    }
}
