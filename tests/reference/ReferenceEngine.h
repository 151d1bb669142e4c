// A plain scalar form of the whole reverb engine, kept only for the equivalence test: one literal loop per
// operation, every single/double step written out where it happens, no vector code and nothing shared with
// engine/. The optimized engine must match it bit for bit.
//
// Where the definitions leave a rounding step open, this file takes the most literal reading:
// - filter coefficients that are a product with the normaliser: the whole expression (bracket included) is
//   formed in double from the single-precision quantities, then rounded once;
// - the shelf/peak size A: |g| / 20 divided in single precision before the single-precision power;
// - Dry/Wet gain: the exponent v × 0.05 is formed in double (v is the mapped double) and rounded to single
//   before the single-precision power;
// - soft saturation: powers are repeated multiplications from the left (x³ = x·x·x, x⁴ = x·x·x·x) and every
//   product and sum is taken left to right as written;
// - the shifter's random integer is the low 15 bits of the C runtime's rand().
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace reference
{

// ---------------------------------------------------------------------------------------------------------
// Filter

inline float fastTan(float x)
{
    // A rational approximation of tan(πx/2), evaluated in double from the single-precision x and u
    // = 1 − x² and rounded once; for x = 0.5, u = 0.75, the bracket is about 2.0, so the result is
    // about 1.0.
    const float u = 1.0f - x * x;
    const double xd = x;
    const double ud = u;
    return static_cast<float>(xd * (0.31583526 - 0.0187108 * ud + 1.27365776 / ud));
}

// Biquad holding its own coefficients and two samples each of input and output history; types 0
// and 1 are one-pole rows, 2 to 8 are the second-order rows in secondOrder. Changes to frequency
// or gain take effect only at the next computeCoefficients.
struct EngineFilter
{
    float inverseSampleRate = 0.0f;
    float gainDecibels = 0.0f;
    float q = 0.5f;
    float a1 = 0.0f, a2 = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f;
    float y1 = 0.0f, y2 = 0.0f;
    int type = 0;
    float frequency = 0.0f;

    EngineFilter(int filterType, float sampleRate)
    {
        type = filterType;
        inverseSampleRate = 1.0f / sampleRate;
        gainDecibels = 0.0f;
        // Starts at a quarter of the sample rate, which gives x = 0.5 and K ≈ 1 in
        // computeCoefficients.
        frequency = sampleRate * 0.25f;
        q = 0.5f;
        reset();
        computeCoefficients();
    }

    // The history is reset because old samples were filtered at another rate; the frequency in Hz
    // is kept and the coefficients are recomputed for the new rate.
    void setSampleRate(float sampleRate)
    {
        inverseSampleRate = 1.0f / sampleRate;
        reset();
        computeCoefficients();
    }

    // Clamped to ±60 dB; the coefficients are not recomputed here, so a caller must call
    // computeCoefficients afterwards.
    void setGainDecibels(float decibels)
    {
        float g = decibels;
        if (g < -60.0f)
            g = -60.0f;
        if (g > 60.0f)
            g = 60.0f;
        gainDecibels = g;
    }

    // The history is zeroed only when every one of the four slots is below 1e-30; one larger slot
    // keeps all four.
    void settle()
    {
        const float tiny = 1.0e-30f;
        if (std::fabs(x1) < tiny && std::fabs(x2) < tiny && std::fabs(y1) < tiny && std::fabs(y2) < tiny)
            reset();
    }

    void reset()
    {
        x1 = 0.0f;
        x2 = 0.0f;
        y1 = 0.0f;
        y2 = 0.0f;
    }

    void computeCoefficients()
    {
        const float g = gainDecibels;
        // |g| makes A ≥ 1, and the sign of g chooses between boost and cut rows; 0 dB gives A = 1.
        const float A = std::pow(10.0f, std::fabs(g) / 20.0f);
        // Frequency as a fraction of the sample rate: 1000 Hz at 48 kHz gives w ≈ 0.0208 and x ≈
        // 0.0417.
        const float w = frequency * inverseSampleRate;
        const float x = 2.0f * w;
        const float K = fastTan(x);
        const float V = K * K;
        const float KQ = K / q;
        const float S = std::sqrt(2.0f) * K;
        const float SA = std::sqrt(2.0f * A) * K;
        const float AV = A * K * K;

        if (type == 0 || type == 1)
        {
            // Pole r = e^(−2πw): the exponent is formed in double, then rounded to single before
            // expf; type 0 feeds 1 − r of the input, type 1 feeds the difference of the current
            // and previous input.
            const float exponent = static_cast<float>(-2.0 * 3.141592653589793 * static_cast<double>(w));
            const float r = std::exp(exponent);
            b0 = type == 0 ? 1.0f - r : -r;
            b1 = type == 0 ? 0.0f : r;
            b2 = 0.0f;
            a1 = -r;
            a2 = 0.0f;
        }
        else
        {
            secondOrder(g >= 0.0f, A, V, KQ, S, SA, AV);
        }
    }

    // The second-order rows. Each coefficient that is a product with the normaliser n is formed in double,
    // bracket included, and rounded once.
    void secondOrder(bool boost, float Af, float Vf, float KQf, float Sf, float SAf, float AVf)
    {
        const double one = 1, two = 2;
        const double A = Af, V = Vf, KQ = KQf, S = Sf, SA = SAf, AV = AVf;
        // n is computed in single precision before it reaches here; only the product with the
        // bracket is widened.
        auto times = [](double bracket, float n)
        { return static_cast<float>(static_cast<double>(bracket) * static_cast<double>(n)); };
        switch (type)
        {
        case 2:
        {
            const float n = 1.0f / (1.0f + KQf + Vf);
            b0 = times(V, n);
            // Doubling in single precision is exact, so b1 needs no trip through double.
            b1 = 2.0f * b0;
            b2 = b0;
            a1 = times(two * (V - one), n);
            a2 = times(one - KQ + V, n);
            break;
        }
        case 3:
        {
            const float n = 1.0f / (1.0f + KQf + Vf);
            b0 = n;
            b1 = times(-two, n);
            b2 = n;
            a1 = times(two * (V - one), n);
            a2 = times(one - KQ + V, n);
            break;
        }
        case 4:
        {
            const float n = 1.0f / (1.0f + KQf + Vf);
            b0 = times(KQ, n);
            b1 = 0.0f;
            b2 = -b0;
            a1 = times(two * (V - one), n);
            a2 = times(one - KQ + V, n);
            break;
        }
        case 5:
        {
            const float n = 1.0f / (1.0f + KQf + Vf);
            b0 = times(one + V, n);
            b1 = times(two * (V - one), n);
            b2 = b0;
            a1 = times(two * (V - one), n);
            a2 = times(one - KQ + V, n);
            break;
        }
        case 6:
            // The boost row puts A on the K/q term of the numerator and the cut row puts it on the
            // denominator, so a cut of −g dB is the reciprocal of a +g dB boost, apart from
            // rounding.
            if (boost)
            {
                const float n = 1.0f / (1.0f + KQf + Vf);
                b0 = times(one + A * KQ + V, n);
                b1 = times(two * (V - one), n);
                b2 = times(one - A * KQ + V, n);
                a1 = times(two * (V - one), n);
                a2 = times(one - KQ + V, n);
            }
            else
            {
                const float n = 1.0f / (1.0f + Af * KQf + Vf);
                b0 = times(one + KQ + V, n);
                b1 = times(two * (V - one), n);
                b2 = times(one - KQ + V, n);
                a1 = times(two * (V - one), n);
                a2 = times(one - A * KQ + V, n);
            }
            break;
        case 7:
            // Shelf rows: boost scales the numerator's terms by √(2A)·K and A·K², cut moves those
            // same terms into the denominator.
            if (boost)
            {
                const float n = 1.0f / (1.0f + Sf + Vf);
                b0 = times(one + SA + AV, n);
                b1 = times(two * (AV - one), n);
                b2 = times(one - SA + AV, n);
                a1 = times(two * (V - one), n);
                a2 = times(one - S + V, n);
            }
            else
            {
                const float n = 1.0f / (1.0f + SAf + AVf);
                b0 = times(one + S + V, n);
                b1 = times(two * (V - one), n);
                b2 = times(one - S + V, n);
                a1 = times(two * (AV - one), n);
                a2 = times(one - SA + AV, n);
            }
            break;
        case 8:
            if (boost)
            {
                const float n = 1.0f / (1.0f + Sf + Vf);
                b0 = times(A + SA + V, n);
                b1 = times(two * (V - A), n);
                b2 = times(A - SA + V, n);
                a1 = times(two * (V - one), n);
                a2 = times(one - S + V, n);
            }
            else
            {
                const float n = 1.0f / (Af + SAf + Vf);
                b0 = times(one + S + V, n);
                b1 = times(two * (V - one), n);
                b2 = times(one - S + V, n);
                a1 = times(two * (V - A), n);
                a2 = times(A - SA + V, n);
            }
            break;
        // Types 0 and 1 never reach here; any other value leaves the coefficients unchanged.
        default:
            break;
        }
    }

    // Direct form I. The sum order written here is the rounding order that must be kept. input and
    // output may be the same buffer, because x is read before output[i] is written.
    void process(const float* input, float* output, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const float x = input[i];
            const float y = ((b1 * x1 + b0 * x) + b2 * x2) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            output[i] = y;
        }
    }
};

