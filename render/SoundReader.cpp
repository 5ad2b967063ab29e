#include "SoundReader.h"

#include "HeaderFrames.h"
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
bool acceptedContainer (int major)
{
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 || major == SF_FORMAT_W64
           || major == SF_FORMAT_AIFF || major == SF_FORMAT_FLAC;
}
} // namespace

SoundReader::SoundReader (SNDFILE* f, int d, const SoundFormat& l, int64_t p) : file (f), descriptor (d), layout (l), promised (p) {}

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
        const int code = sf_error (nullptr);
        error = code == SF_ERR_UNRECOGNISED_FORMAT ? "not an audio file (or not one quillmar-render reads)"
                                                   : "cannot be read: " + plainReason (sf_error_number (code));
        return nullptr;
    }

    // A FLAC stream whose header leaves its length open reads as the largest count there is.
    const SoundFormat layout { info.format, info.channels, info.samplerate, info.frames == SF_COUNT_MAX ? 0 : info.frames };
    std::unique_ptr<SoundReader> reader (new SoundReader (file, descriptor, layout, headerFrames (descriptor, layout)));
    if (! acceptedContainer (majorOf (info.format)))
        error = "unsupported format (" + containerName (info.format) + "); WAV, RF64, Wave64, AIFF and FLAC are supported";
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
    else if constexpr (std::is_same_v<Sample, float>)
    {
        floats.resize (total);
        got = count > 0 ? std::max<sf_count_t> (sf_readf_float (file, floats.data(), count), 0) : 0;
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
    if (sf_error (file) != SF_ERR_NO_ERROR && failedAt < 0)
    {
        failure = plainReason (sf_strerror (file));
        failedAt = readSoFar + got;
        struct stat status {};
        const off_t position = ::lseek (descriptor, 0, SEEK_CUR);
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
    return failure + " at frame " + std::to_string (failedAt);
}
} // namespace quillmar::render
