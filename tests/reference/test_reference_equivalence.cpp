// The production engine against the plain scalar reference: long random runs that must agree bit for bit,
// plus the reference's own anchor values (so a disagreement can be blamed on the right side).
//
// VALDRITH_REFERENCE_SECONDS (environment) sets the audio length of each random run (default 20 seconds).
#include "ReferenceEngine.h"
#include "engine/ReverbEngine.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

// ---------------------------------------------------------------------------------------------------------
// The reference's own anchors

TEST(ReferenceAnchors, MappingRows)
{
    // Each row pairs a parameter index and a normalised position with the real value the reference
    // must produce; a tolerance of 0 demands an exact result. Indices 17 and -1 and a NaN position
    // are expected to give 0, so out-of-range input maps to zero rather than failing.
    struct Row
    {
        int index;
        double x;
        double expected;
        double tolerance;
    };
    // Rows for index 16 place the switch point just above 0.5: exactly 0.5 still gives 0 and
    // 0.50001 gives 1. Rows for 13 and 15 fix the step values the mode walks in the random runs
    // aim at.
    const Row rows[] = {
        {0, 0.5, -15.0, 0.0},      {1, 0.0, -30.0, 0.0},       {2, 0.5, 1.887673, 1e-6},
        {2, 0.25, 0.327451, 1e-6}, {2, 0.75, 10.661447, 1e-6}, {2, 1.0, 60.0, 1e-5},
        {6, 0.5, 416.0, 1e-3},     {6, 0.25, 152.0, 1e-3},     {6, 0.75, 944.0, 1e-3},
        {6, 1.0, 2000.0, 1e-3},    {7, 0.5, 3360.0, 1e-3},     {7, 1.0, 16000.0, 1e-2},
        {4, 0.5, 0.55, 1e-12},     {5, 1.0, 1.0, 1e-12},       {10, 0.5, -5.0, 0.0},
        {12, 0.5, 6.0, 0.0},       {12, 0.25, 3.0, 0.0},       {12, 0.75, 9.0, 0.0},
        {12, 1.0, 12.0, 0.0},      {13, 0.5, 2.0, 0.0},        {13, 0.25, 1.0, 0.0},
        {13, 0.75, 4.0, 0.0},      {13, 1.0, 5.0, 0.0},        {15, 0.5, 1.0, 0.0},
        {15, 0.75, 2.0, 0.0},      {15, 1.0, 2.0, 0.0},        {14, 0.5, 0.0, 0.0},
        {16, 0.5, 0.0, 0.0},       {16, 0.50001, 1.0, 0.0},    {14, std::nan(""), 0.0, 0.0},
        {17, 0.7, 0.0, 0.0},       {-1, 0.7, 0.0, 0.0},
    };
    // The message names index and position, so a failing row can be found among the 32 that are
    // checked.
    for (const Row& row : rows)
        EXPECT_NEAR(reference::toRealValue(row.x, row.index), row.expected, row.tolerance)
            << "index " << row.index << " x " << row.x;
}

// Pins the reference's tangent approximation and saturation curve to fixed numbers, so a later
// equivalence failure cannot come from these helpers drifting.
TEST(ReferenceAnchors, FastTanAndSaturation)
{
    // One exact value guards against small changes to the approximation's constants; the loop
    // below only bounds the relative error.
    EXPECT_EQ(reference::fastTan(0.5f), 1.0000062f);
    // The float step adds up rounding, so the loop stops near 0.98 or 0.99. The relative error
    // against tan(pi x / 2) must stay under 0.0003 everywhere in that range.
    for (float x = 0.01f; x < 0.99f; x += 0.01f)
        EXPECT_LT(std::fabs(reference::fastTan(x) / std::tan(3.14159265358979 * x / 2) - 1.0), 0.0003) << x;

    struct Point
    {
        float x;
        float y;
    };
    // The points are odd-symmetric (1 gives 0.839196, -1 gives -0.839196) and approach 1 for large
    // input (5 gives 0.999916), so the curve is bounded and keeps the sign.
    const Point points[] = {{0.0f, 0.0f},        {0.5f, 0.485498f}, {1.0f, 0.839196f},
                            {-1.0f, -0.839196f}, {2.0f, 0.987209f}, {5.0f, 0.999916f}};
    for (const Point& point : points)
    {
        float value = point.x;
        reference::saturateBlock(&value, 1);
        EXPECT_NEAR(value, point.y, 1e-6) << point.x;
    }
}

