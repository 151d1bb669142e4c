#include "engine/EngineFilter.h"

#include "engine/VectorKernels.h"

#include <math.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Coefficient = bracket * n, the whole coefficient formed in double from the single-precision quantities and
// rounded to single once on storing (a single bracket would make the double product a no-op). The normaliser
// itself is single precision.
float timesNormaliser(double bracket, float n)
{
    return static_cast<float>(static_cast<double>(bracket) * static_cast<double>(n));
}
} // namespace

// u shrinks to 0 as x approaches 1, so the 1/u term grows toward tan's pole. Worked example, x =
// 0.5: u = 0.75 gives 0.5 * (0.31583526 - 0.0140331 + 1.6982103) ≈ 1.0000063, close to tan(pi/4) =
// 1. The whole sum is evaluated in double and rounded to single once.
float fastTan(float x)
{
    const float u = 1.0f - x * x;
    const double xd = x;
    const double ud = u;
    return static_cast<float>(xd * (0.31583526 - 0.0187108 * ud + 1.27365776 / ud));
}

EngineFilter::EngineFilter(int filterType, float sampleRate)
    : inverseSampleRate(0.0f), gainDecibels(0.0f), q(0.5f), a1(0.0f), a2(0.0f), b0(0.0f), b1(0.0f), b2(0.0f),
      x1(0.0f), x2(0.0f), y1(0.0f), y2(0.0f), type(filterType), frequency(0.0f)
{
    inverseSampleRate = 1.0f / sampleRate;
    gainDecibels = 0.0f;
    // The default frequency is a quarter of the sample rate, so w = 0.25, x = 0.5 and K ≈ 1.
    frequency = sampleRate * 0.25f;
    q = 0.5f;
    reset();
    computeCoefficients();
}

void EngineFilter::setSampleRate(float sampleRate)
{
    inverseSampleRate = 1.0f / sampleRate;
    // frequency stays in Hz, so w changes with the new rate. The history is cleared before the
    // coefficients are recomputed.
    reset();
    computeCoefficients();
}

void EngineFilter::setGainDecibels(float decibels)
{
    // A NaN fails both comparisons and passes unchanged.
    if (decibels < -60.0f)
        gainDecibels = -60.0f;
    else if (decibels > 60.0f)
        gainDecibels = 60.0f;
    else
        gainDecibels = decibels;
}

