/*
 * Maps libsndfile format codes to names, bit depths and sample sizes, and picks the output format
 * for a file name from its lowercased extension. outputFormatFor checks the delivery table (mp3,
 * ogg, opus) first; a delivery entry fixes the codec and only the sample rate is checked.
 * Otherwise it copies the input's layout and picks a WAV, AIFF or FLAC major type with a sample
 * type that container can hold. It then asks libsndfile's sf_format_check whether the combination
 * is valid. Codes outside the switches are named from libsndfile's own format table.
 */
#include "SoundFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <vector>

namespace quillmar::render
{
namespace
{
// Asks libsndfile for its name of a major or sub type; sf_command with a null handle returns 0
// when it knows the code, and anything else falls back to "unknown".
std::string formatInfoName (int format)
{
    SF_FORMAT_INFO info {};
    info.format = format;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr)
        return info.name;
    return "unknown";
}

// Text after the last dot, lowercased, or empty where there is no dot or the last dot lies in a
// directory name: "take.WAV" gives "wav", while "v1.2/take" and "take." give empty.
std::string lowerExtension (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    const auto dot = path.find_last_of ('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr (dot + 1);
    std::transform (ext.begin(), ext.end(), ext.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return ext;
}

// True where libsndfile accepts this format, channel count and rate as a combination.
bool holds (int format, int channels, int sampleRate)
{
    SF_INFO info {};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check (&info) != 0;
}
} // namespace

// A format code is a major (container) type ORed with a subtype; these masks split it.
int majorOf (int format) { return format & SF_FORMAT_TYPEMASK; }
int subtypeOf (int format) { return format & SF_FORMAT_SUBMASK; }

bool isLossy (int format) { return majorOf (format) == SF_FORMAT_MPEG || majorOf (format) == SF_FORMAT_OGG; }

bool isLossy (Container container)
{
    return container == Container::mp3 || container == Container::oggVorbis || container == Container::opus;
}

int integerBits (int format)
{
    // The major is checked before the subtype, so MPEG Layer III or Vorbis yields 0 rather than
    // falling to the -1 default.
    if (isLossy (format))
        return 0;
    switch (subtypeOf (format))
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32: return 32;
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE: return 0;
        default: return -1;
    }
}

int bytesPerSample (int format)
{
    const int bits = integerBits (format);
    // Integer types give bits/8 (24-bit gives 3); otherwise doubles give 8 and everything else 4.
    return bits > 0 ? bits / 8 : subtypeOf (format) == SF_FORMAT_DOUBLE ? 8 : 4;
}

bool needsDoublePrecision (int format)
{
    return subtypeOf (format) == SF_FORMAT_PCM_32 || subtypeOf (format) == SF_FORMAT_DOUBLE;
}

std::string containerName (int format)
{
    switch (majorOf (format))
    {
        case SF_FORMAT_WAV:
        // WAVE_FORMAT_EXTENSIBLE files are reported as plain "WAV".
        case SF_FORMAT_WAVEX: return "WAV";
        case SF_FORMAT_RF64: return "RF64";
        case SF_FORMAT_W64: return "Wave64";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_FLAC: return "FLAC";
        case SF_FORMAT_MPEG: return "MPEG";
        case SF_FORMAT_OGG: return "Ogg";
        default: return formatInfoName (majorOf (format));
    }
}

std::string containerName (Container container)
{
    switch (container)
    {
        case Container::riff: return "WAV";
        case Container::aiff: return "AIFF";
        case Container::aifc: return "AIFC";
        case Container::flac: return "FLAC";
        case Container::mp3: return "MP3";
        case Container::oggVorbis: return "Ogg Vorbis";
        case Container::opus: return "Opus";
    }
    // Reached only for a value outside the enumerators, which gives an empty name.
    return {};
}

std::string sampleTypeName (int format)
{
    switch (subtypeOf (format))
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return "8-bit";
        case SF_FORMAT_PCM_16: return "16-bit";
        case SF_FORMAT_PCM_24: return "24-bit";
        case SF_FORMAT_PCM_32: return "32-bit";
        case SF_FORMAT_FLOAT: return "32-bit float";
        case SF_FORMAT_DOUBLE: return "64-bit float";
        case SF_FORMAT_MPEG_LAYER_I: return "Layer I";
        case SF_FORMAT_MPEG_LAYER_II: return "Layer II";
        case SF_FORMAT_MPEG_LAYER_III: return "Layer III";
        case SF_FORMAT_VORBIS: return "Vorbis";
        case SF_FORMAT_OPUS: return "Opus";
        default: return formatInfoName (subtypeOf (format));
    }
}

namespace
{
// One lossy output format: the extension that selects it, the container and libsndfile code
// written, and the sample rates it accepts.
struct Delivery
{
    const char* extension;
    Container container;
    int format;
    std::vector<int> rates; // the sample rates the format holds; empty: a range
};

// MP3's are MPEG-1's, 2's and 2.5's; Opus codes at five rates and Ogg Vorbis
// from 8 to 192 kHz.
const Delivery kDeliveries[] = {
    { "mp3", Container::mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 } },
    { "ogg", Container::oggVorbis, SF_FORMAT_OGG | SF_FORMAT_VORBIS, {} },
    { "opus", Container::opus, SF_FORMAT_OGG | SF_FORMAT_OPUS, { 8000, 12000, 16000, 24000, 48000 } },
};
// Upper bound for a delivery with an empty rate list (Ogg Vorbis); no lower bound is checked here.
constexpr int kHighestVorbisRate = 192000;

