#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace quillmar::render
{
LoudnessMeter::LoudnessMeter (int channels, int sampleRate)
    : state (ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (sampleRate),
                           EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK)),
      numChannels (channels),
      framesPerPoint (std::max (1, static_cast<int> (std::lround (sampleRate * kPointSeconds)))),
      framesToNextPoint (framesPerPoint)
{
    if (state == nullptr)
        throw std::runtime_error ("cannot start the loudness measurement");
    if (channels == 1)
        ebur128_set_channel (state, 0, EBUR128_DUAL_MONO);
}

LoudnessMeter::~LoudnessMeter() { ebur128_destroy (&state); }

void LoudnessMeter::add (const float* const* channels, int count)
{
    for (int offset = 0; offset < count;)
    {
        const int step = std::min (count - offset, framesToNextPoint);
        feed (channels, offset, step);
        offset += step;
        framesToNextPoint -= step;
        if (framesToNextPoint == 0)
        {
            double value = -std::numeric_limits<double>::infinity();
            ebur128_loudness_shortterm (state, &value);
            shortTermPoints.push_back (static_cast<float> (value));
            framesToNextPoint = framesPerPoint;
        }
    }
}

void LoudnessMeter::feed (const float* const* channels, int offset, int count)
{
    interleaved.resize (static_cast<size_t> (count * numChannels));
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < count; ++i)
            interleaved[static_cast<size_t> (i * numChannels + ch)] = channels[ch][offset + i];
    ebur128_add_frames_float (state, interleaved.data(), static_cast<size_t> (count));
}

LoudnessSummary LoudnessMeter::summary() const
{
    LoudnessSummary s;
    ebur128_loudness_global (state, &s.integratedLufs);
    ebur128_loudness_range (state, &s.rangeLu);

    double peak = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, static_cast<unsigned> (ch), &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    s.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
    return s;
}
} // namespace quillmar::render