// Checks the delay lengths, feedback and gains the reference derives from its parameters at 48000
// Hz, so the structural numbers the equivalence test relies on are fixed by anchors.
TEST(ReferenceAnchors, NewEngineDerivations)
{
    // The second argument selects the engine slot; slot 0 is the one checked here.
    auto engine = reference::makeEngine(48000, 0);
    const int diffuserDelays[12] = {272, 283, 312, 323, 335, 348, 363, 387, 399, 414, 433, 461};
    const int loopDelays[4] = {3374, 3768, 4220, 4423};
    const int lineLengths[4] = {352, 460, 499, 566};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(engine->diffusers[k].baseDelay, diffuserDelays[k]) << k;
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ(engine->loopAllpasses[j].baseDelay, loopDelays[j]) << j;
        EXPECT_EQ(engine->delays[j].baseLength, lineLengths[j]) << j;
        // The upper four loop all-passes keep a 100-sample delay and gain 0 in this state. A fresh
        // stage with these values is a plain 100-sample delay, as BuildingBlocks shows.
        EXPECT_EQ(engine->loopAllpasses[4 + j].baseDelay, 100);
        EXPECT_EQ(engine->loopAllpasses[4 + j].gain, 0.0f);
    }
    EXPECT_NEAR(engine->feedback, 0.936568f, 1e-6);

    // Setting indices 4 and 5 to their maximum scales the diffusers and lines by about ten (272
    // becomes 2726, 352 becomes 3526) and lowers the feedback from 0.936568 to 0.812831.
    engine->setEngineParameter(4, 1.0);
    engine->setEngineParameter(5, 1.0);
    const int bigDiffusers[12] = {2726, 2837, 3128, 3231, 3350, 3482, 3631, 3878, 3991, 4149, 4331, 4617};
    const int bigLines[4] = {3526, 4606, 4997, 5660};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(engine->diffusers[k].baseDelay, bigDiffusers[k]) << k;
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(engine->delays[j].baseLength, bigLines[j]) << j;
    EXPECT_NEAR(engine->feedback, 0.812831f, 1e-6);
    // With the lengths left at their maximum, index 2 at 1 raises the feedback to 0.982879, and at
    // 0 drops it to about 1e-9, close to zero but above it.
    engine->setEngineParameter(2, 1.0);
    EXPECT_NEAR(engine->feedback, 0.982879f, 1e-6);
    engine->setEngineParameter(2, 0.0);
    EXPECT_NEAR(engine->feedback, 1.0e-9f, 0.05e-9);

    // With index 4 still at 1, clearing index 5 brings the lines back to their construction
    // lengths, yet the loop all-passes move to values (944 and up) that differ from construction,
    // so both parameters feed into the loop delays.
    engine->setEngineParameter(5, 0.0);
    const int smallLoops[4] = {944, 1055, 1181, 1238};
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ(engine->loopAllpasses[j].baseDelay, smallLoops[j]) << j;
        EXPECT_EQ(engine->delays[j].baseLength, lineLengths[j]) << j;
    }

    // Index 0 at 0.5 maps to -15 dB by the first anchor row, and 10^(-15/20) = 0.177828 is the
    // linear dry gain expected here.
    engine->setEngineParameter(0, 0.5);
    EXPECT_NEAR(engine->dry, 0.177828f, 1e-6);
    // The expected wet gain is exactly 0, not the 0.0316 that the -30 dB of the second anchor row
    // would give, so the bottom of this range is expected to be true silence.
    engine->setEngineParameter(1, 0.0);
    EXPECT_EQ(engine->wet, 0.0f);
    engine->setEngineParameter(3, 0.0);
    EXPECT_NEAR(engine->loopAllpassGain, 0.97f, 1e-7);
    // Index 3 sweeps the loop all-pass gain down, from 0.97 at 0 to 0.5 at 1.
    engine->setEngineParameter(3, 1.0);
    EXPECT_EQ(engine->loopAllpassGain, 0.5f);
}

TEST(ReferenceAnchors, BuildingBlocks)
{
    // A fresh all-pass stage is a 100-sample delay; a fresh delay line 1000 samples.
    auto stage = std::make_unique<reference::ModulatedAllpass>();
    auto line = std::make_unique<reference::ModulatedDelay>();
    std::vector<float> impulse(1024, 0.0f);
    impulse[0] = 1.0f;
    // A lone unit impulse must come out unchanged and exactly 100 samples late, which needs a gain
    // of 0 on a fresh stage; any feedback or feed-forward would add other nonzero samples.
    stage->process(impulse.data(), 1024);
    for (int i = 0; i < 1024; ++i)
        EXPECT_EQ(stage->output[i], i == 100 ? 1.0f : 0.0f) << i;
    line->process(impulse.data(), 1024);
    for (int i = 0; i < 1024; ++i)
        EXPECT_EQ(line->output[i], i == 1000 ? 1.0f : 0.0f) << i;

    // Shifter layouts by rate.
    auto shifter = std::make_unique<reference::ShimmerShifter>(48000, 0.5f);
    // The shifter keeps 6 grains spread over one grain length. At 48000 Hz the length is 4000 and
    // the starts step by 4000 / 6 = 666 after truncation, so grain 5 starts at 3330.
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(shifter->grains[k].length, 4000);
        EXPECT_EQ(shifter->grains[k].start, 666 * k);
    }
    // prepare re-derives the layout for a new rate. Both expected lengths equal rate / 12 (44100 /
    // 12 = 3675), and 3675 / 6 = 612.5 truncates to the 612 step.
    shifter->prepare(44100);
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(shifter->grains[k].length, 3675);
        EXPECT_EQ(shifter->grains[k].start, 612 * k);
    }

    // Freeze smoothing after 10 chunks from 0.
    auto engine = reference::makeEngine(48000, 0);
    // Index 16 at 1 turns freeze on, which is above the 0.5 switch point pinned by the mapping
    // rows.
    engine->setEngineParameter(16, 1.0);
    std::vector<float> block(640, 0.0f);
    // The same zero buffer serves as both inputs and both outputs, so processing is in place and
    // stays silent. Only the first 64 of the 640 floats are touched.
    engine->processStereo(block.data(), block.data(), block.data(), block.data(), 64);
    for (int chunk = 1; chunk < 10; ++chunk)
        engine->processStereo(block.data(), block.data(), block.data(), block.data(), 64);
    // After 10 chunks of 64 samples the smoothed freeze value must be at 0.401263, which pins both
    // the smoothing rate and that it advances once per chunk.
    EXPECT_NEAR(engine->freezeSmooth, 0.401263f, 1e-6);
}

