#include "SoundFile.h"

#include <sndfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillmar::render
{
namespace
{
int majorOf (int format) { return format & SF_FORMAT_TYPEMASK; }
int subtypeOf (int format) { return format & SF_FORMAT_SUBMASK; }

bool acceptedContainer (int major)
{
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_AIFF || major == SF_FORMAT_FLAC;
}

// Bits of an integer sample type, 0 for floating point, -1 for anything else.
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

std::string formatInfoName (int format)
{
    SF_FORMAT_INFO info {};
    info.format = format;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr)
        return info.name;
    return "unknown";
}

// libsndfile's "System error : File too large." as "File too large".
std::string plainReason (const char* reason)
{
    std::string text (reason != nullptr ? reason : "unknown error");
    const std::string prefix = "System error : ";
    if (text.rfind (prefix, 0) == 0)
        text.erase (0, prefix.size());
    while (! text.empty() && (text.back() == '.' || text.back() == '\n'))
        text.pop_back();
    return text;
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
} // namespace

std::string containerName (int format)
{
    switch (majorOf (format))
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX: return "WAV";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_FLAC: return "FLAC";
        default: return formatInfoName (majorOf (format));
    }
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

//==============================================================================
SoundReader::SoundReader (SNDFILE* f, const SoundFormat& l) : file (f), layout (l) {}

SoundReader::~SoundReader() { sf_close (file); }

std::unique_ptr<SoundReader> SoundReader::open (const std::string& path, std::string& error)
{
    struct stat status {};
    if (::stat (path.c_str(), &status) != 0)
    {
        error = errno == ENOENT ? "no such file" : std::string ("cannot be read: ") + std::strerror (errno);
        return nullptr;
    }
    if (S_ISDIR (status.st_mode))
    {
        error = "is a folder, not an audio file";
        return nullptr;
    }
    const int descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        error = std::string ("cannot be read: ") + std::strerror (errno);
        return nullptr;
    }

    SF_INFO info {};
    SNDFILE* file = sf_open_fd (descriptor, SFM_READ, &info, SF_TRUE);
    if (file == nullptr)
    {
        const int code = sf_error (nullptr);
        error = code == SF_ERR_UNRECOGNISED_FORMAT ? "not an audio file (or not one quillmar-render reads)"
                                                   : "cannot be read: " + plainReason (sf_error_number (code));
        return nullptr;
    }

    std::unique_ptr<SoundReader> reader (new SoundReader (file, { info.format, info.channels, info.samplerate, info.frames }));
    if (! acceptedContainer (majorOf (info.format)))
        error = "unsupported format (" + containerName (info.format) + "); WAV, AIFF and FLAC are supported";
    else if (integerBits (info.format) < 0)
        error = "unsupported format (" + containerName (info.format) + " with " + sampleTypeName (info.format)
                + " samples); use integer PCM or floating point";
    else if (info.channels > 2)
        error = "has " + std::to_string (info.channels) + " channels; quillmar-render takes mono or stereo";
    else if (info.channels < 1 || info.samplerate <= 0)
        error = "not an audio file (no channels or no sample rate)";
    else
        return reader;
    return nullptr;
}

int SoundReader::read (float* const* channels, int count)
{
    const int numChannels = layout.channels;
    const int bits = integerBits (layout.format);
    sf_count_t got = 0;

    if (bits > 0)
    {
        // Left-justified 32-bit integers; dividing by 2^31 is exact for up
        // to 24 bits and the nearest float for 32.
        integers.resize (static_cast<size_t> (count * numChannels));
        got = sf_readf_int (file, integers.data(), count);
        for (int ch = 0; ch < numChannels; ++ch)
            for (sf_count_t i = 0; i < got; ++i)
                channels[ch][i] = static_cast<float> (integers[static_cast<size_t> (i * numChannels + ch)] * (1.0 / 2147483648.0));
    }
    else
    {
        floats.resize (static_cast<size_t> (count * numChannels));
        got = sf_readf_float (file, floats.data(), count);
        for (int ch = 0; ch < numChannels; ++ch)
            for (sf_count_t i = 0; i < got; ++i)
                channels[ch][i] = floats[static_cast<size_t> (i * numChannels + ch)];
    }
    return static_cast<int> (std::max<sf_count_t> (got, 0));
}