void EngineFilter::computeCoefficients()
{
    const float g = gainDecibels;
    // This is an amplitude ratio of the gain's magnitude; its sign is carried by boost. For
    // example, 6 dB or -6 dB both give A ≈ 1.995.
    const float A = powf(10.0f, fabsf(g) / 20.0f);
    // w is in cycles per sample, so fastTan(2w) approximates tan(pi * w), the pre-warped K. For
    // example, 1000 Hz at 48000 Hz gives w ≈ 0.0208 and K ≈ 0.0655.
    const float w = frequency * inverseSampleRate;
    const float x = 2.0f * w;
    const float K = fastTan(x);
    const float V = K * K;
    const float KQ = K / q;
    // NaN gains take the cut rows.
    const bool boost = g >= 0.0f;

    switch (type)
    {
    case onePoleLowPass:
    case onePoleHighPass:
    {
        // The pole is r = e^(-2*pi*w). The exponent is formed in double and rounded to single
        // before expf. For example, w = 0.25 gives r ≈ 0.208.
        const float exponent = static_cast<float>(-2.0 * pi * static_cast<double>(w));
        const float r = expf(exponent);
        if (type == onePoleLowPass)
        {
            // With a1 = -r, process adds r * y1. The DC gain is then (1 - r) / (1 - r) = 1.
            b0 = 1.0f - r;
            b1 = 0.0f;
        }
        else
        {
            // b0 + b1 = 0, so the numerator vanishes at DC.
            b0 = -r;
            b1 = r;
        }
        b2 = 0.0f;
        a1 = -r;
        a2 = 0.0f;
        break;
    }
    case lowPass:
    case highPass:
    case bandPass:
    case notch:
    case peak:
    {
        // A cut peak moves A * KQ from the numerator into the denominator. Its response is then
        // the exact inverse of a boost by the same number of decibels.
        const bool peakCut = type == peak && !boost;
        // n is 1 / a0, so every coefficient comes out scaled as if a0 were 1.
        const float n = 1.0f / (1.0f + (peakCut ? A * KQ : KQ) + V);
        const double Vd = V, KQd = KQ;
        const double AKQd = static_cast<double>(A) * KQd;
        // This value is kept because notch and peak reuse it as b1; their b1 and a1 are the same
        // product.
        const float feedback1 = timesNormaliser(2.0 * (Vd - 1.0), n);
        a1 = feedback1;
        a2 = timesNormaliser(1.0 - (peakCut ? AKQd : KQd) + Vd, n);
        if (type == lowPass)
        {
            // b1 is doubled in single precision from the rounded b0, which is exact. The DC gain
            // is 4V / (1 + KQ + V + 2V - 2 + 1 - KQ + V) = 1.
            b0 = timesNormaliser(Vd, n);
            b1 = 2.0f * b0;
            b2 = b0;
        }
        else if (type == highPass)
        {
            b0 = n;
            b1 = -2.0f * n;
            b2 = n;
        }
        else if (type == bandPass)
        {
            // b2 = -b0 puts zeros at DC and at Nyquist.
            b0 = timesNormaliser(KQd, n);
            b1 = 0.0f;
            b2 = -b0;
        }
        else if (type == notch)
        {
            b0 = timesNormaliser(1.0 + Vd, n);
            b1 = feedback1;
            b2 = b0;
        }
        else
        {
            // A boost puts A * KQ in the numerator; a cut's A * KQ is already in n and a2.
            const double forward = boost ? AKQd : KQd;
            b0 = timesNormaliser(1.0 + forward + Vd, n);
            b1 = feedback1;
            b2 = timesNormaliser(1.0 - forward + Vd, n);
        }
        break;
    }
    case lowShelf:
    case highShelf:
    {
        // At 0 dB, A = 1 and SA = S, so every shelf numerator equals its denominator. The filter
        // then passes its input unchanged: b0 = 1, b1 = a1, b2 = a2.
        const float S = sqrtf(2.0f) * K;
        const float SA = sqrtf(2.0f * A) * K;
        const float AV = A * K * K;
        const double Ad = A, Vd = V, Sd = S, SAd = SA, AVd = AV;
        if (type == lowShelf)
        {
            if (boost)
            {
                const float n = 1.0f / (1.0f + S + V);
                b0 = timesNormaliser(1.0 + SAd + AVd, n);
                b1 = timesNormaliser(2.0 * (AVd - 1.0), n);
                b2 = timesNormaliser(1.0 - SAd + AVd, n);
                a1 = timesNormaliser(2.0 * (Vd - 1.0), n);
                a2 = timesNormaliser(1.0 - Sd + Vd, n);
            }
            else
            {
                // A cut swaps the boost's numerator and denominator, so its response is the
                // boost's inverse.
                const float n = 1.0f / (1.0f + SA + AV);
                b0 = timesNormaliser(1.0 + Sd + Vd, n);
                b1 = timesNormaliser(2.0 * (Vd - 1.0), n);
                b2 = timesNormaliser(1.0 - Sd + Vd, n);
                a1 = timesNormaliser(2.0 * (AVd - 1.0), n);
                a2 = timesNormaliser(1.0 - SAd + AVd, n);
            }
        }
        else
        {
            if (boost)
            {
                const float n = 1.0f / (1.0f + S + V);
                b0 = timesNormaliser(Ad + SAd + Vd, n);
                b1 = timesNormaliser(2.0 * (Vd - Ad), n);
                b2 = timesNormaliser(Ad - SAd + Vd, n);
                a1 = timesNormaliser(2.0 * (Vd - 1.0), n);
                a2 = timesNormaliser(1.0 - Sd + Vd, n);
            }
            else
            {
                // The denominator's leading term here is A + SA + V rather than 1, so the
                // normaliser divides by that sum.
                const float n = 1.0f / (A + SA + V);
                b0 = timesNormaliser(1.0 + Sd + Vd, n);
                b1 = timesNormaliser(2.0 * (Vd - 1.0), n);
                b2 = timesNormaliser(1.0 - Sd + Vd, n);
                a1 = timesNormaliser(2.0 * (Vd - Ad), n);
                a2 = timesNormaliser(Ad - SAd + Vd, n);
            }
        }
        break;
    }
    default:
        // Unknown types keep the previous coefficients.
        break;
    }
}

void EngineFilter::process(const float* input, float* output, int count)
{
    // Coefficients and history in locals: a store to output cannot then be taken for a write to the record,
    // and the history stays in registers instead of going through memory every sample.
    const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    float hx1 = x1, hx2 = x2, hy1 = y1, hy2 = y2;
    // For count <= 0 the loop does nothing and the history is stored back unchanged.
    for (int i = 0; i < count; ++i)
    {
        const float x = input[i];
        // The additions are grouped exactly as in runPair and runCascadeLanes.
        const float y = ((c1 * hx1 + c0 * x) + c2 * hx2) - d1 * hy1 - d2 * hy2;
        hx2 = hx1;
        hx1 = x;
        hy2 = hy1;
        hy1 = y;
        // The output is written only after its input sample has been read, which is what lets
        // input and output be one buffer.
        output[i] = y;
    }
    x1 = hx1;
    x2 = hx2;
    y1 = hy1;
    y2 = hy2;
}