// ---------------------------------------------------------------------------------------------------------
// Equivalence: production engine against the reference

std::uint32_t bitsOf(float value)
{
    // memcpy reads the float's bit pattern without breaking the aliasing rules, so distinct NaNs
    // and the two signed zeros give different values.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

template <typename A, typename B>
bool sameValue(A a, B b)
{
    // Same floating types are compared bit for bit. A mixed pair, such as float against double, is
    // widened to double first, which is exact for float. Anything else, such as bool, int or enum,
    // is compared as long long, so production and reference may use different integral types for
    // one field.
    if constexpr (std::is_same_v<A, B> && std::is_floating_point_v<A>)
        return bitsOf(a) == bitsOf(b);
    else if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B>)
        return bitsOf(static_cast<double>(a)) == bitsOf(static_cast<double>(b));
    else
        return static_cast<long long>(a) == static_cast<long long>(b);
}

template <typename T>
std::string show(T value)
{
    std::ostringstream text;
    if constexpr (std::is_floating_point_v<T>)
    {
        char buffer[64];
        // %.17g prints enough digits to round-trip a double, and the hex bits tell apart values
        // that print alike, such as 0.0 and -0.0.
        std::snprintf(buffer, sizeof buffer, "%.17g (bits 0x%llx)", static_cast<double>(value),
                      static_cast<unsigned long long>(bitsOf(value)));
        text << buffer;
    }
    else
    {
        text << static_cast<long long>(value);
    }
    return text.str();
}

// Finds the first field, in the order a signal passes the network, where the two engines' states differ.
class StateDiff
{
public:
    // Keeps only the first mismatch: once found is set, every later call is a no-op. The callers
    // therefore decide which difference gets reported by the order in which they visit fields.
    template <typename A, typename B>
    void field(const std::string& name, A a, B b)
    {
        if (found.empty() && !sameValue(a, b))
            found = name + ": engine " + show(a) + ", reference " + show(b);
    }

    // Stops at the first differing element, so a long ring costs little once a difference is
    // known.
    template <typename A, typename B>
    void block(const std::string& name, const A* a, const B* b, int count)
    {
        for (int i = 0; i < count && found.empty(); ++i)
            field(name + "[" + std::to_string(i) + "]", a[i], b[i]);
    }

    // The templates accept different production and reference types, as long as both expose
    // members with these names. Coefficients come before the x/y history, so a wrong coefficient
    // is reported before the history it then corrupts.
    template <typename P, typename R>
    void filter(const std::string& name, const P& p, const R& r)
    {
        field(name + ".frequency", p.frequency, r.frequency);
        field(name + ".gainDecibels", p.gainDecibels, r.gainDecibels);
        field(name + ".inverseSampleRate", p.inverseSampleRate, r.inverseSampleRate);
        field(name + ".b0", p.b0, r.b0);
        field(name + ".b1", p.b1, r.b1);
        field(name + ".b2", p.b2, r.b2);
        field(name + ".a1", p.a1, r.a1);
        field(name + ".a2", p.a2, r.a2);
        field(name + ".x1", p.x1, r.x1);
        field(name + ".x2", p.x2, r.x2);
        field(name + ".y1", p.y1, r.y1);
        field(name + ".y2", p.y2, r.y2);
    }

