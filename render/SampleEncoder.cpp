#include "SampleEncoder.h"

#include "SoundFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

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

    if (bits > 0)
    {
        const double scale = std::ldexp (1.0, bits - 1);
        const int shift = 32 - bits;
        integerSamples.resize (total);
        for (int i = 0; i < count; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const double x = static_cast<double> (channels[ch][i]);
                double q = std::nearbyint (x * scale + (dither ? ditherStep() : 0.0));
                if (! (q >= -scale && q <= scale - 1.0))
                {
                    // Non-finite samples never reach here (the reader and the
                    // processor zero them); should one, it is written as 0.
                    const bool finite = std::isfinite (x);
                    q = finite ? std::clamp (q, -scale, scale - 1.0) : 0.0;
                    clipped.samples += finite ? 1 : 0;
                    clipped.largest = finite ? std::max (clipped.largest, std::abs (x)) : clipped.largest;
                }
                integerSamples[static_cast<size_t> (i * numChannels + ch)] =
                    static_cast<int32_t> (static_cast<uint32_t> (static_cast<int64_t> (q)) << shift);
                written[ch][i] = static_cast<Sample> (q / scale);
            }
        block.integers = integerSamples.data();
    }
    else if (doubles)
    {
        doubleSamples.resize (total);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < count; ++i)
            {
                const double x = static_cast<double> (channels[ch][i]);
                doubleSamples[static_cast<size_t> (i * numChannels + ch)] = x;
                written[ch][i] = static_cast<Sample> (x);
            }
        block.doubles = doubleSamples.data();
    }
    else
    {
        floatSamples.resize (total);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < count; ++i)
            {
                const float x = static_cast<float> (static_cast<double> (channels[ch][i]));
                floatSamples[static_cast<size_t> (i * numChannels + ch)] = x;
                written[ch][i] = static_cast<Sample> (x);
            }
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