// ---------------------------------------------------------------------------------------------------------
// Modulated all-pass stage and delay line

constexpr int allpassRingSize = 19200;
// Blocks longer than maxChunk are split by processStereo, so scratch and output arrays never need
// more than maxChunk samples.
constexpr int delayRingSize = 24000;
constexpr int maxChunk = 1024;

// Schroeder all-pass over a circular ring whose read offset is swept by a sine once every 8
// samples, linearly interpolated between two adjacent taps; the result of the last process call
// stays in output for the next stage to read.
struct ModulatedAllpass
{
    float ring[allpassRingSize] = {};
    float output[maxChunk] = {};
    int writeIndex = allpassRingSize - 1;
    std::uint32_t sampleCounter = 0;
    // Phase is in cycles, kept in 0..1.
    float phase = 0.0f;
    int readOffset = 0;
    int readOffsetOlder = 0;
    float weight = 0.0f;
    float weightOlder = 0.0f;
    int baseDelay = 100;
    float gain = 0.0f;
    float depth = 0.0f;
    float rate = 0.0f;
    bool interpolate = true;

    ModulatedAllpass() { updateModulation(); }

    // Runs once per 8 samples, so the phase advances by 8 × rate, where rate is in cycles per
    // sample.
    void updateModulation()
    {
        phase = phase + 8.0f * rate;
        if (phase > 1.0f)
            phase = phase - 1.0f;
        const float twoPhase = 2.0f * phase;
        const float argument = static_cast<float>(static_cast<double>(twoPhase) * 3.141592653589793);
        const float s = std::sin(argument);
        // The clamp writes back into depth, so p = depth·s + baseDelay never drops below 1 sample:
        // baseDelay 100 with depth 150 becomes depth 99, and p spans 1..199.
        if (depth >= static_cast<float>(baseDelay))
            depth = static_cast<float>(baseDelay - 1);
        const float p = depth * s + static_cast<float>(baseDelay);
        // Truncation splits p into tap and fraction: p = 100.3 gives readOffset 100 with weight
        // 0.7 and the tap one sample older with weight 0.3.
        readOffset = static_cast<int>(p);
        weightOlder = p - static_cast<float>(readOffset);
        weight = 1.0f - weightOlder;
        readOffsetOlder = readOffset + 1;
        sampleCounter = 0;
    }