    template <typename P, typename R>
    void allpass(const std::string& name, const P& p, const R& r)
    {
        field(name + ".baseDelay", p.baseDelay, r.baseDelay);
        field(name + ".gain", p.gain, r.gain);
        field(name + ".depth", p.depth, r.depth);
        field(name + ".rate", p.rate, r.rate);
        field(name + ".phase", p.phase, r.phase);
        field(name + ".readOffset", p.readOffset, r.readOffset);
        field(name + ".weight", p.weight, r.weight);
        field(name + ".weightOlder", p.weightOlder, r.weightOlder);
        field(name + ".writeIndex", p.writeIndex, r.writeIndex);
        field(name + ".sampleCounter", p.sampleCounter, r.sampleCounter);
        // The output block is compared over reference::maxChunk entries and the ring over
        // reference::allpassRingSize. Both types are expected to have at least that many elements.
        block(name + ".output", p.output, r.output, reference::maxChunk);
        block(name + ".ring", p.ring, r.ring, reference::allpassRingSize);
    }

    template <typename P, typename R>
    void delay(const std::string& name, const P& p, const R& r)
    {
        field(name + ".baseLength", p.baseLength, r.baseLength);
        field(name + ".depth", p.depth, r.depth);
        field(name + ".rate", p.rate, r.rate);
        field(name + ".phase", p.phase, r.phase);
        field(name + ".readIndex", p.readIndex, r.readIndex);
        field(name + ".weight", p.weight, r.weight);
        field(name + ".weightOlder", p.weightOlder, r.weightOlder);
        field(name + ".writeIndex", p.writeIndex, r.writeIndex);
        block(name + ".output", p.output, r.output, reference::maxChunk);
        block(name + ".ring", p.ring, r.ring, reference::delayRingSize);
    }

    // Each of the 6 grains is checked in turn, start and length before position and activity, and
    // the shared write counter comes first.
    template <typename P, typename R>
    void shifter(const std::string& name, const P& p, const R& r)
    {
        field(name + ".writeCounter", p.writeCounter, r.writeCounter);
        for (int k = 0; k < 6; ++k)
        {
            const std::string grain = name + ".grains[" + std::to_string(k) + "]";
            field(grain + ".start", p.grains[k].start, r.grains[k].start);
            field(grain + ".length", p.grains[k].length, r.grains[k].length);
            field(grain + ".position", p.grains[k].position, r.grains[k].position);
            field(grain + ".active", p.grains[k].active, r.grains[k].active);
        }
        block(name + ".ring", p.ring, r.ring, reference::shifterRingSize);
    }

    // Empty while the engines agree; otherwise one line naming the path, such as
    // "diffusers[3].ring[17]", with both values.
    std::string found;
};

// Walks the engine in signal order: settings and smoothed values, input filters, the 12 diffusers,
// the shifters, the tone filters, and then each of the 4 loop branches. Each branch is two
// all-passes followed by its delay line. The first name returned is therefore the earliest point
// in the chain where the states part.
std::string firstStateDifference(const ::ReverbEngine& p, const reference::ReverbEngine& r)
{
    StateDiff diff;
    diff.field("sampleRate", p.sampleRate, r.sampleRate);
    diff.field("stereo", p.stereo, r.stereo);
    diff.field("dry", p.dry, r.dry);
    diff.field("wet", p.wet, r.wet);
    diff.field("decay", p.decay, r.decay);
    diff.field("earlySize", p.earlySize, r.earlySize);
    diff.field("lateSize", p.lateSize, r.lateSize);
    diff.field("lateScale", p.lateScale, r.lateScale);
    diff.field("modulate", p.modulate, r.modulate);
    diff.field("modRate", p.modRate, r.modRate);
    diff.field("loopAllpassGain", p.loopAllpassGain, r.loopAllpassGain);
    diff.field("stages", p.stages, r.stages);
    diff.field("shimmerMode", p.shimmerMode, r.shimmerMode);
    diff.field("saturateMode", p.saturateMode, r.saturateMode);
    diff.field("freeze", p.freeze, r.freeze);
    diff.field("feedback", p.feedback, r.feedback);
    diff.field("freezeSmooth", p.freezeSmooth, r.freezeSmooth);
    diff.filter("highCut", p.highCut, r.highCut);
    diff.filter("lowCut", p.lowCut, r.lowCut);
    for (int k = 0; k < 12; ++k)
        diff.allpass("diffusers[" + std::to_string(k) + "]", p.diffusers[k], r.diffusers[k]);
    diff.shifter("upShifter", p.upShifter, r.upShifter);
    diff.shifter("downShifter", p.downShifter, r.downShifter);
    diff.filter("lows", p.lows, r.lows);
    diff.filter("highs", p.highs, r.highs);
    // The all-passes are visited as the pair 2i, 2i+1 just before delay i, so a branch is compared
    // as a whole before the next branch.
    for (int i = 0; i < 4; ++i)
    {
        diff.allpass("loopAllpasses[" + std::to_string(2 * i) + "]", p.loopAllpasses[2 * i],
                     r.loopAllpasses[2 * i]);
        diff.allpass("loopAllpasses[" + std::to_string(2 * i + 1) + "]", p.loopAllpasses[2 * i + 1],
                     r.loopAllpasses[2 * i + 1]);
        diff.delay("delays[" + std::to_string(i) + "]", p.delays[i], r.delays[i]);
    }
    return diff.found;
}

