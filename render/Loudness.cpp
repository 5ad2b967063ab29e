/*
 * Measures EBU R128 loudness as a stream, with libebur128 doing only the filtering. Each 100 ms
 * part's mean square is kept in `parts`. Integrated loudness, range, momentary maximum and
 * short-term maximum are all computed from means of consecutive parts. `add` cuts the incoming
 * blocks at part boundaries, so every part is closed exactly when it completes. The optional
 * true-peak meter sees the same samples.
 */
#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace quillmar::render
{
namespace
{
// libebur128's constants and its energy-to-loudness expression.
const double kAbsoluteGate = std::pow (10.0, (-70.0 + 0.691) / 10.0);
// Gates are stored as energy factors. A −10 LU relative gate multiplies by 0.1, and the −20 LU
// range gate multiplies by 0.01.
const double kRelativeGate = std::pow (10.0, -10.0 / 10.0);
const double kRangeGate = std::pow (10.0, -20.0 / 10.0);

double loudnessOf (double energy)
{
    // 10·log10(energy) − 0.691. Zero energy, meaning silence, gives −∞.
    return energy > 0.0 ? 10 * (std::log (energy) / std::log (10.0)) - 0.691 : -std::numeric_limits<double>::infinity();
}

double energyOf (double lufs)
{
    // The inverse of `loudnessOf`. A −∞ reading becomes zero energy.
    return std::isfinite (lufs) ? std::pow (10.0, (lufs + 0.691) / 10.0) : 0.0;
}

constexpr size_t kPartsPerBlock = 4;      // 400 ms gating blocks, one every 100 ms
constexpr size_t kPartsPerShortTerm = 30; // 3 s windows
constexpr size_t kPartsPerRangeStep = 10; // the range takes a window every second
} // namespace

// At 44100 Hz a part is 4410 frames. Integer division truncates rates that are not multiples of
// 10, so 11025 Hz gives 1102.
LoudnessMeter::LoudnessMeter (int channels, int sampleRate, Measures m)
    : state (ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (sampleRate), EBUR128_MODE_M)),
      measures (m),
      numChannels (channels),
      // The frames libebur128 takes for a 100 ms window.
      framesPerPart (sampleRate * 100 / 1000),
      framesToPartEnd (framesPerPart)
{
    if (state == nullptr)
        throw std::runtime_error ("cannot start the loudness measurement");
    // A mono channel is weighted as dual mono, as the header describes.
    if (channels == 1)
        ebur128_set_channel (state, 0, EBUR128_DUAL_MONO);
    if (measures.truePeak)
        truePeak.emplace (channels, sampleRate);
}

LoudnessMeter::~LoudnessMeter() { ebur128_destroy (&state); }

template <typename Sample>
void LoudnessMeter::add (const Sample* const* channels, int count)
{
    if (truePeak)
        truePeak->add (channels, count);
    for (int offset = 0; offset < count;)
    {
        // With 4410-frame parts, an 8192-frame block fresh at a part start feeds 4410 frames and
        // closes a part, then feeds 3782 frames. That leaves 628 frames before the next part ends.
        const int step = std::min (count - offset, framesToPartEnd);
        feed (channels, offset, step);
        offset += step;
        framesToPartEnd -= step;
        if (framesToPartEnd == 0)
        {
            endPart();
            framesToPartEnd = framesPerPart;
        }
    }
}

template void LoudnessMeter::add (const float* const*, int);
template void LoudnessMeter::add (const double* const*, int);

template <typename Sample>
void LoudnessMeter::feed (const Sample* const* channels, int offset, int count)
{
    // The scratch buffer is kept per sample type and reused, so it only grows.
    auto& interleaved = [this]() -> std::vector<Sample>& {
        if constexpr (std::is_same_v<Sample, float>)
            return interleavedFloats;
        else
            return interleavedDoubles;
    }();
    interleaved.resize (static_cast<size_t> (count * numChannels));
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < count; ++i)
            interleaved[static_cast<size_t> (i * numChannels + ch)] = channels[ch][offset + i];
    if constexpr (std::is_same_v<Sample, float>)
        ebur128_add_frames_float (state, interleaved.data(), static_cast<size_t> (count));
    else
        ebur128_add_frames_double (state, interleaved.data(), static_cast<size_t> (count));
}

