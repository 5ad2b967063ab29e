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
int modeFor (LoudnessMeter::Measures measures)
{
    // The true peak is measured by our own meter: libebur128's costs several
    // times its loudness filters.
    return EBUR128_MODE_I | (measures.rangeAndShortTerm ? EBUR128_MODE_LRA | EBUR128_MODE_S : 0);
}
} // namespace

LoudnessMeter::LoudnessMeter (int channels, int sampleRate, Measures m)
    : state (ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (sampleRate), modeFor (m))),
      measures (m),
      numChannels (channels),
      framesPerPoint (sampleRate / 10),
      framesToNextPoint (framesPerPoint)
{
    if (state == nullptr)
        throw std::runtime_error ("cannot start the loudness measurement");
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
    if (! measures.rangeAndShortTerm)
    {
        feed (channels, 0, count);
        return;
    }
    for (int offset = 0; offset < count;)
    {
        const int step = std::min (count - offset, framesToNextPoint);
        feed (channels, offset, step);
        offset += step;
        framesToNextPoint -= step;
        if (framesToNextPoint == 0)
        {
            addShortTermPoint();
            framesToNextPoint = framesPerPoint;
        }
    }
}

template void LoudnessMeter::add (const float* const*, int);
template void LoudnessMeter::add (const double* const*, int);

// libebur128's own short-term loudness sums all 3 s of its filtered signal
// at every call: every 100 ms, that is thirty times the signal, and more
// than all the rest of the measurement. The 3 s window is the mean of its
// thirty 100 ms parts, so each part is taken once, as it ends.
void LoudnessMeter::addShortTermPoint()
{
    double lufs = -std::numeric_limits<double>::infinity();
    ebur128_loudness_window (state, 100, &lufs);
    lastParts[nextPart] = std::isfinite (lufs) ? std::pow (10.0, (lufs + 0.691) / 10.0) : 0.0;
    nextPart = (nextPart + 1) % lastParts.size();

    double energy = 0.0;
    for (double part : lastParts)
        energy += part;
    energy /= static_cast<double> (lastParts.size());
    const double shortTerm = energy > 0.0 ? 10.0 * (std::log (energy) / std::log (10.0)) - 0.691 : -std::numeric_limits<double>::infinity();
    shortTermPoints.push_back (static_cast<float> (shortTerm));
}

template <typename Sample>
void LoudnessMeter::feed (const Sample* const* channels, int offset, int count)
{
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

LoudnessSummary LoudnessMeter::summary() const
{
    LoudnessSummary s;
    ebur128_loudness_global (state, &s.integratedLufs);
    if (measures.rangeAndShortTerm)
        ebur128_loudness_range (state, &s.rangeLu);
    if (truePeak)
    {
        const double peak = truePeak->peak();
        s.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
    }
    return s;
}
} // namespace quillmar::render
