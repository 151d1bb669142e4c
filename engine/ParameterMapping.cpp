#include "engine/ParameterMapping.h"

#include <cmath>

namespace
{
// Whole-number results (counts and modes) stay doubles; trunc avoids an out-of-range integer conversion.
double wholePart(double value)
{
    return std::trunc(value);
}

// Cut-frequency curve: the whole expression in single precision, left to right.
double cutFrequency(double normalised, float span, float bottom)
{
    const float x = static_cast<float>(normalised);
    return static_cast<double>((std::pow(2.0f, 4.0f * x) - 1.0f) * 0.06666667f * span + bottom);
}
} // namespace

double toRealValue(double normalised, int index)
{
    const double x = normalised;
    switch (index)
    {
    case 0: // Dry, dB
    case 1: // Wet, dB
        return 30.0 * x - 30.0;
    case 2: // Decay, seconds
    {
        // The power, 3x and the product with 1/999 in single; the rest in double.
        const float xf = static_cast<float>(x);
        const float curve = (std::pow(10.0f, 3.0f * xf) - 1.0f) * 0.001001001f;
        return static_cast<double>(curve) * 59.95 + 0.05;
    }
    case 3: // Diffuse
    case 8: // Modulate
        return x;
    case 4: // EarlySize
    case 5: // LateSize
        return 0.9 * x + 0.1;
    case 6: // LowCut, Hz
        return cutFrequency(x, 1980.0f, 20.0f);
    case 7: // HighCut, Hz
        return cutFrequency(x, 15800.0f, 200.0f);
    case 9: // ModRate
        return 2.0 * x;
    case 10: // Lows, dB
    case 11: // Highs, dB
        return 10.0 * x - 10.0;
    case 12: // Stages, 1..12
        return wholePart(11.999 * x + 1.0);
    case 13: // Shimmer mode, 0..5
        return wholePart(5.999 * x);
    case 14: // Stereo flag
    case 16: // Freeze flag
        return x > 0.5 ? 1.0 : 0.0;
    case 15: // Saturate mode, 0..2
        return wholePart(2.999 * x);
    default:
        return 0.0;
    }
}