// One processor block, routed as the plug-in does: with Stereo on engine 1 renders the right side first, then
// engine 0 the left; otherwise engine 0 renders both. Processing is in place; a mono input feeds the left
// channel to both sides.
template <typename Engine>
void processorBlock(Engine& engine0, Engine& engine1, float* left, float* right, bool monoInput, int count,
                    std::vector<float>& scratch)
{
    // Cleared on every call, so the production and reference sides each start from identical
    // scratch contents, whatever an earlier block left behind.
    std::fill(scratch.begin(), scratch.end(), 0.0f);
    // With a mono input the right input pointer aliases left. That is why engine 1 must run before
    // engine 0, which overwrites left in place.
    const float* inRight = monoInput ? left : right;
    // The routing is taken from engine 0's stereo flag alone. Both engines receive every
    // parameter, so engine 1 holds the same value.
    if (engine0.stereo)
    {
        engine1.processStereo(scratch.data(), inRight, scratch.data(), right, count);
        engine0.processStereo(left, scratch.data(), left, scratch.data(), count);
    }
    else
    {
        engine0.processStereo(left, inRight, left, right, count);
    }
}

// Counts of what a run actually exercised. They are only reported and checked after the run and
// never steer the random choices.
struct Coverage
{
    long long shimmerBlocks[6] = {};
    long long saturateBlocks[3] = {};
    long long stereoBlocks[2] = {};
    long long rateBlocks[4] = {};
    long long freezeBlocks = 0;
    long long monoBlocks = 0;
    long long longBlocks = 0;
    long long rateChanges = 0;
    long long parameterChanges = 0;
    long long rebases = 0;
    long long samples = 0;
};

// One random run: its seed, starting rate, whether denormals are flushed, its length in seconds,
// an optional fixed shimmer position, and whether the sample rate may change mid-run.
struct RunConfig
{
    std::uint32_t seed;
    int startRate;
    bool flushDenormals;
    double seconds;
    // A value k of 0 to 5 is set as k / 5 on index 13; by the anchor row for 13, 1.0 gives mode 5.
    int fixedShimmer; // -1: random
    bool rateChanges;
};

// The rates a run may start at or switch to; rateSlot maps each one to its coverage slot.
const int rates[4] = {44100, 48000, 96000, 192000};

// An unknown rate falls into slot 0, the 44100 Hz counter.
int rateSlot(int rate)
{
    for (int k = 0; k < 4; ++k)
        if (rates[k] == rate)
            return k;
    return 0;
}

// atof returns 0 for text that is not a number, so garbage, like zero or a negative value, falls
// back to 20 seconds.
double secondsPerRun()
{
    if (const char* text = std::getenv("VALDRITH_REFERENCE_SECONDS"))
    {
        const double seconds = std::atof(text);
        if (seconds > 0.0)
            return seconds;
    }
    return 20.0;
}

// Sets or clears the 0x8040 bits of the SSE control register for the life of the object and
// restores the saved value on destruction, so one run's mode cannot leak into the next test.
class ScopedFlushDenormals
{
public:
    explicit ScopedFlushDenormals(bool on) : saved(_mm_getcsr())
    {
        _mm_setcsr(on ? (saved | 0x8040u) : (saved & ~0x8040u));
    }
    // Restores the whole saved register, not just those bits, so rounding and exception settings
    // come back as well.
    ~ScopedFlushDenormals() { _mm_setcsr(saved); }

private:
    unsigned int saved;
};

class Equivalence : public ::testing::TestWithParam<RunConfig>
{
};

