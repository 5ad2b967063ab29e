/*
 * Turns `--bitrate` and `--quality` into an `Encoding` for MP3, Ogg Vorbis or Opus, and checks
 * whether each format can take that encoding. For Vorbis, the check runs libvorbisenc's own setup.
 * It then searches for the constant bitrates that work, so that the message can name them. Other
 * functions convert an accepted `Encoding` into what libsndfile, libvorbisenc and the Opus encoder
 * each expect.
 */
#include "DeliveryEncoding.h"

#include <sndfile.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace quillmar::render
{
namespace
{
// Used by Ogg Vorbis and Opus when neither a bitrate nor a quality is given.
constexpr double kDefaultQuality = 5.0;

// Opus codes 6 to 256 kbps per channel.
constexpr int kOpusLowestKbps = 6, kOpusHighestKbps = 256;

// The bitrates of MPEG-1 (32 to 48 kHz), MPEG-2 (16 to 24 kHz) and MPEG-2.5.
std::vector<int> mp3Bitrates (int sampleRate)
{
    if (sampleRate >= 32000)
        return { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    if (sampleRate >= 16000)
        return { 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
    return { 8, 16, 24, 32, 40, 48, 56, 64 };
}

std::string kilohertz (int rate)
{
    // `%g` drops trailing zeros, so 44100 prints "44.1 kHz" and 48000 prints "48 kHz".
    char text[32];
    std::snprintf (text, sizeof text, "%g kHz", rate / 1000.0);
    return text;
}

std::string described (const SoundFormat& layout)
{
    // Any channel count other than 1 is described as stereo.
    return std::string (layout.channels == 1 ? "mono" : "stereo") + " at " + kilohertz (layout.sampleRate);
}

std::string vorbisProblem (const SoundFormat& layout, const Encoding& encoding)
{
    // Each trial sets up a scratch `vorbis_info` and clears it again. Only a result of 0 counts as
    // accepted.
    const auto encodes = [&layout] (const Encoding& e) {
        vorbis_info info;
        vorbis_info_init (&info);
        const int result = setUpVorbis (info, layout.channels, layout.sampleRate, e);
        vorbis_info_clear (&info);
        return result == 0;
    };
    if (encodes (encoding))
        return {};
    if (! encoding.constantBitrate)
        return "Ogg Vorbis cannot be encoded " + described (layout);
    // libvorbis's managed bitrates span one range for each rate and channel count.
    int lowest = 0, highest = 0;
    // Every kbps in the range costs a full encoder setup. The first success becomes `lowest` and
    // the last becomes `highest`, so a gap inside the range would not show in the message.
    for (int kbps = kLowestBitrateKbps; kbps <= kHighestBitrateKbps; ++kbps)
        if (encodes ({ true, kbps, 0.0 }))
        {
            lowest = lowest == 0 ? kbps : lowest;
            highest = kbps;
        }
    if (lowest == 0)
        return "Ogg Vorbis " + described (layout) + " takes no constant bitrate; give --quality";
    return "Ogg Vorbis " + described (layout) + " takes a constant " + std::to_string (lowest) + " to " + std::to_string (highest) + " kbps";
}
} // namespace

Encoding encodingFor (Container container, const SoundFormat& layout, const Options& options)
{
    // A bitrate wins over a quality when both are given.
    if (options.bitrateKbps)
        return { true, *options.bitrateKbps, 0.0 };
    if (options.quality)
        return { false, 0, *options.quality };
    if (container == Container::mp3)
        return { true, layout.channels == 2 && layout.sampleRate >= 16000 ? 128 : 64, 0.0 };
    return { false, 0, kDefaultQuality };
}

std::string encodingProblem (Container container, const SoundFormat& layout, const Encoding& encoding)
{
    if (container == Container::oggVorbis)
        return vorbisProblem (layout, encoding);
    // A variable bitrate is never refused for Opus or MP3.
    if (! encoding.constantBitrate)
        return {};
    if (container == Container::opus)
    {
        // Stereo takes 12 to 512 kbps here, and mono takes 6 to 256.
        const int lowest = kOpusLowestKbps * layout.channels, highest = kOpusHighestKbps * layout.channels;
        if (encoding.kbps >= lowest && encoding.kbps <= highest)
            return {};
        return "Opus takes " + std::to_string (kOpusLowestKbps) + " to " + std::to_string (kOpusHighestKbps) + " kbps per channel: "
               + std::to_string (lowest) + " to " + std::to_string (highest) + " kbps " + (layout.channels == 1 ? "in mono" : "in stereo");
    }
    const auto bitrates = mp3Bitrates (layout.sampleRate);
    if (std::find (bitrates.begin(), bitrates.end(), encoding.kbps) != bitrates.end())
        return {};
    std::string list;
    for (size_t i = 0; i < bitrates.size(); ++i)
        list += (i == 0 ? "" : i + 1 == bitrates.size() ? " or " : ", ") + std::to_string (bitrates[i]);
    return "MP3 at " + kilohertz (layout.sampleRate) + " takes " + list + " kbps";
}

int mp3BitrateMode (const Encoding& encoding)
{
    return encoding.constantBitrate ? SF_BITRATE_MODE_CONSTANT : SF_BITRATE_MODE_VARIABLE;
}

// libsndfile maps the level linearly onto the MPEG version's range of
// bitrates, truncating: half a kbps above the bitrate lands on it. A
// variable bitrate's LAME quality is ten times the level.
double mp3CompressionLevel (const Encoding& encoding, int sampleRate)
{
    // Quality 5 gives 0.5, quality 10 gives 0 and quality 0 gives 1.
    if (! encoding.constantBitrate)
        return (10.0 - encoding.quality) / 10.0;
    const double top = sampleRate >= 32000 ? 320.0 : sampleRate >= 16000 ? 160.0 : 64.0;
    const double bottom = sampleRate >= 32000 ? 32.0 : 8.0;
    // At 44.1 kHz and 128 kbps this is (320 − 128 − 0.5) / 288 ≈ 0.665, which maps back to 128.5
    // and truncates to 128. A request for 320 kbps goes negative and is clamped to 0.
    return std::clamp ((top - encoding.kbps - 0.5) / (top - bottom), 0.0, 1.0);
}

int setUpVorbis (vorbis_info& info, int channels, int sampleRate, const Encoding& encoding)
{
    if (! encoding.constantBitrate)
        return vorbis_encode_init_vbr (&info, channels, sampleRate, static_cast<float> (encoding.quality / 10.0));
    const long bitsPerSecond = encoding.kbps * 1000L;
    // The minimum, nominal and maximum bitrates are all the same, which asks libvorbis for a
    // managed constant bitrate.
    return vorbis_encode_init (&info, channels, sampleRate, bitsPerSecond, bitsPerSecond, bitsPerSecond);
}

int opusBitsPerSecond (const Encoding& encoding, int channels)
{
    if (encoding.constantBitrate)
        return encoding.kbps * 1000;
    // Quality 5 gives 6 × √(256 / 6) ≈ 39.19 kbps per channel. Quality 0 gives 6 and quality 10
    // gives 256.
    const double perChannel = kOpusLowestKbps * std::pow (static_cast<double> (kOpusHighestKbps) / kOpusLowestKbps, encoding.quality / 10.0);
    // Rounded per channel and then multiplied: stereo at quality 5 gives 39192 × 2 = 78384 bits
    // per second.
    return static_cast<int> (std::lround (perChannel * 1000.0)) * channels;
}
} // namespace quillmar::render
