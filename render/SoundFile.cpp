/*
 * Opens, checks, reads and writes WAV, AIFF and FLAC files through libsndfile, and picks output
 * formats. SoundReader::open takes only regular files, hands the descriptor to libsndfile, then
 * refuses unsupported containers, sample types, channel counts and rates; read converts blocks
 * into per-channel arrays and records the first decoder failure; ending compares the frames read
 * with the count the header states, which headerFrames reads from the file itself. SoundWriter
 * scales integers as the reader does, and outputFormatFor maps a file name's extension to a
 * container, trying sample types in a fixed order.
 */
#include "SoundFile.h"

#include "SystemError.h"

#include <sndfile.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <fcntl.h>
#include <unistd.h>

namespace quillmar::render
{
namespace
{
// A libsndfile format is a major type ORed with a sample type; these masks split the two.
int majorOf (int format) { return format & SF_FORMAT_TYPEMASK; }
int subtypeOf (int format) { return format & SF_FORMAT_SUBMASK; }

// WAVEX counts as WAV here; every other container is refused by open.
bool acceptedContainer (int major)
{
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_AIFF || major == SF_FORMAT_FLAC;
}

// Bits of an integer sample type, 0 for floating point, -1 for anything else.
int integerBits (int format)
{
    // A -1 from here makes open refuse the file as an unsupported sample type.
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
    // With a null file, SFC_GET_FORMAT_INFO names a single major or sample type value and returns
    // 0 when it knows it; this serves the values the switches below do not list.
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr)
        return info.name;
    return "unknown";
}

// libsndfile's "System error : File too large." as "File too large", and
// "Error : flac decoder lost sync." as "flac decoder lost sync".
std::string plainReason (const char* reason)
{
    std::string text (reason != nullptr ? reason : "unknown error");
    // Each prefix is tried once, in this order, and only at the very start.
    for (const std::string prefix : { "System error : ", "Error : " })
        if (text.rfind (prefix, 0) == 0)
            text.erase (0, prefix.size());
    // Trailing periods and newlines are stripped in any mix, so "x.\n" becomes "x".
    while (! text.empty() && (text.back() == '.' || text.back() == '\n'))
        text.pop_back();
    return text;
}

std::string lowerExtension (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    const auto dot = path.find_last_of ('.');
    // A dot before the last slash belongs to a folder name: "take.2/mix" has no extension, while
    // "song." gives an empty one.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr (dot + 1);
    // The char goes through unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform (ext.begin(), ext.end(), ext.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return ext;
}
} // namespace