    void process(const float* input, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The counter is reset by updateModulation, so an update happens on the first sample
            // after 8 have passed.
            if (sampleCounter >= 8)
                updateModulation();
            // A single wrap, which relies on the offset being smaller than the ring.
            int j = writeIndex - readOffset;
            if (j < 0)
                j += allpassRingSize;
            float d;
            if (interpolate)
            {
                int k = writeIndex - readOffsetOlder;
                if (k < 0)
                    k += allpassRingSize;
                d = weight * ring[j] + weightOlder * ring[k];
            }
            else
            {
                d = ring[j];
            }
            // The delayed sample fed back with gain is stored in the ring, and the output is d −
            // g·v; that pair forms the all-pass.
            const float v = d * gain + input[i];
            ring[writeIndex] = v;
            output[i] = d - v * gain;
            writeIndex = writeIndex + 1;
            if (writeIndex == allpassRingSize)
                writeIndex = 0;
            sampleCounter = sampleCounter + 1;
        }
    }

    void clearMemory()
    {
        for (float& s : ring)
            s = 0.0f;
        for (float& s : output)
            s = 0.0f;
    }
};

// Modulated delay line whose phase and tap weights are doubles; between updates its read indices
// step along with the write index instead of being recomputed.
struct ModulatedDelay
{
    float ring[delayRingSize] = {};
    float output[maxChunk] = {};
    int writeIndex = 0;
    int readIndex = 0;
    int readIndexOlder = 0;
    std::uint64_t sampleCounter = 0;
    double phase = 0.0;
    double weight = 0.0;
    double weightOlder = 0.0;
    int baseLength = 1000;
    double depth = 0.0;
    double rate = 0.0;

    ModulatedDelay() { updateModulation(); }

    void updateModulation()
    {
        phase = phase + 8.0 * rate;
        if (phase > 1.0)
            phase = phase - 1.0;
        // The sine argument is formed in double, rounded to single for sinf, then widened back.
        const float argument = static_cast<float>(2.0 * phase * 3.141592653589793);
        const double s = static_cast<double>(std::sin(argument));
        if (depth >= static_cast<double>(baseLength))
            depth = static_cast<double>(baseLength - 1);
        const double p = s * depth + static_cast<double>(baseLength);
        // readIndex lies m samples behind the write position and readIndexOlder one more behind: p
        // = 1000.25 gives m = 1000 with weight 0.75 and the older tap weighted 0.25.
        const int m = static_cast<int>(p);
        const int e = writeIndex - m;
        readIndex = e < 0 ? e + delayRingSize : e;
        readIndexOlder = (e - 1) < 0 ? (e - 1) + delayRingSize : (e - 1);
        weightOlder = p - static_cast<double>(m);
        weight = 1.0 - weightOlder;
    }

