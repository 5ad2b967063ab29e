#pragma once

#include <algorithm>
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
    void add (const float* const* input, const float* const* output, int numChannels, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const int ch = numChannels > 1 && std::abs (input[1][i]) > std::abs (input[0][i]) ? 1 : 0;
            const double in = std::abs (static_cast<double> (input[ch][i]));
            if (! (in >= kQuietest))
                continue;
            const double gainDb = 20.0 * std::log10 (std::abs (static_cast<double> (output[ch][i])) / in);
            if (! std::isfinite (gainDb))
                continue;
            smallest = std::min (smallest, gainDb);
            largest = std::max (largest, gainDb);
            sumDb += gainDb;
            ++frames;
        }
    }

    bool measured() const { return frames > 0; }
    double smallestDb() const { return smallest; }
    double largestDb() const { return largest; }
    double meanDb() const { return frames > 0 ? sumDb / static_cast<double> (frames) : 0.0; }

    // -80 dBFS: below this a float sample's rounding shows in the ratio.
    static constexpr double kQuietest = 1e-4;

private:
    double smallest = std::numeric_limits<double>::infinity();
    double largest = -std::numeric_limits<double>::infinity();
    double sumDb = 0.0;
    int64_t frames = 0;
};
} // namespace quillmar::render
