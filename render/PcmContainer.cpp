#include "PcmContainer.h"

#include "SystemError.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <unistd.h>

namespace quillmar::render
{
namespace
{
constexpr size_t kBufferBytes = 1 << 20;

bool writeAll (int fd, const unsigned char* bytes, size_t size, off_t at, bool positioned, std::string& error)
{
    for (size_t done = 0; done < size;)
    {
        const ssize_t n = positioned ? ::pwrite (fd, bytes + done, size - done, at + static_cast<off_t> (done))
                                     : ::write (fd, bytes + done, size - done);
        if (n <= 0)
        {
            error = systemError ("write failed");
            return false;
        }
        done += static_cast<size_t> (n);
    }
    return true;
}
} // namespace

PcmContainer::PcmContainer (int descriptor, const SoundFormat& l, bool bigEndianSamples, const metadata::Carried& carried)
    : layout (l), fd (descriptor), bigEndian (bigEndianSamples), sampleBytes (render::bytesPerSample (l.format)),
      channelPeaks (static_cast<size_t> (l.channels)), before (metadata::placedChunks (carried, false)),
      after (metadata::placedChunks (carried, true))
{
    buffer.reserve (kBufferBytes);
}

bool PcmContainer::start (std::string& error)
{
    const auto bytes = header (false);
    return writeAll (fd, bytes.data(), bytes.size(), 0, false, error);
}

bool PcmContainer::write (const EncodedSamples& samples, std::string& error)
{
    const uint64_t bytes = static_cast<uint64_t> (samples.frames) * static_cast<uint64_t> (layout.channels * sampleBytes);
    if (written + bytes > dataLimit())
    {
        error = tooLarge();
        return false;
    }
    pack (samples);
    written += bytes;
    framesWritten += samples.frames;
    return buffer.size() < kBufferBytes || flush (error);
}

namespace
{
// Each sample's top `Width` bytes in the container's order; `flip` turns
// signed 8-bit samples into WAV's unsigned ones.
// Little-endian on a little-endian machine, each sample is stored as four
// bytes of which the next sample overwrites the top ones (`out` has room
// for three bytes past the last sample).
template <int Width, bool BigEndian>
void packIntegers (const int32_t* samples, size_t count, uint32_t flip, unsigned char* out)
{
    for (size_t i = 0; i < count; ++i, out += Width)
    {
        const uint32_t value = (static_cast<uint32_t> (samples[i]) >> (32 - 8 * Width)) ^ flip;
        if constexpr (! BigEndian && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
            std::memcpy (out, &value, sizeof value);
        else
            for (int b = 0; b < Width; ++b)
                out[b] = static_cast<unsigned char> (value >> (8 * (BigEndian ? Width - 1 - b : b)));
    }
}

template <typename Real, bool BigEndian>
void packReals (const Real* samples, size_t count, unsigned char* out)
{
    using Bits = std::conditional_t<sizeof (Real) == 4, uint32_t, uint64_t>;
    for (size_t i = 0; i < count; ++i, out += sizeof (Real))
    {
        Bits value = 0;
        std::memcpy (&value, &samples[i], sizeof value);
        for (size_t b = 0; b < sizeof (Real); ++b)
            out[b] = static_cast<unsigned char> (value >> (8 * (BigEndian ? sizeof (Real) - 1 - b : b)));
    }
}

template <bool BigEndian>
void packAny (const EncodedSamples& samples, size_t count, int width, uint32_t flip, unsigned char* out)
{
    if (samples.floats != nullptr)
        packReals<float, BigEndian> (samples.floats, count, out);
    else if (samples.doubles != nullptr)
        packReals<double, BigEndian> (samples.doubles, count, out);
    else if (width == 1)
        packIntegers<1, BigEndian> (samples.integers, count, flip, out);
    else if (width == 2)
        packIntegers<2, BigEndian> (samples.integers, count, flip, out);
    else if (width == 3)
        packIntegers<3, BigEndian> (samples.integers, count, flip, out);
    else
        packIntegers<4, BigEndian> (samples.integers, count, flip, out);
}
} // namespace

void PcmContainer::pack (const EncodedSamples& samples)
{
    const size_t total = static_cast<size_t> (samples.frames) * static_cast<size_t> (layout.channels);
    const size_t at = buffer.size(), bytes = total * static_cast<size_t> (sampleBytes);
    buffer.resize (at + bytes + 3);
    // WAV's 8-bit samples are unsigned, offset by half the range.
    const uint32_t flip = subtypeOf (layout.format) == SF_FORMAT_PCM_U8 ? 0x80u : 0u;
    (bigEndian ? packAny<true> : packAny<false>) (samples, total, sampleBytes, flip, buffer.data() + at);
    buffer.resize (at + bytes);
    if (samples.integers != nullptr)
        return;

    const auto numChannels = static_cast<size_t> (layout.channels);
    for (size_t i = 0; i < total; ++i)
    {
        const double value = std::abs (samples.floats != nullptr ? static_cast<double> (samples.floats[i]) : samples.doubles[i]);
        auto& peak = channelPeaks[i % numChannels];
        if (value > peak.value)
            peak = { static_cast<float> (value), static_cast<uint32_t> (framesWritten + static_cast<int64_t> (i / numChannels)) };
    }
}

// A buffer of silence (about 1 MiB) is skipped over rather than written:
// the file system keeps a hole there, which reads as zeros, and long
// silences (or a file past 4 GiB of them) cost no writing at all.
bool PcmContainer::flush (std::string& error)
{
    const bool silent = ! buffer.empty() && std::all_of (buffer.begin(), buffer.end(), [] (unsigned char b) { return b == 0; });
    bool ok = true;
    if (silent)
    {
        ok = ::lseek (fd, static_cast<off_t> (buffer.size()), SEEK_CUR) >= 0;
        if (! ok)
            error = systemError ("write failed");
    }
    else
        ok = writeAll (fd, buffer.data(), buffer.size(), 0, false, error);
    endsInHole = silent;
    buffer.clear();
    return ok;
}

bool PcmContainer::finish (const metadata::Carried& carried, std::string& error)
{
    // The chunks before the data take the same room in their final form.
    auto final = metadata::placedChunks (carried, false);
    if (final.size() != before.size())
    {
        error = "write failed: the metadata before the audio changed its size";
        return false;
    }
    before = std::move (final);
    after = metadata::placedChunks (carried, true);

    if (pad())
        buffer.push_back (0);
    buffer.insert (buffer.end(), after.begin(), after.end());
    if (! flush (error))
        return false;
    // A file that ends in skipped silence takes its length from its end.
    const off_t end = ::lseek (fd, 0, SEEK_CUR);
    if (endsInHole && (end < 0 || ::ftruncate (fd, end) != 0))
    {
        error = systemError ("write failed");
        return false;
    }
    const auto bytes = header (true);
    return writeAll (fd, bytes.data(), bytes.size(), 0, true, error);
}

// The peak of each channel where it first came; the time stamp is left at 0,
// so that the same render always gives the same bytes.
void PcmContainer::peakChunk (FieldWriter& out) const
{
    out.id ("PEAK");
    out.u32 (8 + 8 * channelPeaks.size());
    out.u32 (1); // version
    out.u32 (0); // time stamp
    for (const auto& peak : channelPeaks)
    {
        out.f32 (peak.value);
        out.u32 (peak.frame);
    }
}
} // namespace quillmar::render