    void process(const float* input, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The 64-bit counter is never reset, and the modulo means the first sample of all
            // updates the taps, unlike the all-pass.
            if (sampleCounter % 8 == 0)
                updateModulation();
            // The input is written before either tap is read.
            ring[writeIndex] = input[i];
            output[i] = static_cast<float>(static_cast<double>(ring[readIndex]) * weight +
                                           static_cast<double>(ring[readIndexOlder]) * weightOlder);
            // All three indices advance together, so the delay stays fixed between updates.
            if (++writeIndex == delayRingSize)
                writeIndex = 0;
            if (++readIndex == delayRingSize)
                readIndex = 0;
            if (++readIndexOlder == delayRingSize)
                readIndexOlder = 0;
            sampleCounter = sampleCounter + 1;
        }
    }

    void clearMemory()
    {
        for (float& s : ring)
            s = 0.0f;
        for (float& s : output)
            s = 0.0f;
    }
};

// ---------------------------------------------------------------------------------------------------------
// Shimmer shifter

constexpr int shifterRingSize = 16000;

// The C runtime's generator reduced to 0..32767 (glibc's range is far wider).
inline int randomInteger15()
{
    // Draws come from the shared std::rand state, so any other rand or srand call changes the
    // sequence the shifters see.
    return std::rand() & 0x7FFF;
}

// start, length and position are on the writeCounter timeline; position moves by step per output
// sample and is reduced modulo the ring only when it is read.
struct Grain
{
    int start = 0;
    int length = 0;
    float step = 0.0f;
    float position = 0.0f;
    bool active = false;
};

// Six overlapping windowed grains read the ring at ratio times the input speed; each grain that
// ends is restarted at a random point near the write counter.
struct ShimmerShifter
{
    float ring[shifterRingSize] = {};
    Grain grains[6];
    float ratio = 1.0f;
    int writeCounter = 0;

    ShimmerShifter(int sampleRate, float pitchRatio)
    {
        for (Grain& grain : grains)
            grain.active = true;
        ratio = pitchRatio;
        prepare(sampleRate);
    }

    void prepare(int sampleRate)
    {
        for (float& s : ring)
            s = 0.0f;
        // The grain length scales with the rate: 4000 at 48 kHz, 3675 at 44.1 kHz; at 48 kHz d =
        // 666 staggers the starts 0, 666, …, 3330.
        const int L = static_cast<int>(static_cast<double>(sampleRate) / 48000.0 * 4000.0);
        const int d = L / 6;
        for (int k = 0; k < 6; ++k)
        {
            grains[k].start = k * d;
            grains[k].length = L;
            grains[k].step = ratio;
            // Positions begin at 0 while starts are k·d, so grain k stays silent (t < 0, window 0)
            // until its position reaches its start.
            grains[k].position = 0.0f;
        }
        writeCounter = 0;
    }

    // Returns count if the grain is still active after filling the block, otherwise the number of
    // samples written up to and including the one on which it ended.
    int renderGrain(Grain& grain, int count, float* output)
    {
        if (!grain.active)
            return 0;
        int i = 0;
        while (i < count && grain.active)
        {
            const float t =
                (grain.position - static_cast<float>(grain.start)) / static_cast<float>(grain.length);
            float w;
            if (t < 0.0f)
            {
                w = 0.0f;
            }
            else
            {
                // Triangle a peaks at t = 0.5; the window built from it is 0 at the ends, 1 at the
                // middle and 0.5 at t = 0.25.
                const float a = t <= 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
                w = (1.0f - (1.0f - a) * (1.0f - a)) * a + a * a * (1.0f - a);
            }
            // At an integer position floor and ceil coincide and the fraction is 0, so the read is
            // exact.
            const int f = static_cast<int>(std::floor(grain.position));
            const int g = static_cast<int>(std::ceil(grain.position));
            const float fraction = grain.position - static_cast<float>(f);
            const float sample =
                fraction * ring[g % shifterRingSize] + (1.0f - fraction) * ring[f % shifterRingSize];
            output[i] = output[i] + sample * w;
            grain.position = grain.position + grain.step;
            if (grain.position >= static_cast<float>(grain.start + grain.length))
                grain.active = false;
            ++i;
        }
        return grain.active ? count : i;
    }

