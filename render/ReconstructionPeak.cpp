#include "ReconstructionPeak.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillmar::render
{
namespace
{
using Stage = ReconstructionPeakMeter::HalfBand;

// Input samples each side that reach a point of the 16x output: the long
// stage's 32, and what the short stages add (4 + 1 + 0.4), rounded up.
constexpr int kContext = 40;
constexpr int kBlock = 1024; // a whole number of windows at 2x
// Input samples of first-stage output computed past each side of a block,
// so that the short stages always have their neighbours (12 points at 2x)
// and the first stage its own (32 beyond them).
constexpr int kEdge = 8;
static_assert (kEdge + 32 <= kContext);
// Points at 2x refined by the short stages at a time, and the 2x points
// each side they read.
constexpr int kWindow = 16;
constexpr int kWindowContext = 12;
static_assert (kBlock % (kWindow / 2) == 0);

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The sinc through the samples 0.5, 1.5, ... away from the new point, under
// a Kaiser window of the given shape.
Stage halfBand (int taps, double beta)
{
    Stage stage { taps, {}, 0.0 };
    for (int j = 0; j < taps; ++j)
    {
        const double t = j + 0.5;
        const double window = besselI0 (beta * std::sqrt (1.0 - (t / taps) * (t / taps))) / besselI0 (beta);
        stage.coefficients.push_back (static_cast<float> (std::sin (M_PI * t) / (M_PI * t) * window));
        stage.gain += 2.0 * std::abs (stage.coefficients.back());
    }
    return stage;
}

typedef float Quad __attribute__ ((vector_size (4 * sizeof (float))));

inline Quad load (const float* p)
{
    Quad v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline Quad magnitudes (Quad v) { return v < -v ? -v : v; }
inline Quad larger (Quad a, Quad b) { return a > b ? a : b; }

// out[2i] = x[i], out[2i + 1] = the point between x[i] and x[i + 1], for i
// in [0, n); reads x[1 - taps] to x[n - 1 + taps]. Sixteen points at a time
// in four sums kept apart, so that each tap's additions do not wait on one
// another; each sum still adds the taps in their order.
void upsample (const Stage& stage, const float* x, int n, float* out)
{
    const int taps = stage.taps;
    const float* c = stage.coefficients.data();
    const auto store = [out, x] (int at, Quad sum) {
        for (int k = 0; k < 4; ++k)
        {
            out[2 * (at + k)] = x[at + k];
            out[2 * (at + k) + 1] = sum[k];
        }
    };
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        Quad s0 {}, s1 {}, s2 {}, s3 {};
        for (int j = 0; j < taps; ++j)
        {
            const float* before = x + i - j;
            const float* after = x + i + 1 + j;
            s0 += (load (before) + load (after)) * c[j];
            s1 += (load (before + 4) + load (after + 4)) * c[j];
            s2 += (load (before + 8) + load (after + 8)) * c[j];
            s3 += (load (before + 12) + load (after + 12)) * c[j];
        }
        store (i, s0);
        store (i + 4, s1);
        store (i + 8, s2);
        store (i + 12, s3);
    }
    for (; i + 4 <= n; i += 4)
    {
        Quad sum {};
        for (int j = 0; j < taps; ++j)
            sum += (load (x + i - j) + load (x + i + 1 + j)) * c[j];
        store (i, sum);
    }
    for (; i < n; ++i)
    {
        float sum = 0.0f;
        for (int j = 0; j < taps; ++j)
            sum += (x[i - j] + x[i + 1 + j]) * c[j];
        out[2 * i] = x[i];
        out[2 * i + 1] = sum;
    }
}

float largestMagnitude (const float* x, int n)
{
    Quad m {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        m = larger (magnitudes (load (x + i)), m);
    float largest = std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
    for (; i < n; ++i)
        largest = std::max (largest, std::abs (x[i]));
    return largest;
}

// The largest sum of magnitudes of one output phase of `stages` run one
// after the other: how far their output can move for inputs moving by 1.
double cascadeGain (const std::vector<Stage>& stages)
{
    constexpr int kLength = 256;
    std::vector<float> x (kLength, 0.0f);
    x[kLength / 2] = 1.0f;
    int factor = 1;
    for (const auto& stage : stages)
    {
        const int n = static_cast<int> (x.size());
        std::vector<float> padded (static_cast<size_t> (n + 2 * stage.taps), 0.0f), y (static_cast<size_t> (2 * n));
        std::copy (x.begin(), x.end(), padded.begin() + stage.taps);
        upsample (stage, padded.data() + stage.taps, n, y.data());
        x = y;
        factor *= 2;
    }
    std::vector<double> sums (static_cast<size_t> (factor), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        sums[i % static_cast<size_t> (factor)] += std::abs (x[i]);
    // Room for the float sums' rounding.
    return *std::max_element (sums.begin(), sums.end()) * (1.0 + 1e-5);
}
} // namespace

ReconstructionPeakMeter::ReconstructionPeakMeter (int numChannels)
    : stages { halfBand (32, 8.0), halfBand (8, 8.0), halfBand (4, 6.0), halfBand (3, 6.0) },
      buffers (static_cast<size_t> (numChannels), std::vector<float> (2 * kContext, 0.0f)),
      // The silence before the file has its ringing too.
      processed (kContext)
{
    reach = cascadeGain (stages);
    refineReach = cascadeGain ({ stages.begin() + 1, stages.end() });
}

template <typename Sample>
void ReconstructionPeakMeter::add (const Sample* const* channels, int count)
{
    for (size_t ch = 0; ch < buffers.size(); ++ch)
    {
        auto& samples = buffers[ch];
        const size_t at = samples.size();
        samples.resize (at + static_cast<size_t> (count));
        for (int i = 0; i < count; ++i)
            samples[at + static_cast<size_t> (i)] = static_cast<float> (static_cast<double> (channels[ch][i]));
    }
    const int size = static_cast<int> (buffers[0].size());
    for (; size - processed >= kBlock + kContext; processed += kBlock)
        for (const auto& samples : buffers)
            process (samples, processed, processed + kBlock);
    if (processed >= 8 * kBlock)
    {
        for (auto& samples : buffers)
            samples.erase (samples.begin(), samples.begin() + (processed - kContext));
        processed = kContext;
    }
}

template void ReconstructionPeakMeter::add (const float* const*, int);
template void ReconstructionPeakMeter::add (const double* const*, int);

void ReconstructionPeakMeter::finish()
{
    // Blocks hold whole windows at 2x, the last one too: it takes in a few
    // more samples of the silence after the file.
    constexpr int kWholeWindows = kWindow / 2;
    for (auto& samples : buffers)
        samples.insert (samples.end(), 2 * kContext + kWholeWindows, 0.0f);
    const int end = static_cast<int> (buffers[0].size()) - kContext - kWholeWindows;
    while (processed < end)
    {
        const int length = std::min (kBlock, (end - processed + kWholeWindows - 1) / kWholeWindows * kWholeWindows);
        for (const auto& samples : buffers)
            process (samples, processed, processed + length);
        processed += length;
    }
}

// The 16x points from samples[start] up to samples[end].
void ReconstructionPeakMeter::process (const std::vector<float>& samples, int start, int end)
{
    const float* x = samples.data();
    if (largestMagnitude (x + start - kContext, end - start + 2 * kContext) * reach < best)
        return;
    const int n = end - start + 2 * kEdge;
    twice.resize (static_cast<size_t> (2 * n));
    upsample (stages[0], x + start - kEdge, n, twice.data());

    // The largest of every eight points at 2x; a window's neighbours are
    // within the eight before and after it.
    constexpr int kChunk = kWindow / 2;
    static_assert (kWindowContext <= kChunk * 2);
    chunkPeaks.resize (static_cast<size_t> (2 * n / kChunk));
    for (size_t c = 0; c < chunkPeaks.size(); ++c)
        chunkPeaks[c] = largestMagnitude (twice.data() + c * kChunk, kChunk);
    best = std::max (best, static_cast<double> (*std::max_element (chunkPeaks.begin(), chunkPeaks.end())));
    for (int at = 2 * kEdge; at < 2 * (n - kEdge); at += kWindow)
    {
        const auto first = chunkPeaks.begin() + (at / kChunk - 2);
        if (*std::max_element (first, first + kWindow / kChunk + 4) * refineReach >= best)
            refine (at);
    }
}

// The short stages over the 2x points from `at` on: 8x more points there.
void ReconstructionPeakMeter::refine (int at)
{
    // Each stage's output reaches past the window by what the next one
    // reads: 2 points each side at 4x, 2 and 3 at 8x.
    constexpr int kLeads[] = { 3, 2, 0 };
    const float* in = twice.data() + at;
    int n = kWindow;
    for (size_t s = 1; s < stages.size(); ++s)
    {
        const int lead = kLeads[s - 1];
        auto& out = stageOutputs[s - 1];
        out.resize (static_cast<size_t> (2 * (n + 2 * lead)));
        upsample (stages[s], in - lead, n + 2 * lead, out.data());
        in = out.data() + 2 * lead;
        n *= 2;
    }
    best = std::max (best, static_cast<double> (largestMagnitude (in, n)));
}
} // namespace quillmar::render
