#include "SoundFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace quillmar::render
{
namespace
{
std::string formatInfoName (int format)
{
    SF_FORMAT_INFO info {};
    info.format = format;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr)
        return info.name;
    return "unknown";
}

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

bool holds (int format, int channels, int sampleRate)
{
    SF_INFO info {};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check (&info) != 0;
}
} // namespace

int majorOf (int format) { return format & SF_FORMAT_TYPEMASK; }
int subtypeOf (int format) { return format & SF_FORMAT_SUBMASK; }

int integerBits (int format)
{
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
        case SF_FORMAT_WAVEX: return "WAV";
        case SF_FORMAT_RF64: return "RF64";
        case SF_FORMAT_W64: return "Wave64";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_FLAC: return "FLAC";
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
    }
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
        default: return formatInfoName (subtypeOf (format));
    }
}

bool outputFormatFor (const std::string& path, const SoundFormat& input, OutputFormat& output, std::string& error,
                      std::string& note)
{
    const auto ext = lowerExtension (path);
    const int subtype = subtypeOf (input.format);
    const bool floating = integerBits (input.format) == 0;
    output.layout = input;
    output.layout.frames = 0;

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
        output.container = ext == "aifc" || floating ? Container::aifc : Container::aiff;
        major = SF_FORMAT_AIFF;
        sampleType = subtype == SF_FORMAT_PCM_U8 ? SF_FORMAT_PCM_S8 : subtype;
    }
    else if (ext == "flac")
    {
        output.container = Container::flac;
        major = SF_FORMAT_FLAC;
        sampleType = subtype == SF_FORMAT_PCM_U8 ? SF_FORMAT_PCM_S8 : subtype;
        if (! holds (major | sampleType, input.channels, input.sampleRate))
            sampleType = SF_FORMAT_PCM_24;
    }
    else
    {
        error = "unsupported format (" + (ext.empty() ? std::string ("no extension") : "." + ext)
                + "); write .wav, .aiff, .aifc or .flac";
        return false;
    }

    if (! holds (major | sampleType, input.channels, input.sampleRate))
    {
        error = "unsupported format (" + containerName (output.container) + " at " + std::to_string (input.sampleRate) + " Hz)";
        return false;
    }
    output.layout.format = major | sampleType;
    if (sampleTypeName (sampleType) != sampleTypeName (subtype))
        note = containerName (output.container) + " cannot hold " + sampleTypeName (subtype) + " samples; writing "
               + sampleTypeName (sampleType);
    return true;
}
} // namespace quillmar::render