    // The counter and every grain are each reduced by a multiple of the ring size, so ring indices
    // taken modulo the size are unchanged while the float positions stay small enough to keep
    // their fractions; a start of 1,003,500 becomes 11,500.
    void rebasePositions()
    {
        writeCounter = writeCounter % shifterRingSize;
        for (Grain& grain : grains)
        {
            const int s = grain.start - grain.start % shifterRingSize;
            grain.start = grain.start - s;
            grain.position = grain.position - static_cast<float>(s);
        }
    }

    void process(const float* input, float* output, int count)
    {
        // Input is written 4000 samples ahead of writeCounter, which gives grains reading faster
        // than real time room to run ahead.
        for (int i = 0; i < count; ++i)
            ring[(writeCounter + 4000 + i) % shifterRingSize] = input[i];
        for (int i = 0; i < count; ++i)
            output[i] = 0.0f;
        for (Grain& grain : grains)
        {
            const int c = renderGrain(grain, count, output);
            if (!grain.active)
            {
                const int r1 = randomInteger15();
                // The restart begins where the old grain stopped in this block plus up to 300
                // random samples, and lasts 4000 to 8000 samples.
                grain.start = static_cast<int>(static_cast<float>(writeCounter + c) +
                                               static_cast<float>(r1) / 32767.0f * 300.0f);
                grain.position = static_cast<float>(grain.start);
                const int r2 = randomInteger15();
                grain.length = static_cast<int>((static_cast<float>(r2) / 32767.0f + 1.0f) * 4000.0f);
                grain.active = true;
                // The remainder of the block is rendered from output index c, so the restart fills
                // only the samples the old grain left.
                if (c < count)
                    renderGrain(grain, count - c, output + c);
            }
        }
        // Six overlapping grains are scaled by 1/√3.
        const float norm = 1.0f / std::sqrt(3.0f);
        for (int i = 0; i < count; ++i)
            output[i] = output[i] * norm;
        writeCounter = writeCounter + count;
        // Rebasing past a million samples keeps grain positions within float precision.
        if (writeCounter > 1000000)
            rebasePositions();
    }
};

// ---------------------------------------------------------------------------------------------------------
// Parameter mapping