void EngineFilter::reset()
{
    x1 = 0.0f;
    x2 = 0.0f;
    y1 = 0.0f;
    y2 = 0.0f;
}

void EngineFilter::settleHistory()
{
    constexpr float inaudible = 1.0e-30f;
    // The history is cleared only when all four values are below the threshold; the coefficients
    // are never touched.
    if (std::fabs(x1) < inaudible && std::fabs(x2) < inaudible && std::fabs(y1) < inaudible &&
        std::fabs(y2) < inaudible)
        reset();
}

namespace
{
// The recursions of processFilterPair, two samples per step so that the histories need no moves between
// samples.
VALDRITH_KERNEL void runPair(EngineFilter& first, EngineFilter& second, float* block, int count)
{
    const float fb0 = first.b0, fb1 = first.b1, fb2 = first.b2, fa1 = first.a1, fa2 = first.a2;
    const float sb0 = second.b0, sb1 = second.b1, sb2 = second.b2, sa1 = second.a1, sa2 = second.a2;
    float fx1 = first.x1, fx2 = first.x2, fy1 = first.y1, fy2 = first.y2;
    float sx1 = second.x1, sx2 = second.x2, sy1 = second.y1, sy2 = second.y2;
    const auto step = [&](const float x)
    {
        const float y = ((fb1 * fx1 + fb0 * x) + fb2 * fx2) - fa1 * fy1 - fa2 * fy2;
        const float z = ((sb1 * sx1 + sb0 * y) + sb2 * sx2) - sa1 * sy1 - sa2 * sy2;
        fx2 = fx1;
        fx1 = x;
        fy2 = fy1;
        fy1 = y;
        sx2 = sx1;
        // The second filter's input history is the first filter's output, y.
        sx1 = y;
        sy2 = sy1;
        sy1 = z;
        return z;
    };
    int i = 0;
    // Samples go in pairs with one left over when count is odd. For example, count = 5 runs pairs
    // at 0 and 2, then sample 4 alone.
    for (; i + 2 <= count; i += 2)
    {
        block[i] = step(block[i]);
        block[i + 1] = step(block[i + 1]);
    }
    if (i < count)
        block[i] = step(block[i]);
    first.x1 = fx1;
    first.x2 = fx2;
    first.y1 = fy1;
    first.y2 = fy2;
    second.x1 = sx1;
    second.x2 = sx2;
    second.y1 = sy1;
    second.y2 = sy2;
}

void runPairBaseline(EngineFilter& first, EngineFilter& second, float* block, int count)
{
    // This build and the AVX2 one compile the same inline kernel; processFilterPair picks one
    // through engineUsesAvx2.
    runPair(first, second, block, count);
}

// The same operations; the three-operand forms need fewer register copies.
VALDRITH_AVX2 void runPairAvx2(EngineFilter& first, EngineFilter& second, float* block, int count)
{
    runPair(first, second, block, count);
}
} // namespace

void processFilterPair(EngineFilter& first, EngineFilter& second, float* block, int count)
{
    if (engineUsesAvx2())
        runPairAvx2(first, second, block, count);
    else
        runPairBaseline(first, second, block, count);
}