void LoudnessMeter::endPart()
{
    double lufs = -std::numeric_limits<double>::infinity();
    // Called right as a part completes, so the 100 ms window is exactly that part. If the call
    // fails, `lufs` stays −∞ and the part counts as silent.
    ebur128_loudness_window (state, 100, &lufs);
    parts.push_back (energyOf (lufs));
    // The short-term loudness before the first 3 s counts the time before
    // the start as silence, as libebur128's does.
    if (measures.rangeAndShortTerm)
        shortTermPoints.push_back (static_cast<float> (loudnessOf (meanOfParts (parts.size(), kPartsPerShortTerm))));
}

// The mean square of the `count` parts ending before `end`; parts before the
// first count as silence.
double LoudnessMeter::meanOfParts (size_t end, size_t count) const
{
    double sum = 0.0;
    // For example, with end 2 and count 30, parts 0 and 1 are summed and divided by 30.
    for (size_t i = end > count ? end - count : 0; i < end; ++i)
        sum += parts[i];
    return sum / static_cast<double> (count);
}

// BS.1770: the 400 ms blocks above -70 LUFS, then those above their mean
// less 10 LU.
double LoudnessMeter::integrated() const
{
    std::vector<double> blocks;
    // Blocks overlap by 75%: one ends at every part from the fourth onward.
    for (size_t end = kPartsPerBlock; end <= parts.size(); ++end)
        if (const double block = meanOfParts (end, kPartsPerBlock); block >= kAbsoluteGate)
            blocks.push_back (block);
    double threshold = 0.0;
    for (double block : blocks)
        threshold += block;
    // The relative threshold is the mean energy of the blocks that pass the absolute gate, times
    // 0.1.
    threshold = blocks.empty() ? 0.0 : threshold / static_cast<double> (blocks.size()) * kRelativeGate;

    double sum = 0.0;
    size_t counted = 0;
    for (double block : blocks)
        if (block >= threshold)
        {
            sum += block;
            ++counted;
        }
    // With no block above −70 LUFS, the result is −∞.
    return counted > 0 ? loudnessOf (sum / static_cast<double> (counted)) : -std::numeric_limits<double>::infinity();
}

// EBU Tech 3342: the 3 s windows, one a second, above -70 LUFS and above
// their mean less 20 LU; from the 10th to the 95th percentile.
double LoudnessMeter::range() const
{
    std::vector<double> windows;
    // Windows end at parts 30, 40, 50 and so on.
    for (size_t end = kPartsPerShortTerm; end <= parts.size(); end += kPartsPerRangeStep)
        if (const double window = meanOfParts (end, kPartsPerShortTerm); window >= kAbsoluteGate)
            windows.push_back (window);
    if (windows.empty())
        return 0.0;
    // Sorted so that `lower_bound` finds the first window at or above the relative gate.
    std::sort (windows.begin(), windows.end());
    double power = 0.0;
    for (double window : windows)
        power += window;
    const double gate = kRangeGate * (power / static_cast<double> (windows.size()));
    const auto first = std::lower_bound (windows.begin(), windows.end(), gate);
    const auto counted = static_cast<size_t> (windows.end() - first);
    if (counted == 0)
        return 0.0;
    // Index rounding: with 21 gated windows, the high index is ⌊19.5⌋ = 19 and the low index is
    // ⌊2.5⌋ = 2.
    const double high = first[static_cast<std::ptrdiff_t> (static_cast<double> (counted - 1) * 0.95 + 0.5)];
    const double low = first[static_cast<std::ptrdiff_t> (static_cast<double> (counted - 1) * 0.1 + 0.5)];
    return loudnessOf (high) - loudnessOf (low);
}

// The loudest run of `count` whole parts.
double LoudnessMeter::loudestOf (size_t count) const
{
    // Starting at 0 means fewer parts than `count` gives −∞.
    double loudest = 0.0;
    for (size_t end = count; end <= parts.size(); ++end)
        loudest = std::max (loudest, meanOfParts (end, count));
    return loudnessOf (loudest);
}

LoudnessSummary LoudnessMeter::summary() const
{
    LoudnessSummary s;
    s.integratedLufs = integrated();
    s.maxMomentaryLufs = loudestOf (kPartsPerBlock);
    s.maxShortTermLufs = loudestOf (kPartsPerShortTerm);
    if (measures.rangeAndShortTerm)
        s.rangeLu = range();
    if (truePeak)
    {
        const double peak = truePeak->peak();
        // The peak is a linear amplitude, so 0.5 gives about −6.02 dBTP and 0 gives −∞.
        s.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
    }
    return s;
}
} // namespace quillmar::render
