#pragma once

#include <vector>

namespace quillmar::render
{
// The peak of the waveform a converter reconstructs from the samples, read at
// 16 times the sample rate: four half-band stages, each adding a point midway
// between every two, through Kaiser-windowed sincs. The first, long one is
// flat (within 0.002 dB) to 0.45 of the sample rate, which is where
// converters' own filters end; the shorter ones after it work on a signal
// already oversampled. Outside the file the signal is silence, and the
// ringing before the first sample and after the last counts.
//
// A 4x meter such as libebur128's misses what lies between its points (up to
// 0.7 dB), and its short filter reads high frequencies low: white noise a
// full decibel low. This one misses at most 0.04 dB between its points.
//
// Only what can pass the peak so far is computed: a stretch whose samples
// could not reach it through the filters' largest gain is skipped, and the
// three short stages run only where the first stage's output comes close.
class ReconstructionPeakMeter
{
public:
    explicit ReconstructionPeakMeter (int numChannels);

    template <typename Sample>
    void add (const Sample* const* channels, int count);
    // Takes in the ringing after the last sample; add nothing after this.
    void finish();

    // Linear, the largest of all channels.
    double peak() const { return best; }
    // The most the reconstruction can move when every sample moves by at most 1.
    double largestGain() const { return reach; }

    struct HalfBand
    {
        int taps;                          // on each side of the new point
        std::vector<float> coefficients;   // for the samples 0.5, 1.5, ... away
        double gain = 0.0;                 // the sum of their magnitudes, both sides
    };

private:
    void process (const std::vector<float>& samples, int start, int end);
    void refine (int at);

    std::vector<HalfBand> stages;
    double reach = 0.0, refineReach = 0.0;
    std::vector<std::vector<float>> buffers; // per channel: context, then samples not processed yet
    int processed = 0;                       // where in the buffers the next block starts
    std::vector<float> twice, chunkPeaks, stageOutputs[3];
    double best = 0.0;
};
} // namespace quillmar::render