namespace
{
// The cascades' first `count` samples, lane l for cascade l; lanes past `Lanes` hold zero coefficients, read
// cascade 0's block and are never stored. Lane-wise single-precision arithmetic is that of the scalar form.
// Four samples of every block at a time are turned from rows (one block each) into columns (one sample of
// every block each) and back.
template <int Lanes>
VALDRITH_KERNEL void runCascadeLanes(const FilterCascade* cascades, int count)
{
    __m128 fb0 = _mm_setzero_ps(), fb1 = fb0, fb2 = fb0, fa1 = fb0, fa2 = fb0;
    __m128 sb0 = fb0, sb1 = fb0, sb2 = fb0, sa1 = fb0, sa2 = fb0;
    __m128 fx1 = fb0, fx2 = fb0, fy1 = fb0, fy2 = fb0;
    __m128 sx1 = fb0, sx2 = fb0, sy1 = fb0, sy2 = fb0;
    float* blocks[4];
    for (int l = 0; l < 4; ++l)
        blocks[l] = cascades[0].block;
    for (int l = 0; l < Lanes; ++l)
    {
        const EngineFilter& f = *cascades[l].first;
        const EngineFilter& g = *cascades[l].second;
        blocks[l] = cascades[l].block;
        fb0[l] = f.b0, fb1[l] = f.b1, fb2[l] = f.b2, fa1[l] = f.a1, fa2[l] = f.a2;
        sb0[l] = g.b0, sb1[l] = g.b1, sb2[l] = g.b2, sa1[l] = g.a1, sa2[l] = g.a2;
        fx1[l] = f.x1, fx2[l] = f.x2, fy1[l] = f.y1, fy2[l] = f.y2;
        sx1[l] = g.x1, sx2[l] = g.x2, sy1[l] = g.y1, sy2[l] = g.y2;
    }
    const auto step = [&](const __m128 x)
    {
        const __m128 y = ((fb1 * fx1 + fb0 * x) + fb2 * fx2) - fa1 * fy1 - fa2 * fy2;
        fx2 = fx1;
        fx1 = x;
        fy2 = fy1;
        fy1 = y;
        const __m128 z = ((sb1 * sx1 + sb0 * y) + sb2 * sx2) - sa1 * sy1 - sa2 * sy2;
        sx2 = sx1;
        sx1 = y;
        sy2 = sy1;
        sy1 = z;
        return z;
    };
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m128 c0 = _mm_loadu_ps(blocks[0] + i);
        __m128 c1 = _mm_loadu_ps(blocks[1] + i);
        __m128 c2 = _mm_loadu_ps(blocks[2] + i);
        __m128 c3 = _mm_loadu_ps(blocks[3] + i);
        // After this transpose, c0 holds sample i of every block, c1 sample i + 1, and so on. The
        // steps then run in sample order, and the second transpose turns the results back into
        // rows.
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        c0 = step(c0);
        c1 = step(c1);
        c2 = step(c2);
        c3 = step(c3);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        _mm_storeu_ps(blocks[0] + i, c0);
        // Lane 0 is always stored; the others only when that many cascades are in use.
        if (Lanes > 1)
            _mm_storeu_ps(blocks[1] + i, c1);
        if (Lanes > 2)
            _mm_storeu_ps(blocks[2] + i, c2);
        if (Lanes > 3)
            _mm_storeu_ps(blocks[3] + i, c3);
    }
    // The count % 4 remaining samples go one at a time. For example, count = 10 gives two
    // transposed groups and two single samples.
    for (; i < count; ++i)
    {
        const __m128 z = step(_mm_setr_ps(blocks[0][i], blocks[1][i], blocks[2][i], blocks[3][i]));
        for (int l = 0; l < Lanes; ++l)
            blocks[l][i] = z[l];
    }
    for (int l = 0; l < Lanes; ++l)
    {
        EngineFilter& f = *cascades[l].first;
        EngineFilter& g = *cascades[l].second;
        f.x1 = fx1[l], f.x2 = fx2[l], f.y1 = fy1[l], f.y2 = fy2[l];
        g.x1 = sx1[l], g.x2 = sx2[l], g.y1 = sy1[l], g.y2 = sy2[l];
    }
}

VALDRITH_KERNEL void runCascades(const FilterCascade* cascades, int n, int count)
{
    // processFilterCascades only gets here with n of 2 to 4, so any other value takes the
    // four-lane form.
    if (n == 2)
        runCascadeLanes<2>(cascades, count);
    else if (n == 3)
        runCascadeLanes<3>(cascades, count);
    else
        runCascadeLanes<4>(cascades, count);
}

void runCascadesBaseline(const FilterCascade* cascades, int n, int count)
{
    runCascades(cascades, n, count);
}

VALDRITH_AVX2 void runCascadesAvx2(const FilterCascade* cascades, int n, int count)
{
    runCascades(cascades, n, count);
}
} // namespace

void processFilterCascades(const FilterCascade* cascades, int n)
{
    assert(n >= 1 && n <= 4);
    // A single cascade runs its whole count without lanes.
    if (n == 1)
    {
        processFilterPair(*cascades[0].first, *cascades[0].second, cascades[0].block, cascades[0].count);
        return;
    }
    // common is the shortest count, and it can be zero or negative.
    int common = cascades[0].count;
    for (int l = 1; l < n; ++l)
        common = std::min(common, cascades[l].count);
    // The vector pass runs only for a positive common length. For example, counts 64, 100 and 80
    // give common = 64; the second cascade then finishes 36 samples from offset 64 and the third
    // 16. With common <= 0, std::max starts each longer cascade from sample 0.
    if (common > 0)
    {
        if (engineUsesAvx2())
            runCascadesAvx2(cascades, n, common);
        else
            runCascadesBaseline(cascades, n, common);
    }
    // Cascades longer than the shortest finish on their own.
    for (int l = 0; l < n; ++l)
        if (cascades[l].count > common)
            processFilterPair(*cascades[l].first, *cascades[l].second,
                              cascades[l].block + std::max(common, 0),
                              cascades[l].count - std::max(common, 0));
}
