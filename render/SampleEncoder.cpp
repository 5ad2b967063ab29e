#include "SampleEncoder.h"

#include "SoundFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>
#include <utility>

namespace quillmar::render
{
namespace
{
// Every writing of a file starts the dither from here, so the same render
// gives the same bytes.
constexpr uint64_t kDitherSeed = 0x9e3779b97f4a7c15ull;
} // namespace

SampleEncoder::SampleEncoder (int format, int channels, bool withDither)
    : bits (integerBits (format)), numChannels (channels), doubles (subtypeOf (format) == SF_FORMAT_DOUBLE),
      dither (withDither && bits > 0), noise (kDitherSeed)
{
}

// Two uniform draws in [0, 1) from xorshift64*, summed and centred: a
// triangular density over (-1, 1) steps, whose noise does not follow the signal.
double SampleEncoder::ditherStep()
{
    const auto uniform = [this] {
        noise ^= noise >> 12;
        noise ^= noise << 25;
        noise ^= noise >> 27;
        return static_cast<double> ((noise * 0x2545f4914f6cdd1dull) >> 11) * 0x1p-53;
    };
    const double a = uniform();
    return a + uniform() - 1.0;
}

template <typename Sample>
EncodedSamples SampleEncoder::encode (const Sample* const* channels, Sample* const* written, int count)
{
    const size_t total = static_cast<size_t> (count) * static_cast<size_t> (numChannels);
    EncodedSamples block;
    block.frames = count;

    // Each sample goes to its place among the interleaved ones and, when
    // asked, back to `written`; the choices are made once per block.
    const auto convert = [&] (auto& target, auto toOutput, auto echo) {
        target.resize (total);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < count; ++i)
            {
                const auto value = toOutput (static_cast<double> (channels[ch][i]));
                target[static_cast<size_t> (i * numChannels + ch)] = value.first;
                if constexpr (decltype (echo)::value)
                    written[ch][i] = static_cast<Sample> (value.second);
            }
    };
    const auto withEcho = [&] (auto target, auto toOutput) {
        written != nullptr ? convert (target.get(), toOutput, std::true_type {}) : convert (target.get(), toOutput, std::false_type {});
    };

    if (bits > 0)
    {
        const double scale = std::ldexp (1.0, bits - 1), step = 1.0 / scale;
        const int shift = 32 - bits;
        const auto toInteger = [&] (auto dithered) {
            return [&, dithered] (double x) {
                double q = std::nearbyint (x * scale + (decltype (dithered)::value ? ditherStep() : 0.0));
                if (! (q >= -scale && q <= scale - 1.0))
                {
                    // Non-finite samples never reach here (the reader and the
                    // processor zero them); should one, it is written as 0.
                    const bool finite = std::isfinite (x);
                    q = finite ? std::clamp (q, -scale, scale - 1.0) : 0.0;
                    clipped.samples += finite ? 1 : 0;
                    clipped.largest = finite ? std::max (clipped.largest, std::abs (x)) : clipped.largest;
                }
                return std::pair<int32_t, double> (static_cast<int32_t> (static_cast<uint32_t> (static_cast<int64_t> (q)) << shift), q * step);
            };
        };
        if (dither)
            withEcho (std::ref (integerSamples), toInteger (std::true_type {}));
        else
            withEcho (std::ref (integerSamples), toInteger (std::false_type {}));
        block.integers = integerSamples.data();
    }
    else if (doubles)
    {
        withEcho (std::ref (doubleSamples), [] (double x) { return std::pair<double, double> (x, x); });
        block.doubles = doubleSamples.data();
    }
    else
    {
        withEcho (std::ref (floatSamples), [] (double x) {
            const float f = static_cast<float> (x);
            return std::pair<float, double> (f, f);
        });
        block.floats = floatSamples.data();
    }
    return block;
}

template EncodedSamples SampleEncoder::encode (const float* const*, float* const*, int);
template EncodedSamples SampleEncoder::encode (const double* const*, double* const*, int);

double SampleEncoder::largestError (int format, bool dither)
{
    // Integers: half a step to the nearest, a whole one where the top value
    // is clipped, and a step more with dither; floating point: half a unit
    // in the last place of a sample at full scale.
    const int bits = integerBits (format);
    if (bits > 0)
        return std::ldexp (dither ? 2.0 : 1.0, 1 - bits);
    return std::ldexp (1.0, subtypeOf (format) == SF_FORMAT_DOUBLE ? -53 : -24);
}
} // namespace quillmar::render
