#pragma once

// Meters that owe nothing to the renderer's own, for holding its figures to
// the written files: libebur128 run on the file as read back, ffmpeg's
// ebur128 filter as a separate program, and a 32x reconstruction of the
// waveform through a long windowed sinc.

#include "Commands.h"
#include "SoundFiles.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace quillmar::testing
{
struct Measured
{
    double integratedLufs, truePeakDbtp;
};

// libebur128 on the file as written, mono as dual mono.
inline Measured measureFile (const std::string& path)
{
    const auto file = readSoundFileAs<double> (path);
    const auto numChannels = file.channels.size();
    ebur128_state* state = ebur128_init (static_cast<unsigned> (numChannels), static_cast<unsigned long> (file.info.samplerate),
                                         EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (numChannels == 1)
        ebur128_set_channel (state, 0, EBUR128_DUAL_MONO);
    std::vector<double> interleaved;
    for (size_t i = 0; i < file.channels[0].size(); ++i)
        for (const auto& channel : file.channels)
            interleaved.push_back (channel[i]);
    ebur128_add_frames_double (state, interleaved.data(), file.channels[0].size());
    Measured m {};
    ebur128_loudness_global (state, &m.integratedLufs);
    double peak = 0.0;
    for (unsigned ch = 0; ch < numChannels; ++ch)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, ch, &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    m.truePeakDbtp = 20.0 * std::log10 (peak);
    ebur128_destroy (&state);
    return m;
}

// What follows `key` in the last line of ffmpeg's that holds it, when the
// file runs through `filters`.
inline std::string ffmpegFigure (const std::string& path, const std::string& filters, const std::string& key)
{
    const auto output = commandOutput ("ffmpeg -nostdin -hide_banner -nostats -i '" + path + "' -af " + filters + " -f null -");
    const auto at = output.rfind (key);
    if (at == std::string::npos)
        throw std::runtime_error ("no " + key + " from ffmpeg (scripts/setup.sh installs it):\n" + output);
    return output.substr (at + key.size());
}

// ffmpeg's integrated loudness of the file (one decimal), mono as dual mono.
inline double ffmpegIntegratedLufs (const std::string& path)
{
    return std::stod (ffmpegFigure (path, "ebur128=framelog=verbose:dualmono=true", " I:"));
}

// ffmpeg's true peak of the file (ebur128=peak=true, which oversamples to
// 192 kHz through libswresample), in dBTP, from the filter's frame metadata
// (the linear peak to three decimals) rather than its one-decimal summary.
inline double ffmpegTruePeakDbtp (const std::string& path)
{
    return 20.0 * std::log10 (std::stod (ffmpegFigure (
               path, "ebur128=peak=true:metadata=1,ametadata=mode=print:key=lavfi.r128.true_peak:file=-", "lavfi.r128.true_peak=")));
}

// The waveform between the samples, 32 times oversampled, through a sinc
// under a Kaiser window (beta 8) 32 samples each side, and the silence
// around the signal with the ringing into it: the largest magnitude, in dB.
inline double reconstructedPeakDb (const ExactChannels& channels)
{
    constexpr int kPhases = 32, kHalf = 32;
    const auto besselI0 = [] (double x) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            term *= (x / (2 * k)) * (x / (2 * k));
            sum += term;
        }
        return sum;
    };
    double peak = 0.0;
    for (const auto& x : channels)
    {
        const int n = static_cast<int> (x.size());
        const auto at = [&x, n] (int k) { return k >= 0 && k < n ? x[static_cast<size_t> (k)] : 0.0; };
        // The largest sample each output point reads, to skip those that
        // cannot reach the peak so far.
        std::vector<double> around (static_cast<size_t> (n + 2 * kHalf));
        for (int i = -kHalf; i < n + kHalf; ++i)
            for (int j = 0; j < 2 * kHalf; ++j)
                around[static_cast<size_t> (i + kHalf)] = std::max (around[static_cast<size_t> (i + kHalf)], std::abs (at (i + j - kHalf + 1)));
        for (int phase = 0; phase < kPhases; ++phase)
        {
            std::vector<double> taps;
            double reach = 0.0;
            for (int j = 0; j < 2 * kHalf; ++j)
            {
                const double t = (j - kHalf + 1) - static_cast<double> (phase) / kPhases;
                const double window = std::abs (t) < kHalf ? besselI0 (8.0 * std::sqrt (1.0 - (t / kHalf) * (t / kHalf))) / besselI0 (8.0) : 0.0;
                taps.push_back ((t == 0.0 ? 1.0 : std::sin (M_PI * t) / (M_PI * t)) * window);
                reach += std::abs (taps.back());
            }
            for (int i = -kHalf; i < n + kHalf; ++i)
            {
                if (around[static_cast<size_t> (i + kHalf)] * reach < peak)
                    continue;
                double sum = 0.0;
                for (int j = 0; j < 2 * kHalf; ++j)
                    sum += taps[static_cast<size_t> (j)] * at (i + j - kHalf + 1);
                peak = std::max (peak, std::abs (sum));
            }
        }
    }
    return 20.0 * std::log10 (peak);
}

inline double reconstructedPeakDb (const std::string& path)
{
    return reconstructedPeakDb (readSoundFileAs<double> (path).channels);
}
} // namespace quillmar::testing
