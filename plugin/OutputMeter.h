#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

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

// The largest magnitude in a run of samples, or in the run and a peak so far.
// NaN once any sample is NaN, so a block holding one shows an empty meter.
inline double peakOf (const double* samples, int count, double peakSoFar = 0.0)
{
    double peak = peakSoFar;
    bool sawNaN = std::isnan (peakSoFar);
    for (int i = 0; i < count; ++i)
    {
        const double magnitude = std::abs (samples[i]);
        peak = magnitude > peak ? magnitude : peak;
        sawNaN |= std::isnan (magnitude);
    }
    return sawNaN ? std::numeric_limits<double>::quiet_NaN() : peak;
}
} // namespace OutputMeter
