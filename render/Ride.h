#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quillmar::render
{
// The gain the processor applied, frame by frame: output over input on the
// louder channel, skipped where the input is too quiet for the ratio to
// mean anything. The processor applies one gain to both channels.
class RideMeter
{
public:
    template <typename Sample>
    void add (const Sample* const* input, const Sample* const* output, int numChannels, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const int ch = numChannels > 1 && std::abs (input[1][i]) > std::abs (input[0][i]) ? 1 : 0;
            const double in = std::abs (static_cast<double> (input[ch][i]));
            if (! (in >= kQuietest))
                continue;
            const double ratio = std::abs (static_cast<double> (output[ch][i])) / in;
            if (! (ratio > 0.0 && ratio <= DBL_MAX))
                continue; // no gain in dB to speak of
            smallest = std::min (smallest, ratio);
            largest = std::max (largest, ratio);
            // The mean in dB is the logarithm of the product of the ratios,
            // kept as a mantissa and an exponent: no logarithm per frame.
            int exponent = 0;
            product = std::frexp (product * ratio, &exponent);
            productExponent += exponent;
            ++frames;
        }
    }

    bool measured() const { return frames > 0; }
    double smallestDb() const { return 20.0 * std::log10 (smallest); }
    double largestDb() const { return 20.0 * std::log10 (largest); }
    double meanDb() const
    {
        return frames > 0 ? 20.0 * (std::log10 (product) + static_cast<double> (productExponent) * std::log10 (2.0))
                                / static_cast<double> (frames)
                          : 0.0;
    }

    // -80 dBFS: below this a float sample's rounding shows in the ratio.
    static constexpr double kQuietest = 1e-4;

private:
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    double product = 1.0;
    int64_t productExponent = 0;
    int64_t frames = 0;
};
} // namespace quillmar::render
