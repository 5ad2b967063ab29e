#pragma once

// Test fixtures as sound files, through libsndfile: signals written in any
// container and sample type, and read back as exact sample values.

#include <sndfile.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace quillmar::testing
{
// One vector per channel; ExactChannels for samples a float cannot carry.
using Channels = std::vector<std::vector<float>>;
using ExactChannels = std::vector<std::vector<double>>;

template <typename Sample>
struct SoundFileContentsOf
{
    SF_INFO info {};
    std::vector<std::vector<Sample>> channels;
};
using SoundFileContents = SoundFileContentsOf<float>;

template <typename Sample>
void writeSoundFile (const std::string& path, const std::vector<std::vector<Sample>>& channels, int sampleRate,
                     int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
{
    SF_INFO info {};
    info.channels = static_cast<int> (channels.size());
    info.samplerate = sampleRate;
    info.format = format;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error ("cannot write " + path + ": " + sf_strerror (nullptr));
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<Sample> interleaved (frames * channels.size());
    for (size_t ch = 0; ch < channels.size(); ++ch)
        for (size_t i = 0; i < frames; ++i)
            interleaved[i * channels.size() + ch] = channels[ch][i];
    sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if constexpr (std::is_same_v<Sample, float>)
        sf_writef_float (file, interleaved.data(), static_cast<sf_count_t> (frames));
    else
        sf_writef_double (file, interleaved.data(), static_cast<sf_count_t> (frames));
    sf_close (file);
}

// Samples read as doubles (exact for every sample type) and given as Sample:
// as floats, exact for integer types up to 24 bits and for float files, which
// is all a single-precision host keeps of the others.
template <typename Sample>
SoundFileContentsOf<Sample> readSoundFileAs (const std::string& path)
{
    SoundFileContentsOf<Sample> contents;
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &contents.info);
    if (file == nullptr)
        throw std::runtime_error ("cannot read " + path + ": " + sf_strerror (nullptr));
    const int numChannels = contents.info.channels;
    std::vector<double> interleaved (static_cast<size_t> (contents.info.frames * numChannels));
    sf_readf_double (file, interleaved.data(), contents.info.frames);
    sf_close (file);
    contents.channels.assign (static_cast<size_t> (numChannels), std::vector<Sample> (static_cast<size_t> (contents.info.frames)));
    for (size_t i = 0; i < static_cast<size_t> (contents.info.frames); ++i)
        for (size_t ch = 0; ch < static_cast<size_t> (numChannels); ++ch)
            contents.channels[ch][i] = static_cast<Sample> (interleaved[i * static_cast<size_t> (numChannels) + ch]);
    return contents;
}

inline SoundFileContents readSoundFile (const std::string& path) { return readSoundFileAs<float> (path); }

// A dynamic programme: tone bursts in and around the detector band at
// levels from -40 to -3 dBFS with pauses, each channel a little different.
inline Channels programme (int numChannels, int frames, int sampleRate, unsigned seed = 1)
{
    Channels out (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (frames)));
    const int burst = sampleRate / 4;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const int section = i / burst;
            const bool pause = (section + static_cast<int> (seed)) % 5 == 4;
            const double levelDb = -40.0 + 37.0 * (((section * 7 + static_cast<int> (seed) * 3) % 11) / 10.0);
            const double t = static_cast<double> (i) / sampleRate;
            const double tone = std::sin (2.0 * M_PI * (440.0 + 61.0 * ch + 13.0 * seed) * t)
                                + 0.3 * std::sin (2.0 * M_PI * (1700.0 + 5.0 * section) * t);
            out[static_cast<size_t> (ch)][static_cast<size_t> (i)] =
                pause ? 0.0f : static_cast<float> (0.75 * std::pow (10.0, levelDb / 20.0) * tone);
        }
    return out;
}

// The programme with detail below a float's resolution in every sample, as
// 32-bit integer and 64-bit float files hold it.
inline ExactChannels finerThanFloat (const Channels& signal)
{
    ExactChannels out;
    for (const auto& channel : signal)
    {
        out.emplace_back();
        for (size_t i = 0; i < channel.size(); ++i)
            out.back().push_back (static_cast<double> (channel[i]) + static_cast<double> (i % 97 + 1) * 0x1p-31);
    }
    return out;
}
} // namespace quillmar::testing
