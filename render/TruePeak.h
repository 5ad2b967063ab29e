#pragma once

#include <vector>

namespace quillmar::render
{
// The true peak exactly as libebur128 measures it, to the bit: the samples
// rounded to float, oversampled four times below 96 kHz and twice below
// 192 kHz by its 49-tap windowed-sinc interpolator, each output summed in
// double in its order and rounded to float; the sample peak counts too.
// libebur128 walks a ring buffer tap by tap for every output; here each
// output phase runs over a whole stretch of samples, eight outputs at a
// time, which the compiler turns into vector code: several times faster.
class TruePeakMeter
{
public:
    TruePeakMeter (int numChannels, int sampleRate);

    template <typename Sample>
    void add (const Sample* const* channels, int count);

    // Linear, the largest of all channels; 0 before any sample.
    double peak() const;

    // The most the interpolated signal can move when every sample moves by
    // at most 1: how far rounding the samples can shift the true peak.
    double largestGain() const;

private:
    struct Phase
    {
        std::vector<double> coefficients;
        std::vector<int> delays; // in input samples, one per coefficient
    };

    // The largest magnitude of one phase's outputs for `count` inputs from x
    // on (the history before x included), or `peak` if none is larger.
    static double phasePeak (const Phase& phase, const double* x, int count, double peak);

    std::vector<Phase> phases; // none from 192 kHz up: the sample peak alone
    int history = 0;           // input samples kept from one stretch to the next
    double reach = 1.0;        // the largest output over the largest input, and then some
    std::vector<std::vector<double>> samples; // per channel: the history, then the stretch
    double interpolatedPeak = 0.0, samplePeak = 0.0;
};
} // namespace quillmar::render
