#pragma once

#include <cmath>
#include <cstdint>

// The output meter's steps: a block shows how many of these linear levels
// its peak reaches (-100, -48, -36, -24, -18, -12, -9, -6, -3, 0 and +3 dB).
namespace OutputMeter
{
inline constexpr double kStepLevels[] = { 0.00001, 0.00398, 0.01584, 0.06309, 0.12589, 0.25118,
                                          0.35481, 0.50118, 0.70794, 1.0, 1.41253 };

// A NaN peak reaches no step.
inline int32_t stepFor (double peak)
{
    int32_t step = 0;
    for (double level : kStepLevels)
        if (peak >= level)
            ++step;
    return step;
}

// Folds a sample (or another peak) into a running peak of magnitudes. A NaN
// stays once seen, so a block holding one shows an empty meter.
inline double peakWith (double peak, double sample)
{
    const double magnitude = std::abs (sample);
    return magnitude > peak || std::isnan (magnitude) ? magnitude : peak;
}
} // namespace OutputMeter