std::string containerName (int format)
{
    switch (majorOf (format))
    {
        case SF_FORMAT_WAV:
        // WAVEX is reported as WAV, as the extension mapping treats it.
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
bool needsDoublePrecision (int format)
{
    // Both carry more bits than a float's 24-bit significand holds exactly.
    return subtypeOf (format) == SF_FORMAT_PCM_32 || subtypeOf (format) == SF_FORMAT_DOUBLE;
}

namespace
{
int bytesPerSample (int format)
{
    const int bits = integerBits (format);
    // An integer type gives bits / 8; a floating type gives 8 for double and 4 for float. Stereo
    // 24-bit, for example, makes a 6-byte frame.
    return bits > 0 ? bits / 8 : subtypeOf (format) == SF_FORMAT_DOUBLE ? 8 : 4;
}

bool readAt (int descriptor, int64_t offset, unsigned char* bytes, size_t count)
{
    // pread leaves the descriptor's offset alone, so libsndfile's reading position is not
    // disturbed; a short read counts as failure.
    return ::pread (descriptor, bytes, count, static_cast<off_t> (offset)) == static_cast<ssize_t> (count);
}

// The top byte is widened to uint32_t first, so a shift into bit 31 is unsigned.
uint32_t littleEndian32 (const unsigned char* b) { return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t (b[3]) << 24); }
uint32_t bigEndian32 (const unsigned char* b) { return (uint32_t (b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3]; }

// The frame count a WAV or AIFF header states. libsndfile trims its own count
// to what the file holds, so a file cut short is only seen against this. 0
// where the header leaves it open (a WAV written as a stream) or cannot be read.
int64_t headerFrames (int descriptor, const SoundFormat& layout)
{
    const int major = majorOf (layout.format);
    const bool riff = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    if (! riff && major != SF_FORMAT_AIFF)
        return layout.frames; // FLAC: libsndfile reports the stream header's count

    unsigned char head[12];
    // The 12-byte file header must start with RIFF for WAV or FORM for AIFF; anything else gives
    // 0.
    if (! readAt (descriptor, 0, head, sizeof head) || std::memcmp (head, riff ? "RIFF" : "FORM", 4) != 0)
        return 0;
    // Chunks follow the file header's id, size and form type.
    int64_t offset = 12;
    int64_t frameBytes = static_cast<int64_t> (layout.channels) * bytesPerSample (layout.format);
    // At most 256 chunks are examined before giving up with 0.
    for (int chunks = 0; chunks < 256; ++chunks)
    {
        unsigned char chunk[14];
        if (! readAt (descriptor, offset, chunk, 8))
            return 0;
        // Each chunk has a 4-byte id and a 4-byte size, little-endian in RIFF and big-endian in
        // AIFF.
        const uint32_t size = riff ? littleEndian32 (chunk + 4) : bigEndian32 (chunk + 4);
        // The WAV header counts its data in blocks of the alignment it states.
        if (riff && std::memcmp (chunk, "fmt ", 4) == 0 && readAt (descriptor, offset + 8 + 12, chunk + 8, 2))
        {
            // The block alignment sits 12 bytes into the fmt body, after the format tag, channel
            // count, sample rate and byte rate.
            const int blockAlign = chunk[8] | (chunk[9] << 8);
            // A zero alignment keeps channels times bytes per sample.
            frameBytes = blockAlign > 0 ? blockAlign : frameBytes;
        }
        if (riff && std::memcmp (chunk, "data", 4) == 0)
            return size == 0 || size == 0xffffffffu ? 0 : size / frameBytes;
        if (! riff && std::memcmp (chunk, "COMM", 4) == 0)
            return readAt (descriptor, offset + 8, chunk + 8, 6) ? bigEndian32 (chunk + 10) : 0;
        // Chunk bodies are padded to an even length: a size of 5 moves the offset by 8 + 5 + 1 =
        // 14.
        offset += 8 + static_cast<int64_t> (size) + (size & 1);
    }
    return 0;
}
} // namespace

SoundReader::SoundReader (SNDFILE* f, int d, const SoundFormat& l, int64_t p) : file (f), descriptor (d), layout (l), promised (p) {}

// The descriptor was handed over with SF_TRUE, so closing the file also closes it.
SoundReader::~SoundReader() { sf_close (file); }

std::unique_ptr<SoundReader> SoundReader::open (const std::string& path, std::string& error)
{
    // Opened without waiting, so a pipe cannot block us before it is refused.
    const int descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
    {
        error = errno == ENOENT ? "no such file" : systemError ("cannot be read");
        return nullptr;
    }
    struct stat status {};
    const bool regular = ::fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode);
    // The non-blocking flag is cleared on a regular file so later reads wait normally; if fstat
    // fails, status stays zeroed and the file is refused as not regular.
    if (! regular || ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
    {
        error = S_ISDIR (status.st_mode) ? "is a folder, not an audio file"
                                         : "is not a regular file (a pipe, socket or device); give a file";
        ::close (descriptor);
        return nullptr;
    }

    SF_INFO info {};
    SNDFILE* file = sf_open_fd (descriptor, SFM_READ, &info, SF_TRUE);
    if (file == nullptr)
    {
        // With a null file, sf_error reports why the last open failed.
        const int code = sf_error (nullptr);
        error = code == SF_ERR_UNRECOGNISED_FORMAT ? "not an audio file (or not one quillmar-render reads)"
                                                   : "cannot be read: " + plainReason (sf_error_number (code));
        return nullptr;
    }

    const SoundFormat layout { info.format, info.channels, info.samplerate, info.frames };
    // The reader exists before the checks, so every refusal below closes the file when the
    // returned null drops it.
    std::unique_ptr<SoundReader> reader (new SoundReader (file, descriptor, layout, headerFrames (descriptor, layout)));
    // The checks run in order, so the first failing one gives the message: container, then sample
    // type, channel count, then a missing channel count or rate, then the rate's range.
    if (! acceptedContainer (majorOf (info.format)))
        error = "unsupported format (" + containerName (info.format) + "); WAV, AIFF and FLAC are supported";
    else if (integerBits (info.format) < 0)
        error = "unsupported format (" + containerName (info.format) + " with " + sampleTypeName (info.format)
                + " samples); use integer PCM or floating point";
    else if (info.channels > 2)
        error = "has " + std::to_string (info.channels) + " channels; quillmar-render takes mono or stereo";
    else if (info.channels < 1 || info.samplerate <= 0)
        error = "not an audio file (no channels or no sample rate)";
    else if (info.samplerate < kLowestSampleRate || info.samplerate > kHighestSampleRate)
        error = "sample rate " + std::to_string (info.samplerate) + " Hz is outside the " + std::to_string (kLowestSampleRate)
                + " to " + std::to_string (kHighestSampleRate) + " Hz quillmar-render takes";
    else
        return reader;
    return nullptr;
}

template <typename Sample>
int SoundReader::read (Sample* const* channels, int count)
{
    const int numChannels = layout.channels;
    const int bits = integerBits (layout.format);
    const size_t total = static_cast<size_t> (count) * static_cast<size_t> (numChannels);
    sf_count_t got = 0;

    // Every value below is exact in Sample, but for 32-bit integers and
    // doubles read as floats, which round to the nearest float.
    const auto deinterleave = [&] (const auto& source, double scale) {
        for (int ch = 0; ch < numChannels; ++ch)
            for (sf_count_t i = 0; i < got; ++i)
                channels[ch][i] = static_cast<Sample> (source[static_cast<size_t> (i * numChannels + ch)] * scale);
    };
    // Integer files are read as ints for either Sample type; this branch is chosen at run time,
    // while the float or double choice below is made at compile time.
    if (bits > 0)
    {
        // Left-justified 32-bit integers; dividing by 2^31 is exact in double.
        integers.resize (total);
        // A negative return from libsndfile is taken as 0 frames.
        got = std::max<sf_count_t> (sf_readf_int (file, integers.data(), count), 0);
        // A 16-bit 0x4000 arrives left-justified as 0x40000000 and becomes 0.5.
        deinterleave (integers, 1.0 / 2147483648.0);
    }
    else if constexpr (std::is_same_v<Sample, float>)
    {
        floats.resize (total);
        got = std::max<sf_count_t> (sf_readf_float (file, floats.data(), count), 0);
        deinterleave (floats, 1.0);
    }
    else
    {
        doubles.resize (total);
        got = std::max<sf_count_t> (sf_readf_double (file, doubles.data(), count), 0);
        deinterleave (doubles, 1.0);
    }

    // libsndfile reports a decoder failure on the read it happened in and
    // clears it on the next; a failure is not the end of the file.
    if (sf_error (file) != SF_ERR_NO_ERROR && failedAt < 0)
    {
        failure = plainReason (sf_strerror (file));
        // failedAt is the frame where the failing read's delivered frames end.
        failedAt = readSoFar + got;
        struct stat status {};
        const off_t position = ::lseek (descriptor, 0, SEEK_CUR);
        // The bytes from libsndfile's current position to the end of the file; 0 if either call
        // fails.
        bytesLeftAtFailure = ::fstat (descriptor, &status) == 0 && position >= 0 ? status.st_size - position : 0;
    }
    else if (failedAt >= 0)
        framesAfterFailure += got;
    readSoFar += got;
    return static_cast<int> (got);
}

template int SoundReader::read (float* const*, int);
template int SoundReader::read (double* const*, int);

SoundReader::Ending SoundReader::ending() const
{
    // A failure after all the promised frames, such as a tag appended to a
    // FLAC file, loses nothing. One the decoder went on from, or one it
    // stopped at with bytes of the file still unread, loses audio; one at
    // the very end of a file cut short loses only what was cut.
    if (promised > 0 && readSoFar >= promised)
        return Ending::complete;
    if (failedAt >= 0 && (framesAfterFailure > 0 || bytesLeftAtFailure > 0 || promised <= 0))
        return Ending::damaged;
    if (promised > 0)
        return Ending::shortOfHeader;
    return Ending::complete;
}

std::string SoundReader::damage() const
{
    // Meant for Ending::damaged, where failure and failedAt have been set.
    return failure + " at frame " + std::to_string (failedAt);
}

//==============================================================================
SoundWriter::SoundWriter (SNDFILE* f, const SoundFormat& l) : file (f), layout (l), bits (integerBits (l.format)) {}

SoundWriter::~SoundWriter()
{
    // close leaves file null, so the destructor does not close it a second time.
    if (file != nullptr)
        sf_close (file);
}

std::unique_ptr<SoundWriter> SoundWriter::open (int descriptor, const SoundFormat& layout, std::string& error)
{
    SF_INFO info {};
    info.format = layout.format;
    info.channels = layout.channels;
    info.samplerate = layout.sampleRate;
    // SF_FALSE leaves the descriptor open when libsndfile closes, so the caller keeps it.
    SNDFILE* file = sf_open_fd (descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
    {
        // With a null file, sf_strerror gives the reason the open failed.
        error = "cannot be written: " + plainReason (sf_strerror (nullptr));
        return nullptr;
    }
    return std::unique_ptr<SoundWriter> (new SoundWriter (file, layout));
}

template <typename Sample>
bool SoundWriter::write (const Sample* const* channels, int count, std::string& error)
{
    const int numChannels = layout.channels;
    const size_t total = static_cast<size_t> (count) * static_cast<size_t> (numChannels);
    const auto interleave = [&] (auto& target, auto convert) {
        target.resize (total);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < count; ++i)
                target[static_cast<size_t> (i * numChannels + ch)] = convert (static_cast<double> (channels[ch][i]));
    };
    sf_count_t written = 0;

    if (bits > 0)
    {
        // Scaled by 2^(bits-1) like the reader, rounded, clipped to the
        // type's range and left-justified for libsndfile.
        const double scale = std::ldexp (1.0, bits - 1);
        const int shift = 32 - bits;
        interleave (integers, [scale, shift] (double x) {
            // NaN becomes 0 and infinities clamp to the ends. In 16-bit, 0.5 gives 16384 and 1.0
            // gives 32768, clamped to 32767. Going through int64_t and uint32_t makes shifting a
            // negative value well defined.
            const double q = std::isnan (x) ? 0.0 : std::clamp (std::nearbyint (x * scale), -scale, scale - 1.0);
            // 32767 shifted by 16, divided by 2^31 on reading, is 32767/32768, which scales back
            // to 32767, so an untouched sample is written back unchanged.
            return static_cast<int32_t> (static_cast<uint32_t> (static_cast<int64_t> (q)) << shift);
        });
        written = sf_writef_int (file, integers.data(), count);
    }
    else if (subtypeOf (layout.format) == SF_FORMAT_DOUBLE)
    {
        interleave (doubles, [] (double x) { return x; });
        written = sf_writef_double (file, doubles.data(), count);
    }
    else
    {
        interleave (floats, [] (double x) { return static_cast<float> (x); });
        written = sf_writef_float (file, floats.data(), count);
    }

    // A short count is a failure, with libsndfile's reason.
    if (written != count)
    {
        error = "write failed: " + plainReason (sf_strerror (file));
        return false;
    }
    return true;
}

template bool SoundWriter::write (const float* const*, int, std::string&);
template bool SoundWriter::write (const double* const*, int, std::string&);

bool SoundWriter::close (std::string& error)
{
    // sf_close finishes the header; file is cleared whatever the result, so the destructor does
    // nothing more.
    const int code = sf_close (file);
    file = nullptr;
    if (code != 0)
    {
        error = "write failed: " + plainReason (sf_error_number (code));
        return false;
    }
    return true;
}

double SoundWriter::roundingError (int format, double level)
{
    // Integers: half a step to the nearest, a whole one where the top value
    // is clipped; floating point: half a unit in the last place.
    const int bits = integerBits (format);
    if (bits > 0)
        return std::ldexp (1.0, 1 - bits);
    // Proportional to the level: a 0.5 float sample can move by up to 2^-25.
    return level * std::ldexp (1.0, subtypeOf (format) == SF_FORMAT_DOUBLE ? -53 : -24);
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
        // With no extension the message names that instead of an empty one.
        if (ext.empty())
            error = "unsupported format (no extension); write .wav, .aiff or .flac";
        return false;
    }

    output = input;
    // The output keeps the input's channels and rate; its frame count is not known yet.
    output.frames = 0;
    const int subtype = subtypeOf (input.format);
    // The other 8-bit signedness, so an 8-bit input stays 8-bit in a container that takes only one
    // of the two.
    const int eightBitTwin = subtype == SF_FORMAT_PCM_U8 ? SF_FORMAT_PCM_S8 : subtype == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : 0;

    // Tried in order: the input's own type, its 8-bit twin, then 24-bit as the last fallback. A
    // zero twin means the input is not 8-bit and is skipped.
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
            // Names are compared, so swapping S8 for U8 (both "8-bit") adds no note.
            if (sampleTypeName (candidate) != sampleTypeName (subtype))
                note = containerName (major) + " cannot hold " + sampleTypeName (subtype) + " samples; writing "
                       + sampleTypeName (candidate);
            return true;
        }
    }
    // Reached when libsndfile accepts none of the candidates for this container, channel count and
    // rate.
    error = "unsupported format (" + containerName (major) + " at " + std::to_string (input.sampleRate) + " Hz)";
    return false;
}
} // namespace quillmar::render