// Drives production and reference engines with the same random parameters, rates, block sizes and
// inputs. Every output sample must match bit for bit, the C runtime generator must end in the same
// state, and the full state must agree at the end.
TEST_P(Equivalence, RandomRunIsBitIdentical)
{
    const RunConfig config = GetParam();
    // Held until the test returns, so every block of this run sees one denormal mode.
    const ScopedFlushDenormals denormals(config.flushDenormals);
    std::mt19937 rng(config.seed);
    auto uniform = [&rng](float low, float high)
    { return std::uniform_real_distribution<float>(low, high)(rng); };
    auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; };
    auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };

    // Constructed at 48000 Hz and given every parameter, as the processor does.
    auto prod0 = std::make_unique<::ReverbEngine>(48000, static_cast<std::uint8_t>(0));
    // Two engines per side, slots 0 and 1, as processorBlock needs for the stereo routing.
    auto prod1 = std::make_unique<::ReverbEngine>(48000, static_cast<std::uint8_t>(1));
    auto ref0 = reference::makeEngine(48000, 0);
    auto ref1 = reference::makeEngine(48000, 1);
    // Every change goes to all four engines with the same double, so both sides hold identical
    // parameters at every block.
    auto setParameter = [&](int index, float normalised)
    {
        const double value = static_cast<double>(normalised);
        prod0->setEngineParameter(index, value);
        prod1->setEngineParameter(index, value);
        ref0->setEngineParameter(index, value);
        ref1->setEngineParameter(index, value);
    };
    auto setRate = [&](int rate)
    {
        prod0->setSampleRate(rate);
        prod1->setSampleRate(rate);
        ref0->setSampleRate(rate);
        ref1->setSampleRate(rate);
    };
    // Besides the ends and quarters, these include the floats just above and just below 0.5, a
    // tiny value and the float just below 1, to probe rounding at switch points and range ends.
    const float specialValues[] = {0.0f,        1.0f,        0.5f,  0.25f,     0.75f,
                                   0.50000006f, 0.49999997f, 1e-7f, 0.9999999f};
    auto randomValue = [&]()
    {
        if (chance(0.3))
            return specialValues[pick(0, static_cast<int>(std::size(specialValues)) - 1)];
        return uniform(0.0f, 1.0f);
    };
    // Every index is set to 0 before the random pass, so each setter runs from one known value to
    // the next on both sides.
    for (int index = 0; index < 17; ++index)
        setParameter(index, 0.0f);
    for (int index = 0; index < 17; ++index)
        setParameter(index, randomValue());
    if (config.fixedShimmer >= 0)
        setParameter(13, static_cast<float>(config.fixedShimmer) / 5.0f);
    // The rate change happens after the parameters are set, so lengths derived at 48000 Hz must be
    // re-derived the same way by both sides.
    if (config.startRate != 48000)
        setRate(config.startRate);

    std::vector<float> inLeft, inRight, prodLeft, prodRight, refLeft, refRight;
    std::vector<float> scratchA(8192), scratchB(8192);
    Coverage coverage;
    int rate = config.startRate;
    int blockSize = 512;
    // The target is counted in samples at the starting rate. Later rate changes alter how much
    // audio time a run covers but not how many samples it processes.
    const long long target = static_cast<long long>(config.seconds * rate);
    long long done = 0;
    for (long long blockNumber = 0; done < target; ++blockNumber)
    {
        // In about a quarter of blocks, 1 to 3 parameters change. A draw for index 13 is skipped
        // when the shimmer is fixed, so that run's mode never moves.
        if (chance(0.25))
        {
            const int changes = pick(1, 3);
            for (int c = 0; c < changes; ++c)
            {
                int index = pick(0, 16);
                if (index == 13 && config.fixedShimmer >= 0)
                    continue;
                // Stereo and Freeze flips are drawn a little more often than the other parameters.
                if (chance(0.05))
                    index = chance(0.5) ? 14 : 16;
                // The same random value goes to all four engines through setParameter.
                setParameter(index, randomValue());
                ++coverage.parameterChanges;
            }
        }
        // On top of the random changes, walk through the shimmer and saturate modes so every run meets each.
        if (blockNumber % 37 == 0 && config.fixedShimmer < 0)
            setParameter(13, static_cast<float>((static_cast<double>((blockNumber / 37) % 6) + 0.5) / 5.999));
        // The walk values sit halfway into a step. For block 106, (106 / 53) % 3 = 2 gives 2.5 /
        // 2.999 ≈ 0.8336, and for block 74 the shimmer walk gives 2.5 / 5.999 ≈ 0.4167. The anchor
        // rows for 13 and 15 fit steps of x * 5.999 and x * 2.999, rounded down.
        if (blockNumber % 53 == 0)
            setParameter(15, static_cast<float>((static_cast<double>((blockNumber / 53) % 3) + 0.5) / 2.999));
        // On average one block in 150 draws a new rate; drawing the current rate changes nothing
        // and is not counted.
        if (config.rateChanges && chance(1.0 / 150.0))
        {
            int next = rates[pick(0, 3)];
            if (next != rate)
            {
                rate = next;
                setRate(rate);
                ++coverage.rateChanges;
            }
        }
        // Seven blocks in ten pick a new size: 40 % any size up to 4096, 30 % small sizes up to
        // 64, and 30 % sizes around the powers of two. Otherwise the previous size is kept.
        if (!chance(0.3))
        {
            const int kind = pick(0, 9);
            if (kind < 4)
                blockSize = pick(1, 4096);
            else if (kind < 7)
                blockSize = pick(1, 64);
            else
            {
                const int sizes[] = {32, 64, 128, 256, 512, 1023, 1024, 1025, 2048, 3000, 4096};
                blockSize = sizes[pick(0, static_cast<int>(std::size(sizes)) - 1)];
            }
        }
        // Every size drawn is at most 4096, which keeps it within the 8192-float scratch buffers.
        const int n = blockSize;

        // Input: noise of random level, silence (tails), impulses, a sine, identical or opposite sides,
        // subnormal noise, and now and then a mono input bus.
        inLeft.assign(static_cast<std::size_t>(n), 0.0f);
        inRight.assign(static_cast<std::size_t>(n), 0.0f);
        const int kind = pick(0, 9);
        // The level spans 10^-3 to 10^0.6, from 0.001 to about 3.98, so the input also exceeds
        // full scale.
        const float level = std::pow(10.0f, uniform(-3.0f, 0.6f));
        for (int i = 0; i < n; ++i)
        {
            switch (kind)
            {
            case 0:
            case 1:
            case 2:
                inLeft[i] = level * uniform(-1.0f, 1.0f);
                inRight[i] = level * uniform(-1.0f, 1.0f);
                break;
            case 3:
                inLeft[i] = inRight[i] = level * uniform(-1.0f, 1.0f);
                break;
            case 4:
                inLeft[i] = level * uniform(-1.0f, 1.0f);
                inRight[i] = -inLeft[i];
                break;
            case 5:
                inLeft[i] = level * std::sin(0.01f * static_cast<float>(done + i));
                inRight[i] = level * std::cos(0.013f * static_cast<float>(done + i));
                break;
            case 6:
                // 1e-39 is below the smallest normal float, so this input is subnormal noise,
                // treated differently under the two denormal modes.
                inLeft[i] = 1e-39f * uniform(-1.0f, 1.0f);
                inRight[i] = 1e-39f * uniform(-1.0f, 1.0f);
                break;
            case 7:
                // Each sample has a 0.2 % chance of a spike, so a 512-sample block holds about one
                // per side.
                if (chance(0.002))
                    inLeft[i] = level;
                if (chance(0.002))
                    inRight[i] = -level;
                break;
            default:
                break; // silence
            }
        }
        // One block in ten feeds the left input to both sides, through the aliasing in
        // processorBlock.
        const bool mono = chance(0.1);

        // The modes are read from the reference engine 0 before the block runs, which is the state
        // the block is processed in.
        coverage.shimmerBlocks[ref0->shimmerMode]++;
        coverage.saturateBlocks[ref0->saturateMode]++;
        coverage.stereoBlocks[ref0->stereo ? 1 : 0]++;
        coverage.rateBlocks[rateSlot(rate)]++;
        coverage.freezeBlocks += ref0->freeze ? 1 : 0;
        coverage.monoBlocks += mono ? 1 : 0;
        coverage.longBlocks += n > 1024 ? 1 : 0;
        coverage.samples += n;

        // Each side gets its own copy of the input, because processorBlock overwrites its buffers
        // in place.
        prodLeft = inLeft;
        prodRight = inRight;
        refLeft = inLeft;
        refRight = inRight;
        // Both sides draw the shifter restarts from the C runtime's generator: start each from the same seed
        // and check afterwards that they drew the same number of values.
        const int writeCountersBefore = ref0->upShifter.writeCounter + ref0->downShifter.writeCounter;
        // The seed comes from the run's own generator, so the srand sequence repeats for a given
        // config seed.
        const unsigned int randomSeed = static_cast<unsigned int>(rng());
        std::srand(randomSeed);
        processorBlock(*prod0, *prod1, prodLeft.data(), prodRight.data(), mono, n, scratchA);
        // If both sides drew the same number of values from the reseeded C generator, the next
        // rand() call returns the same value on both; a different count almost surely gives a
        // different one.
        const int prodNext = std::rand();
        std::srand(randomSeed);
        processorBlock(*ref0, *ref1, refLeft.data(), refRight.data(), mono, n, scratchB);
        const int refNext = std::rand();

        // Only the first differing sample is reported. Its side, values and the earliest differing
        // state of engine 0, or failing that of engine 1, go into one failure message.
        for (int i = 0; i < n; ++i)
        {
            const bool leftSame = bitsOf(prodLeft[i]) == bitsOf(refLeft[i]);
            const bool rightSame = bitsOf(prodRight[i]) == bitsOf(refRight[i]);
            if (leftSame && rightSame)
                continue;
            std::string where = firstStateDifference(*prod0, *ref0);
            if (where.empty())
                where = "engine 1: " + firstStateDifference(*prod1, *ref1);
            else
                where = "engine 0: " + where;
            ADD_FAILURE() << "seed " << config.seed << ", block " << blockNumber << " (" << n
                          << " samples at " << rate << " Hz, stereo " << ref0->stereo << ", shimmer "
                          << ref0->shimmerMode << ", saturate " << ref0->saturateMode << ", freeze "
                          << ref0->freeze << ", mono input " << mono << "), sample " << i << " of the block, "
                          << done + i << " of the run: " << (leftSame ? "right" : "left") << " engine "
                          << show(leftSame ? prodRight[i] : prodLeft[i]) << ", reference "
                          << show(leftSame ? refRight[i] : refLeft[i])
                          << "\nfirst differing state after the block: " << (where.empty() ? "none" : where);
            // Returns after one failure, since the engines have diverged and later blocks would
            // only repeat it.
            return;
        }
        // Checked after the outputs, so a sample mismatch is reported in preference to a
        // difference in draw count.
        ASSERT_EQ(prodNext, refNext) << "the two sides drew a different number of random values, seed "
                                     << config.seed << ", block " << blockNumber;
        // Both sides matched bit for bit here, so the reference outputs alone tell whether the
        // block stayed finite.
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(std::isfinite(refLeft[i]) && std::isfinite(refRight[i]))
                << "non-finite output, seed " << config.seed << ", block " << blockNumber << ", sample " << i;
        // The summed write counters dropping across a block means at least one shifter wrapped its
        // counter back, which counts as one rebase.
        if (ref0->upShifter.writeCounter + ref0->downShifter.writeCounter < writeCountersBefore)
            ++coverage.rebases;
        done += n;
    }
    // Always printed, even for a passing run, so the spread of modes, rates and block kinds can be
    // seen in the test log.
    std::printf(
        "coverage: %lld samples, %lld parameter changes, %lld rate changes, %lld shifter rebases, "
        "%lld freeze / %lld mono / %lld over-1024 blocks; blocks by shimmer %lld %lld %lld %lld %lld %lld, "
        "saturate %lld %lld %lld, stereo off/on %lld/%lld, rate %lld %lld %lld %lld\n",
        coverage.samples, coverage.parameterChanges, coverage.rateChanges, coverage.rebases,
        coverage.freezeBlocks, coverage.monoBlocks, coverage.longBlocks, coverage.shimmerBlocks[0],
        coverage.shimmerBlocks[1], coverage.shimmerBlocks[2], coverage.shimmerBlocks[3],
        coverage.shimmerBlocks[4], coverage.shimmerBlocks[5], coverage.saturateBlocks[0],
        coverage.saturateBlocks[1], coverage.saturateBlocks[2], coverage.stereoBlocks[0],
        coverage.stereoBlocks[1], coverage.rateBlocks[0], coverage.rateBlocks[1], coverage.rateBlocks[2],
        coverage.rateBlocks[3]);
    // A full-length run must have reached every mode; a shortened one (environment knob) need not.
    if (config.seconds >= 10.0)
    {
        // The walked shimmer must have reached all 6 modes; a run with a fixed shimmer must
        // instead have seen a rebase.
        if (config.fixedShimmer < 0)
        {
            for (long long blocks : coverage.shimmerBlocks)
                EXPECT_GT(blocks, 0);
        }
        else
        {
            EXPECT_GT(coverage.rebases, 0);
        }
        for (long long blocks : coverage.saturateBlocks)
            EXPECT_GT(blocks, 0);
        for (long long blocks : coverage.stereoBlocks)
            EXPECT_GT(blocks, 0);
        EXPECT_GT(coverage.freezeBlocks, 0);
        EXPECT_GT(coverage.monoBlocks, 0);
        if (config.rateChanges)
        {
            EXPECT_GT(coverage.rateChanges, 0);
        }
    }

    // The settings and memories must agree too, not only what reached the outputs so far.
    EXPECT_EQ(firstStateDifference(*prod0, *ref0), "");
    // Compared at the end as well, so differences that had not yet reached the outputs still fail
    // the run.
    EXPECT_EQ(firstStateDifference(*prod1, *ref1), "");
}