// Rate in kHz in %g's shortest form: 44100 gives "44.1", 192000 gives "192".
std::string kilohertz (int rate)
{
    char text[32];
    std::snprintf (text, sizeof text, "%g", rate / 1000.0);
    return text;
}

// Sets the container and codec whatever the outcome, then fills held with the rates the format
// takes, but only when the input rate is not among them; an empty held means the rate passes. Opus
// at 44100 Hz yields "Opus holds 8, 12, 16, 24 and 48 kHz, not 44.1 kHz; ...": the first rate gets
// no separator, the last " and ", the others ", ".
bool deliveryFormatFor (const Delivery& delivery, const SoundFormat& input, OutputFormat& output, std::string& error)
{
    output.container = delivery.container;
    output.layout.format = delivery.format;
    const auto& rates = delivery.rates;
    std::string held;
    if (rates.empty() && input.sampleRate > kHighestVorbisRate)
        held = "8 to " + kilohertz (kHighestVorbisRate);
    else if (! rates.empty() && std::find (rates.begin(), rates.end(), input.sampleRate) == rates.end())
        for (size_t i = 0; i < rates.size(); ++i)
            held += (i == 0 ? "" : i + 1 == rates.size() ? " and " : ", ") + kilohertz (rates[i]);
    if (held.empty())
        return true;
    error = containerName (delivery.container) + " holds " + held + " kHz, not " + kilohertz (input.sampleRate)
            + " kHz; resample the input to one of them first";
    return false;
}
} // namespace

// Compares the lowercased extension, so "Mix.OGG" counts.
bool namesDeliveryFormat (const std::string& path)
{
    const auto ext = lowerExtension (path);
    return std::any_of (std::begin (kDeliveries), std::end (kDeliveries), [&ext] (const Delivery& d) { return ext == d.extension; });
}

bool outputFormatFor (const std::string& path, const SoundFormat& input, OutputFormat& output, std::string& error,
                      std::string& note)
{
    const auto ext = lowerExtension (path);
    // Channels and rate carry over from the input and frames is cleared; a delivery format then
    // replaces only format, leaving output.encoding as the caller set it.
    output.layout = input;
    output.layout.frames = 0;
    for (const auto& delivery : kDeliveries)
        if (ext == delivery.extension)
            return deliveryFormatFor (delivery, input, output, error);

    // A lossy input decodes to floating point.
    const int subtype = isLossy (input.format) ? SF_FORMAT_FLOAT : subtypeOf (input.format);
    // Zero covers float, double and every lossy input; it decides below whether an .aif or .aiff
    // name needs AIFC.
    const bool floating = integerBits (input.format) == 0;

    // WAV keeps WAVE_FORMAT_EXTENSIBLE where the input had it; its 8-bit
    // samples are unsigned. AIFF's are signed, and floating point needs AIFC.
    // FLAC holds integers of 8 to 24 bits.
    int major = 0, sampleType = subtype;
    if (ext == "wav")
    {
        output.container = Container::riff;
        major = majorOf (input.format) == SF_FORMAT_WAVEX ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
        sampleType = subtype == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : subtype;
    }
    else if (ext == "aif" || ext == "aiff" || ext == "aifc")
    {
        // Floating samples get Container::aifc even under .aif or .aiff, while the libsndfile
        // major stays AIFF for all three extensions.
        output.container = ext == "aifc" || floating ? Container::aifc : Container::aiff;
        major = SF_FORMAT_AIFF;
        sampleType = subtype == SF_FORMAT_PCM_U8 ? SF_FORMAT_PCM_S8 : subtype;
    }
    else if (ext == "flac")
    {
        output.container = Container::flac;
        major = SF_FORMAT_FLAC;
        sampleType = subtype == SF_FORMAT_PCM_U8 ? SF_FORMAT_PCM_S8 : subtype;
        // Where libsndfile refuses this sample type in FLAC, 24-bit is the fallback, and the note
        // below reports the narrowing.
        if (! holds (major | sampleType, input.channels, input.sampleRate))
            sampleType = SF_FORMAT_PCM_24;
    }
    else
    {
        error = "unsupported format (" + (ext.empty() ? std::string ("no extension") : "." + ext)
                + "); write .wav, .aiff, .aifc, .flac, .mp3, .ogg or .opus";
        return false;
    }

    // Checked again for every container, so a channel count or rate the container refuses fails
    // here, with the rate named in Hz.
    if (! holds (major | sampleType, input.channels, input.sampleRate))
    {
        error = "unsupported format (" + containerName (output.container) + " at " + std::to_string (input.sampleRate) + " Hz)";
        return false;
    }
    output.layout.format = major | sampleType;
    // Names are compared, so the 8-bit signed and unsigned swaps above produce no note; 32-bit
    // float into FLAC gives "FLAC cannot hold 32-bit float samples; writing 24-bit".
    if (sampleTypeName (sampleType) != sampleTypeName (subtype))
        note = containerName (output.container) + " cannot hold " + sampleTypeName (subtype) + " samples; writing "
               + sampleTypeName (sampleType);
    return true;
}
} // namespace quillmar::render
