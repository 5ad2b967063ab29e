#pragma once

#include <vector>

#include <ebur128.h>

namespace quillmar::render
{
struct LoudnessSummary
{
    double integratedLufs = 0.0; // -inf for silence
    double rangeLu = 0.0;
    double truePeakDbtp = 0.0;   // -inf for silence
};

// EBU R128 measurement of one signal as it streams past: integrated
// loudness, loudness range, true peak, and the short-term loudness (3 s
// window) every 100 ms for the plot. A mono signal counts as dual mono, as
// it is heard from two speakers.
class LoudnessMeter
{
public:
    LoudnessMeter (int numChannels, int sampleRate);
    ~LoudnessMeter();

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    void add (const float* const* channels, int count);

    LoudnessSummary summary() const;
    const std::vector<float>& shortTerm() const { return shortTermPoints; }

    static constexpr double kPointSeconds = 0.1;

private:
    void feed (const float* const* channels, int offset, int count);

    ebur128_state* state;
    int numChannels, framesPerPoint, framesToNextPoint;
    std::vector<float> interleaved;
    std::vector<float> shortTermPoints;
};
} // namespace quillmar::render
