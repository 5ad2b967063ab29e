#include "TruePeak.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillmar::render
{
namespace
{
constexpr int kTaps = 49;
constexpr int kStretch = 1024;
constexpr int kSkipStretch = 64;

// Written the way libebur128 writes it, so the comparisons and maxima give
// the same result for every value, NaN included (it never counts).
inline double magnitude (double v) { return v > -v ? v : -v; }
inline double larger (double candidate, double peak) { return candidate > peak ? candidate : peak; }

// Two lanes of the same IEEE arithmetic.
typedef double Pair __attribute__ ((vector_size (2 * sizeof (double))));
typedef float FloatPair __attribute__ ((vector_size (2 * sizeof (float))));

inline Pair load (const double* p)
{
    Pair v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline Pair larger (Pair candidate, Pair peak) { return candidate > peak ? candidate : peak; }

// The magnitude of outputs as libebur128 keeps them: rounded to float.
inline Pair roundedMagnitude (Pair sums)
{
    const Pair v = __builtin_convertvector (__builtin_convertvector (sums, FloatPair), Pair);
    return v > -v ? v : -v;
}
} // namespace

TruePeakMeter::TruePeakMeter (int numChannels, int sampleRate) : samples (static_cast<size_t> (numChannels))
{
    const unsigned factor = sampleRate < 96000 ? 4u : sampleRate < 192000 ? 2u : 1u;
    if (factor == 1)
        return;

    // libebur128's coefficients, computed with its expressions in its order;
    // the ones it drops as zero are dropped here too.
    phases.resize (factor);
    for (unsigned j = 0; j < kTaps; ++j)
    {
        const double m = static_cast<double> (j) - static_cast<double> (kTaps - 1) / 2.0;
        double c = 1.0;
        if (std::fabs (m) > 0.000001)
            c = std::sin (m * M_PI / factor) / (m * M_PI / factor);
        c *= 0.5 * (1 - std::cos (2 * M_PI * j / (kTaps - 1)));
        if (std::fabs (c) > 0.000001)
        {
            phases[j % factor].coefficients.push_back (c);
            phases[j % factor].delays.push_back (static_cast<int> (j / factor));
            history = std::max (history, static_cast<int> (j / factor));
        }
    }
    for (auto& channel : samples)
        channel.assign (static_cast<size_t> (history + kStretch), 0.0);
    reach = largestGain() * (1.0 + std::ldexp (1.0, -20));
}

template <typename Sample>
void TruePeakMeter::add (const Sample* const* channels, int count)
{
    for (int offset = 0; offset < count; offset += kStretch)
    {
        const int n = std::min (kStretch, count - offset);
        for (size_t ch = 0; ch < samples.size(); ++ch)
        {
            const Sample* in = channels[ch] + offset;
            for (int i = 0; i < n; ++i)
                samplePeak = larger (magnitude (static_cast<double> (in[i])), samplePeak);
            if (phases.empty())
                continue;

            // Rounded to float as libebur128 keeps them, held as doubles: the
            // widening is exact and happens once, not once per tap.
            double* x = samples[ch].data();
            for (int i = 0; i < n; ++i)
                x[history + i] = static_cast<double> (static_cast<float> (static_cast<double> (in[i])));

            // No output can be larger than the inputs it sums times the sum
            // of the coefficients' magnitudes (with room for the rounding):
            // a stretch under the peak so far needs no interpolating, and
            // skipping it leaves the result libebur128's. Once the loudest
            // passage has gone by, most of a file is skipped.
            for (int start = 0; start < n; start += kSkipStretch)
            {
                const int outputs = std::min (kSkipStretch, n - start);
                double inputs = 0.0;
                for (int i = start; i < start + history + outputs; ++i)
                    inputs = larger (magnitude (x[i]), inputs);
                if (inputs * reach < std::max (interpolatedPeak, samplePeak))
                    continue;
                for (const auto& phase : phases)
                    interpolatedPeak = phasePeak (phase, x + history + start, outputs, interpolatedPeak);
            }
            std::memmove (x, x + n, sizeof (double) * static_cast<size_t> (history));
        }
    }
}

template void TruePeakMeter::add (const float* const*, int);
template void TruePeakMeter::add (const double* const*, int);

// Eight outputs at a time, their sums held in registers through all the
// taps: each sum still adds its taps in order, as libebur128's does.
double TruePeakMeter::phasePeak (const Phase& phase, const double* x, int count, double peak)
{
    const size_t taps = phase.coefficients.size();
    const double* coefficients = phase.coefficients.data();
    const int* delays = phase.delays.data();
    Pair peaks { peak, peak };
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        Pair s0 {}, s1 {}, s2 {}, s3 {};
        for (size_t t = 0; t < taps; ++t)
        {
            const double c = coefficients[t];
            const double* delayed = x + i - delays[t];
            s0 += load (delayed) * c;
            s1 += load (delayed + 2) * c;
            s2 += load (delayed + 4) * c;
            s3 += load (delayed + 6) * c;
        }
        peaks = larger (roundedMagnitude (s0), peaks);
        peaks = larger (roundedMagnitude (s1), peaks);
        peaks = larger (roundedMagnitude (s2), peaks);
        peaks = larger (roundedMagnitude (s3), peaks);
    }
    peak = larger (peaks[1], peaks[0]);
    for (; i < count; ++i)
    {
        double sum = 0.0;
        for (size_t t = 0; t < taps; ++t)
            sum += x[i - delays[t]] * coefficients[t];
        peak = larger (magnitude (static_cast<double> (static_cast<float> (sum))), peak);
    }
    return peak;
}

double TruePeakMeter::peak() const
{
    return std::max (interpolatedPeak, samplePeak);
}

double TruePeakMeter::largestGain() const
{
    double gain = 1.0;
    for (const auto& phase : phases)
    {
        double sum = 0.0;
        for (double c : phase.coefficients)
            sum += std::fabs (c);
        gain = std::max (gain, sum);
    }
    return gain;
}
} // namespace quillmar::render
