#pragma once

#include "TruePeak.h"

#include <optional>
#include <vector>

#include <ebur128.h>

namespace quillmar::render
{
struct LoudnessSummary
{
    double integratedLufs = 0.0; // -inf for silence
    double rangeLu = 0.0;
    double truePeakDbtp = 0.0;   // -inf for silence
    // The loudest 400 ms block and 3 s window (-inf for silence, or where
    // the file is shorter).
    double maxMomentaryLufs = 0.0, maxShortTermLufs = 0.0;
};

// EBU R128 measurement of one signal as it streams past: integrated
// loudness, and as asked the loudness range with the short-term loudness
// (3 s window) every 100 ms for the plot, and the true peak. A mono signal
// counts as dual mono, as it is heard from two speakers.
//
// libebur128 filters the signal and gives the mean square of each 100 ms
// part. Its own integrated loudness and range sum the signal again for every
// 400 ms block and 3 s window, four and three times over, more than the
// filtering costs; here every block and window is the mean of its parts,
// gated as libebur128 gates them, which gives its results to within rounding.
class LoudnessMeter
{
public:
    struct Measures
    {
        bool rangeAndShortTerm = true;
        bool truePeak = true;
    };

    LoudnessMeter (int numChannels, int sampleRate, Measures measures);
    ~LoudnessMeter();

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    template <typename Sample>
    void add (const Sample* const* channels, int count);

    // What was not asked for reads 0.
    LoudnessSummary summary() const;
    const std::vector<float>& shortTerm() const { return shortTermPoints; }
    // The true peak meter's, for the true-peak ceiling's safety margin.
    double truePeakGain() const { return truePeak ? truePeak->largestGain() : 1.0; }

    static constexpr double kPointSeconds = 0.1;

private:
    template <typename Sample>
    void feed (const Sample* const* channels, int offset, int count);
    void endPart();
    double integrated() const;
    double range() const;
    double meanOfParts (size_t end, size_t count) const;
    double loudestOf (size_t count) const;

    ebur128_state* state;
    Measures measures;
    int numChannels, framesPerPart, framesToPartEnd;
    std::vector<float> interleavedFloats;
    std::vector<double> interleavedDoubles;
    std::vector<double> parts; // mean square of each whole 100 ms part, weighted over the channels
    std::vector<float> shortTermPoints;
    std::optional<TruePeakMeter> truePeak;
};
} // namespace quillmar::render