inline double toRealValue(double x, int index)
{
    // Maps a normalised 0..1 value to engine units per parameter index; unknown indices give 0.
    switch (index)
    {
    case 0:
    case 1:
        // −30..0 dB; decibelsToGain turns −30 into exact silence, so x = 0 mutes.
        return 30.0 * x - 30.0;
    case 2:
    {
        const float xf = static_cast<float>(x);
        // 0.001001001 is about 1/999, so the curve runs 0..1; x = 0.5 gives about 0.0307 and a
        // decay of about 1.89 s, out of 0.05..60 s.
        const float curve = (std::pow(10.0f, 3.0f * xf) - 1.0f) * 0.001001001f;
        return static_cast<double>(curve) * 59.95 + 0.05;
    }
    case 3:
        return x;
    case 4:
    case 5:
        return 0.9 * x + 0.1;
    case 6:
    {
        const float xf = static_cast<float>(x);
        // (2^(4x) − 1)/15 runs 0..1, which gives 20..2000 Hz here and 200..16000 Hz for index 7.
        return static_cast<double>((std::pow(2.0f, 4.0f * xf) - 1.0f) * 0.06666667f * 1980.0f + 20.0f);
    }
    case 7:
    {
        const float xf = static_cast<float>(x);
        return static_cast<double>((std::pow(2.0f, 4.0f * xf) - 1.0f) * 0.06666667f * 15800.0f + 200.0f);
    }
    case 8:
        return x;
    case 9:
        return 2.0 * x;
    case 10:
    case 11:
        return 10.0 * x - 10.0;
    case 12:
        // Truncation gives 1..12: x = 1 gives 12.999, which truncates to 12.
        return static_cast<double>(static_cast<int>(11.999 * x + 1.0));
    case 13:
        return static_cast<double>(static_cast<int>(5.999 * x));
    case 14:
        // Exactly 0.5 maps to 0.
        return x > 0.5 ? 1.0 : 0.0;
    case 15:
        return static_cast<double>(static_cast<int>(2.999 * x));
    case 16:
        return x > 0.5 ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Block operations

inline void scaleBlock(float* block, float gain, int count)
{
    for (int k = 0; k < count; ++k)
        block[k] = gain * block[k];
}

// The products and sums follow this order, gain·source + target, on purpose.
inline void addScaledBlock(float* target, const float* source, float gain, int count)
{
    for (int k = 0; k < count; ++k)
        target[k] = gain * source[k] + target[k];
}

// Odd rational curve: near 0 its slope is 1 (0.5x/0.5), and for large |x| the x⁵ terms dominate,
// so the output tends to ±1; 0 maps to 0.
inline void saturateBlock(float* block, int count)
{
    for (int k = 0; k < count; ++k)
    {
        const float x = block[k];
        const float ax = std::fabs(x);
        const float x2 = x * x;
        const float x3 = x * x * x;
        const float x4 = x * x * x * x;
        const float numerator = 0.25f * x4 * x + ax * x3 + 0.46247387f * x * ax + 0.5f * x;
        const float denominator = 0.25f * x4 * ax + x4 + 0.46247387f * x2 + 0.42394763f * ax + 0.5f;
        block[k] = numerator / denominator;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The engine

struct ReverbEngine
{
    // Pitch ratios 0.5 and 2.0.
    ShimmerShifter downShifter;
    ShimmerShifter upShifter;
    ModulatedDelay delays[4];
    ModulatedAllpass loopAllpasses[8];
    ModulatedAllpass diffusers[12];
    EngineFilter highCut;
    EngineFilter lowCut;
    EngineFilter highs;
    EngineFilter lows;
    // Diffuser times are scaled by earlySize; the last seven diffuser rates are 0, so their phase
    // stays at 0 and they read at a fixed baseDelay.
    float diffuserDelayMs[12] = {56.797f,  59.12f,  65.1785f, 67.324f, 69.7954f, 72.55f,
                                 75.6531f, 80.804f, 83.157f,  86.45f,  90.234f,  96.194f};
    float loopDelayMs[4] = {70.312f, 78.5123f, 87.9312f, 92.1576f};
    float delayMs[4] = {73.459f, 95.961f, 104.1248f, 117.934f};
    float diffuserRateHz[12] = {0.65f, 0.85f, 0.95f, 1.15f, 1.45f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float loopRateHz[4] = {0.62f, 0.74f, 0.82f, 0.86f};
    float delayRateHz[4] = {0.47f, 0.53f, 0.59f, 0.61f};
    int sampleRate = 0;
    // In stereo mode channel 0 handles the left side and any other value the right.
    std::uint8_t channelIndex = 0;
    bool stereo = false;
    float feedback = 0.0f;
    float decay = 5.0f;
    float wet = 0.0f;
    float dry = 1.0f;
    float earlySize = 0.1f;
    float lateScale = 1.0f;
    float lateSize = 0.1f;
    float modulate = 0.2f;
    float modRate = 0.5f;
    float loopAllpassGain = 0.7f;
    int stages = 4;
    bool freeze = false;
    // Per-chunk smoothed freeze state, moving from 0 toward 1 while freeze is on.
    float freezeSmooth = 0.0f;
    int shimmerMode = 0;
    int saturateMode = 0;

    ReverbEngine(int rate, std::uint8_t channel)
        : downShifter(rate, 0.5f), upShifter(rate, 2.0f), highCut(2, static_cast<float>(rate)),
          lowCut(3, static_cast<float>(rate)), highs(8, static_cast<float>(rate)),
          lows(7, static_cast<float>(rate))
    {
        sampleRate = rate;
        channelIndex = channel;
        highCut.frequency = 20000.0f;
        lowCut.frequency = 20.0f;
        lows.setGainDecibels(0.0f);
        lows.frequency = 150.0f;
        highs.setGainDecibels(0.0f);
        highs.frequency = 4000.0f;
        recompute();
    }

    // At or below −30 the gain is exactly 0; otherwise it is 10^(v/20), with the exponent rounded
    // from double: v = −6 gives about 0.501.
    static float decibelsToGain(double v)
    {
        if (v <= -30.0)
            return 0.0f;
        return std::pow(10.0f, static_cast<float>(v * 0.05));
    }

    void setEngineParameter(int index, double normalised)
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
            // 0.97 at x = 0 down to 0.5 at x = 1.
            loopAllpassGain = static_cast<float>((1.0 - v) * 0.47 + 0.5);
            break;
        case 4:
            earlySize = static_cast<float>(v);
            break;
        case 5:
            lateSize = static_cast<float>(v);
            // lateScale runs 0.2..1 over the parameter, so for lateSize 0.1..1 it is 0.28..1.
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
            stages = static_cast<int>(v);
            break;
        case 13:
            shimmerMode = static_cast<int>(v);
            break;
        case 14:
            stereo = v == 1.0;
            // Every write to index 14 clears all engine memory, even when the value stays the
            // same.
            clear();
            break;
        case 15:
            saturateMode = static_cast<int>(v);
            break;
        case 16:
            freeze = v > 0.5;
            break;
        default:
            break;
        }
        // Every parameter write ends in a full recompute of coefficients and stage settings.
        recompute();
    }

    void setSampleRate(int rate)
    {
        sampleRate = rate;
        highCut.setSampleRate(static_cast<float>(rate));
        lowCut.setSampleRate(static_cast<float>(rate));
        lows.setSampleRate(static_cast<float>(rate));
        highs.setSampleRate(static_cast<float>(rate));
        // prepare clears the shifter rings; delay and all-pass rings are left as they are, and
        // only their lengths change through recompute.
        downShifter.prepare(rate);
        upShifter.prepare(rate);
        recompute();
    }

    // Shifter rings are zeroed, but grain positions and writeCounter are kept.
    void clear()
    {
        for (float& s : downShifter.ring)
            s = 0.0f;
        for (float& s : upShifter.ring)
            s = 0.0f;
        for (ModulatedDelay& line : delays)
            line.clearMemory();
        for (ModulatedAllpass& stage : loopAllpasses)
            stage.clearMemory();
        for (ModulatedAllpass& stage : diffusers)
            stage.clearMemory();
        highCut.reset();
        lowCut.reset();
        highs.reset();
        lows.reset();
    }

    void recompute()
    {
        highCut.computeCoefficients();
        lowCut.computeCoefficients();
        lows.computeCoefficients();
        highs.computeCoefficients();

        // Feedback gives a 60 dB drop after decay seconds: for lateSize 1 and decay 2, passTime
        // 0.15, exponent −0.225 and feedback ≈ 0.596.
        const float passTime = static_cast<float>(0.15 * static_cast<double>(std::sqrt(lateSize)));
        const float exponent = (-60.0f / (decay / passTime)) / 20.0f;
        feedback = static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));

        const double fs = static_cast<double>(sampleRate);
        const float fsf = static_cast<float>(sampleRate);
        for (int k = 0; k < 12; ++k)
        {
            ModulatedAllpass& stage = diffusers[k];
            stage.gain = 0.73f;
            stage.interpolate = true;
            // At earlySize 1 and 48 kHz the first diffuser is 56.797 ms × 48 = 2726.256, which
            // truncates to 2726 samples.
            stage.baseDelay = static_cast<int>(static_cast<double>(diffuserDelayMs[k]) * 0.001 *
                                               static_cast<double>(earlySize) * fs);
            stage.rate = diffuserRateHz[k] / fsf * modRate;
            // Depth in samples; updateModulation lowers it if it reaches baseDelay.
            stage.depth = modulate * 60.0f;
        }
        for (int j = 0; j < 4; ++j)
        {
            ModulatedAllpass& stage = loopAllpasses[j];
            stage.gain = loopAllpassGain;
            stage.interpolate = true;
            stage.baseDelay = static_cast<int>(static_cast<double>(loopDelayMs[j]) * 0.001 *
                                               static_cast<double>(lateScale) * fs);
            stage.rate = loopRateHz[j] / fsf * modRate;
            stage.depth = modulate * 60.0f;
        }
        for (int j = 0; j < 4; ++j)
        {
            ModulatedDelay& line = delays[j];
            // At lateSize 1 and 48 kHz the last line is 117.934 × 48 = 5660.8, which truncates to
            // 5660 samples.
            line.baseLength = static_cast<int>(static_cast<double>(delayMs[j]) * 0.001 *
                                               static_cast<double>(lateSize) * fs);
            line.rate = static_cast<double>(delayRateHz[j] / fsf * modRate);
            // The first line sweeps eight times deeper than the other three.
            line.depth = static_cast<double>(modulate * (j == 0 ? 200.0f : 25.0f));
        }
    }

    void processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count)
    {
        // In mono mode both sides are written; in stereo mode only this engine's side. These flags
        // equal readLeft and readRight in processChunk, so input pointers advance only for the
        // sides that are read.
        const bool renderLeft = !(channelIndex != 0 && stereo);
        const bool renderRight = !(channelIndex == 0 && stereo);
        float chunkLeft[maxChunk] = {};
        float chunkRight[maxChunk] = {};
        while (count > 0)
        {
            const int m = count < maxChunk ? count : maxChunk;
            processChunk(inLeft, inRight, chunkLeft, chunkRight, m);
            if (renderLeft)
            {
                for (int k = 0; k < m; ++k)
                    outLeft[k] = chunkLeft[k];
                inLeft += m;
                outLeft += m;
            }
            if (renderRight)
            {
                for (int k = 0; k < m; ++k)
                    outRight[k] = chunkRight[k];
                inRight += m;
                outRight += m;
            }
            count -= m;
        }
    }

    void processChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int m)
    {
        // One-pole step of 5% per chunk toward the freeze target, so after one frozen chunk from 0
        // it is 0.05 and c = 0.95·feedback + 0.05.
        freezeSmooth =
            static_cast<float>(0.05 * (freeze ? 1.0 : 0.0) + 0.95 * static_cast<double>(freezeSmooth));
        const float c = (1.0f - freezeSmooth) * feedback + freezeSmooth;

        // Modes 0 dry voice only, 1 up, 2 down, 3 dry+up, 4 dry+down, 5 all three; norm is
        // 1/√voices, about 0.577 for mode 5.
        const bool up = shimmerMode == 1 || shimmerMode == 3 || shimmerMode == 5;
        const bool down = shimmerMode == 2 || shimmerMode == 4 || shimmerMode == 5;
        const bool keep = shimmerMode == 0 || shimmerMode == 3 || shimmerMode == 4 || shimmerMode == 5;
        const int voices = (up ? 1 : 0) + (down ? 1 : 0) + (keep ? 1 : 0);
        const float norm =
            static_cast<float>(1.0 / static_cast<double>(std::sqrt(static_cast<float>(voices))));

        float mix[maxChunk];
        float diffused[maxChunk];
        float upBlock[maxChunk];
        float downBlock[maxChunk];
        for (int k = 0; k < maxChunk; ++k)
        {
            mix[k] = 0.0f;
            diffused[k] = 0.0f;
            upBlock[k] = 0.0f;
            downBlock[k] = 0.0f;
        }

        const bool readLeft = !stereo || channelIndex == 0;
        const bool readRight = !stereo || channelIndex != 0;
        // Mono mode averages both inputs; stereo mode takes one side at unity.
        const float g = stereo ? 1.0f : 0.5f;
        for (int k = 0; k < m; ++k)
            mix[k] = 0.0f;
        if (readLeft)
            addScaledBlock(mix, inLeft, g, m);
        if (readRight)
            addScaledBlock(mix, inRight, g, m);

        // The filters run in place, which process allows because it reads each input before
        // writing.
        highCut.process(mix, mix, m);
        lowCut.process(mix, mix, m);

        // All twelve diffusers always run; stages only chooses which output is tapped, so the
        // unused stages still keep their state.
        diffusers[0].process(mix, m);
        for (int k = 1; k < 12; ++k)
            diffusers[k].process(diffusers[k - 1].output, m);
        for (int k = 0; k < m; ++k)
            diffused[k] = diffusers[stages - 1].output[k];

        // A shifter runs only when its voice is selected, so an unselected shifter's ring stops
        // taking input.
        if (up)
            upShifter.process(diffused, upBlock, m);
        if (down)
            downShifter.process(diffused, downBlock, m);
        // Without the dry voice the whole diffused block is zeroed, so only shifted voices remain.
        if (!keep)
            for (int k = 0; k < maxChunk; ++k)
                diffused[k] = 0.0f;
        if (up)
            addScaledBlock(diffused, upBlock, 1.0f, m);
        if (down)
            addScaledBlock(diffused, downBlock, 1.0f, m);
        scaleBlock(diffused, norm, m);

        for (int i = 0; i < 4; ++i)
        {
            for (int k = 0; k < m; ++k)
                mix[k] = diffused[k];
            const float* previous = delays[(i + 3) % 4].output;
            for (int k = 0; k < m; ++k)
                mix[k] = mix[k] + c * previous[k];
            if (i == 0)
            {
                if (saturateMode == 1)
                {
                    saturateBlock(mix, m);
                }
                else if (saturateMode == 2)
                {
                    for (int k = 0; k < m; ++k)
                    {
                        const float x = mix[k];
                        mix[k] = x < -2.0f ? -2.0f : (x > 2.0f ? 2.0f : x);
                    }
                }
                lows.process(mix, mix, m);
                highs.process(mix, mix, m);
            }
            loopAllpasses[2 * i].process(mix, m);
            loopAllpasses[2 * i + 1].process(loopAllpasses[2 * i].output, m);
            delays[i].process(loopAllpasses[2 * i + 1].output, m);
        }

        if (readLeft)
            renderSide(outLeft, delays[0].output, delays[2].output, inLeft, m);
        if (readRight)
            renderSide(outRight, delays[1].output, delays[3].output, inRight, m);

        // Once per chunk, a filter history that has sunk below 1e-30 in every slot is cleared, so that a tail
        // ends in exact silence instead of a rounding limit cycle.
        highCut.settle();
        lowCut.settle();
        lows.settle();
        highs.settle();
    }

    // The output is 0.5·(wet·a + wet·b) + dry·input, so the two wet lines are averaged before the
    // dry signal is added.
    void renderSide(float* out, const float* first, const float* second, const float* input, int m) const
    {
        for (int k = 0; k < m; ++k)
            out[k] = 0.0f;
        addScaledBlock(out, first, wet, m);
        addScaledBlock(out, second, wet, m);
        scaleBlock(out, 0.5f, m);
        addScaledBlock(out, input, dry, m);
    }
};

inline std::unique_ptr<ReverbEngine> makeEngine(int sampleRate, std::uint8_t channelIndex)
{
    return std::make_unique<ReverbEngine>(sampleRate, channelIndex);
}

} // namespace reference