//==============================================================================
SoundWriter::SoundWriter (SNDFILE* f, const SoundFormat& l) : file (f), layout (l), bits (integerBits (l.format)) {}

SoundWriter::~SoundWriter()
{
    if (file != nullptr)
        sf_close (file);
}

std::unique_ptr<SoundWriter> SoundWriter::open (int descriptor, const SoundFormat& layout, std::string& error)
{
    SF_INFO info {};
    info.format = layout.format;
    info.channels = layout.channels;
    info.samplerate = layout.sampleRate;
    SNDFILE* file = sf_open_fd (descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
    {
        error = "cannot be written: " + plainReason (sf_strerror (nullptr));
        return nullptr;
    }
    return std::unique_ptr<SoundWriter> (new SoundWriter (file, layout));
}

bool SoundWriter::write (const float* const* channels, int count, std::string& error)
{
    const int numChannels = layout.channels;
    const size_t total = static_cast<size_t> (count * numChannels);
    sf_count_t written = 0;

    if (bits > 0)
    {
        // Scaled by 2^(bits-1) like the reader, rounded, clipped to the
        // type's range and left-justified for libsndfile.
        const double scale = std::ldexp (1.0, bits - 1);
        const int shift = 32 - bits;
        integers.resize (total);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < count; ++i)
            {
                const double x = static_cast<double> (channels[ch][i]);
                const double q = std::isnan (x) ? 0.0 : std::clamp (std::nearbyint (x * scale), -scale, scale - 1.0);
                integers[static_cast<size_t> (i * numChannels + ch)] = static_cast<int32_t> (static_cast<uint32_t> (static_cast<int64_t> (q)) << shift);
            }
        written = sf_writef_int (file, integers.data(), count);
    }
    else
    {
        floats.resize (total);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < count; ++i)
                floats[static_cast<size_t> (i * numChannels + ch)] = channels[ch][i];
        written = sf_writef_float (file, floats.data(), count);
    }

    if (written != count)
    {
        error = "write failed: " + plainReason (sf_strerror (file));
        return false;
    }
    return true;
}

bool SoundWriter::close (std::string& error)
{
    const int code = sf_close (file);
    file = nullptr;
    if (code != 0)
    {
        error = "write failed: " + plainReason (sf_error_number (code));
        return false;
    }
    return true;
}

//==============================================================================
bool outputFormatFor (const std::string& path, const SoundFormat& input, SoundFormat& output,
                      std::string& error, std::string& note)
{
    const auto ext = lowerExtension (path);
    int major = 0;
    if (ext == "wav")
        major = majorOf (input.format) == SF_FORMAT_WAVEX ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
    else if (ext == "aif" || ext == "aiff")
        major = SF_FORMAT_AIFF;
    else if (ext == "flac")
        major = SF_FORMAT_FLAC;
    else
    {
        error = "unsupported format (." + ext + "); write .wav, .aiff or .flac";
        if (ext.empty())
            error = "unsupported format (no extension); write .wav, .aiff or .flac";
        return false;
    }

    output = input;
    output.frames = 0;
    const int subtype = subtypeOf (input.format);
    const int eightBitTwin = subtype == SF_FORMAT_PCM_U8 ? SF_FORMAT_PCM_S8 : subtype == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : 0;

    for (int candidate : { subtype, eightBitTwin, static_cast<int> (SF_FORMAT_PCM_24) })
    {
        if (candidate == 0)
            continue;
        SF_INFO info {};
        info.format = major | candidate;
        info.channels = input.channels;
        info.samplerate = input.sampleRate;
        if (sf_format_check (&info))
        {
            output.format = info.format;
            if (sampleTypeName (candidate) != sampleTypeName (subtype))
                note = containerName (major) + " cannot hold " + sampleTypeName (subtype) + " samples; writing "
                       + sampleTypeName (candidate);
            return true;
        }
    }
    error = "unsupported format (" + containerName (major) + " at " + std::to_string (input.sampleRate) + " Hz)";
    return false;
}
} // namespace quillmar::render
