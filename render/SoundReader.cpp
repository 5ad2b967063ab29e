#include "SoundReader.h"

#include "HeaderFrames.h"
#include "MpegDecoder.h"
#include "SndfileError.h"
#include "SystemError.h"

#include <sndfile.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <type_traits>
#include <fcntl.h>
#include <unistd.h>

namespace quillmar::render
{
namespace
{
bool acceptedFormat (int format)
{
    switch (majorOf (format))
    {
        case SF_FORMAT_OGG: return subtypeOf (format) == SF_FORMAT_VORBIS || subtypeOf (format) == SF_FORMAT_OPUS;
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_FLAC:
        case SF_FORMAT_MPEG: return true;
        default: return false;
    }
}
} // namespace

SoundReader::SoundReader (int d, bool owns) : descriptor (d), ownsDescriptor (owns) {}

SoundReader::~SoundReader()
{
    if (file != nullptr)
        sf_close (file);
    if (ownsDescriptor)
        ::close (descriptor);
}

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
    if (! regular || ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
    {
        error = S_ISDIR (status.st_mode) ? "is a folder, not an audio file"
                                         : "is not a regular file (a pipe, socket or device); give a file";
        ::close (descriptor);
        return nullptr;
    }

    auto reader = start (descriptor, true, error);
    if (reader == nullptr)
        return nullptr;
    const SoundFormat& info = reader->layout;
    if (! acceptedFormat (info.format))
        error = "unsupported format (" + containerName (info.format) + " " + sampleTypeName (info.format)
                + "); WAV, RF64, Wave64, AIFF, FLAC, MP3, Ogg Vorbis and Opus are supported";
    else if (integerBits (info.format) < 0)
        error = "unsupported format (" + containerName (info.format) + " with " + sampleTypeName (info.format)
                + " samples); use integer PCM or floating point";
    else if (info.channels > 2)
        error = "has " + std::to_string (info.channels) + " channels; quillmar-render takes mono or stereo";
    else if (info.channels < 1 || info.sampleRate <= 0)
        error = "not an audio file (no channels or no sample rate)";
    else if (info.sampleRate < kLowestSampleRate || info.sampleRate > kHighestSampleRate)
        error = "sample rate " + std::to_string (info.sampleRate) + " Hz is outside the " + std::to_string (kLowestSampleRate)
                + " to " + std::to_string (kHighestSampleRate) + " Hz quillmar-render takes";
    else
        return reader;
    return nullptr;
}

std::unique_ptr<SoundReader> SoundReader::openWritten (int descriptor, std::string& error)
{
    // libsndfile takes the descriptor's offset for where the file starts.
    if (::lseek (descriptor, 0, SEEK_SET) != 0)
    {
        error = systemError ("cannot be read back");
        return nullptr;
    }
    return start (descriptor, false, error);
}

// MPEG audio goes to libmpg123 before libsndfile sees it, since libsndfile's
// use of it writes libmpg123's notes on standard error.
std::unique_ptr<SoundReader> SoundReader::start (int descriptor, bool owns, std::string& error)
{
    std::unique_ptr<SoundReader> reader (new SoundReader (descriptor, owns));
    if (startsAsMpegAudio (descriptor))
    {
        reader->mpeg = MpegDecoder::open (descriptor, error);
        if (reader->mpeg == nullptr)
            return nullptr;
        reader->layout = reader->mpeg->format();
        reader->promised = reader->mpeg->framesStated();
        return reader;
    }

    SF_INFO info {};
    reader->file = sf_open_fd (descriptor, SFM_READ, &info, SF_FALSE);
    if (reader->file == nullptr)
    {
        const int code = sf_error (nullptr);
        error = code == SF_ERR_UNRECOGNISED_FORMAT ? "not an audio file (or not one quillmar-render reads)"
                                                   : "cannot be read: " + plainReason (sf_error_number (code));
        return nullptr;
    }
    // A stream whose header leaves its length open (FLAC, Ogg cut short)
    // reads as the largest count there is.
    reader->layout = { info.format, info.channels, info.samplerate, info.frames == SF_COUNT_MAX ? 0 : info.frames };
    reader->promised = headerFrames (descriptor, reader->layout);
    reader->streamEnds = majorOf (info.format) != SF_FORMAT_OGG || oggStreamEnds (descriptor);
    return reader;
}

template <typename Sample>
int SoundReader::read (Sample* const* channels, int count)
{
    // AIFF's frame count is COMM's: libsndfile reads a frame more from 8-bit
    // data of an odd length, out of the pad byte.
    if (majorOf (layout.format) == SF_FORMAT_AIFF && promised > 0)
        count = static_cast<int> (std::clamp<int64_t> (promised - readSoFar, 0, count));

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
    // Floating-point files can hold what is not a number at all.
    const auto zeroNonFinite = [&] {
        for (int ch = 0; ch < numChannels; ++ch)
            for (sf_count_t i = 0; i < got; ++i)
                if (! std::isfinite (channels[ch][i]))
                {
                    channels[ch][i] = Sample (0);
                    ++nonFinite;
                }
    };
    if (bits > 0)
    {
        // Left-justified 32-bit integers; dividing by 2^31 is exact in double.
        integers.resize (total);
        got = count > 0 ? std::max<sf_count_t> (sf_readf_int (file, integers.data(), count), 0) : 0;
        deinterleave (integers, 1.0 / 2147483648.0);
    }
    else if (mpeg != nullptr || std::is_same_v<Sample, float>)
    {
        floats.resize (total);
        if (count > 0)
            got = mpeg != nullptr ? mpeg->read (floats.data(), count) : std::max<sf_count_t> (sf_readf_float (file, floats.data(), count), 0);
        deinterleave (floats, 1.0);
        zeroNonFinite();
    }
    else
    {
        doubles.resize (total);
        got = count > 0 ? std::max<sf_count_t> (sf_readf_double (file, doubles.data(), count), 0) : 0;
        deinterleave (doubles, 1.0);
        zeroNonFinite();
    }

    // libsndfile reports a decoder failure on the read it happened in and
    // clears it on the next; a failure is not the end of the file.
    if (const auto problem = lastFailure(); ! problem.empty() && failedAt < 0)
    {
        failure = problem;
        failedAt = readSoFar + got;
        bytesLeftAtFailure = static_cast<int64_t> (bytesLeft());
    }
    else if (failedAt >= 0)
        framesAfterFailure += got;
    readSoFar += got;
    return static_cast<int> (got);
}

template int SoundReader::read (float* const*, int);
template int SoundReader::read (double* const*, int);

std::string SoundReader::lastFailure() const
{
    if (mpeg != nullptr)
        return mpeg->failure();
    return sf_error (file) != SF_ERR_NO_ERROR ? plainReason (sf_strerror (file)) : std::string();
}

uint64_t SoundReader::bytesLeft() const
{
    if (mpeg != nullptr)
        return mpeg->bytesLeft();
    struct stat status {};
    const off_t position = ::lseek (descriptor, 0, SEEK_CUR);
    return ::fstat (descriptor, &status) == 0 && position >= 0 && status.st_size > position ? static_cast<uint64_t> (status.st_size - position) : 0;
}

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
    if (! streamEnds)
        return Ending::cutShort;
    return Ending::complete;
}

std::string SoundReader::damage() const
{
    return failure + " at frame " + std::to_string (failedAt);
}
} // namespace quillmar::render