// Eight seeds cycle through the four start rates (seed 1 at 44100, seed 4 at 192000, seed 5 at
// 44100 again), and odd seeds flush denormals. A ninth run holds shimmer position 5 at 192000 Hz
// with no rate changes, for at least 5.5 seconds.
std::vector<RunConfig> runConfigs()
{
    const double seconds = secondsPerRun();
    std::vector<RunConfig> configs;
    for (std::uint32_t seed = 1; seed <= 8; ++seed)
        configs.push_back({seed, rates[(seed - 1) % 4], seed % 2 == 1, seconds, -1, true});
    // Shimmer "+ U/D" held long enough at 192000 Hz for both shifters to rebase their positions.
    configs.push_back({101, 192000, true, std::max(seconds * 0.3, 5.5), 5, false});
    return configs;
}

// Builds names such as seed3_96000_ftz. The ninth run is named seed101_192000_ftz, so all nine
// names are distinct.
std::string runName(const ::testing::TestParamInfo<RunConfig>& run)
{
    return "seed" + std::to_string(run.param.seed) + "_" + std::to_string(run.param.startRate) +
           (run.param.flushDenormals ? "_ftz" : "_ieee");
}

// runConfigs is evaluated when the suite is registered, so the environment variable must be set
// before the test binary starts.
INSTANTIATE_TEST_SUITE_P(RandomRuns, Equivalence, ::testing::ValuesIn(runConfigs()), runName);

} // namespace
