#include "HeaderFrames.h"

#include "ByteOrder.h"

#include <sndfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace quillmar::render
{
namespace
{
constexpr int kMostChunks = 256;

bool readAt (int descriptor, int64_t offset, unsigned char* bytes, size_t count)
{
    return ::pread (descriptor, bytes, count, static_cast<off_t> (offset)) == static_cast<ssize_t> (count);
}

// The block alignment a `fmt ` chunk (body at `offset`) states, or `fallback`.
int64_t blockAlign (int descriptor, int64_t offset, int64_t fallback)
{
    unsigned char field[2];
    const auto align = readAt (descriptor, offset + 12, field, 2) ? static_cast<int64_t> (readNumber (field, 2, false)) : 0;
    return align > 0 ? align : fallback;
}

// RIFF and RF64: 32-bit chunk sizes, little-endian; RF64's real data size is
// in its ds64 chunk, and the data chunk's own field says only 0xffffffff.
int64_t riffFrames (int descriptor, int64_t frameBytes)
{
    unsigned char head[12];
    if (! readAt (descriptor, 0, head, sizeof head))
        return 0;
    const bool rf64 = std::memcmp (head, "RF64", 4) == 0;
    uint64_t ds64DataBytes = 0;
    int64_t offset = 12;
    for (int chunks = 0; chunks < kMostChunks; ++chunks)
    {
        unsigned char chunk[16];
        if (! readAt (descriptor, offset, chunk, 8))
            return 0;
        const uint64_t size = readNumber (chunk + 4, 4, false);
        if (std::memcmp (chunk, "ds64", 4) == 0 && readAt (descriptor, offset + 8 + 8, chunk + 8, 8))
            ds64DataBytes = readNumber (chunk + 8, 8, false);
        if (std::memcmp (chunk, "fmt ", 4) == 0)
            frameBytes = blockAlign (descriptor, offset + 8, frameBytes);
        if (std::memcmp (chunk, "data", 4) == 0)
        {
            const uint64_t dataBytes = rf64 && size == 0xffffffffu ? ds64DataBytes : size;
            return dataBytes == 0 || dataBytes == 0xffffffffu ? 0 : static_cast<int64_t> (dataBytes) / frameBytes;
        }
        offset += 8 + static_cast<int64_t> (size) + static_cast<int64_t> (size & 1);
    }
    return 0;
}

// Wave64: 16-byte GUIDs whose first four bytes name the chunk, then 64-bit
// sizes that count the 24 header bytes; chunks start at 8-byte boundaries.
int64_t wave64Frames (int descriptor, int64_t frameBytes)
{
    int64_t offset = 40; // the riff GUID and size, then the wave GUID
    for (int chunks = 0; chunks < kMostChunks; ++chunks)
    {
        unsigned char chunk[24];
        if (! readAt (descriptor, offset, chunk, sizeof chunk))
            return 0;
        const auto size = static_cast<int64_t> (readNumber (chunk + 16, 8, false));
        if (size < 24)
            return 0;
        if (std::memcmp (chunk, "fmt ", 4) == 0)
            frameBytes = blockAlign (descriptor, offset + 24, frameBytes);
        if (std::memcmp (chunk, "data", 4) == 0)
            return (size - 24) / frameBytes;
        offset += (size + 7) / 8 * 8;
    }
    return 0;
}

// AIFF and AIFC: COMM states the frames.
int64_t aiffFrames (int descriptor)
{
    int64_t offset = 12;
    for (int chunks = 0; chunks < kMostChunks; ++chunks)
    {
        unsigned char chunk[14];
        if (! readAt (descriptor, offset, chunk, 8))
            return 0;
        const auto size = static_cast<int64_t> (readNumber (chunk + 4, 4, true));
        if (std::memcmp (chunk, "COMM", 4) == 0)
            return readAt (descriptor, offset + 8, chunk + 8, 6) ? static_cast<int64_t> (readNumber (chunk + 10, 4, true)) : 0;
        offset += 8 + size + (size & 1);
    }
    return 0;
}
} // namespace

bool oggStreamEnds (int descriptor)
{
    // A page is at most 27 header bytes, 255 lacing values and 255 x 255 bytes.
    constexpr int64_t kLargestPage = 27 + 255 + 255 * 255;
    struct stat status {};
    if (::fstat (descriptor, &status) != 0)
        return false;
    const int64_t start = std::max<int64_t> (0, status.st_size - 2 * kLargestPage);
    std::vector<unsigned char> tail (static_cast<size_t> (status.st_size - start));
    if (! readAt (descriptor, start, tail.data(), tail.size()))
        return false;
    for (size_t at = tail.size() < 27 ? 0 : tail.size() - 26; at-- > 0;)
    {
        if (std::memcmp (tail.data() + at, "OggS", 4) != 0)
            continue;
        const size_t segments = tail[at + 26];
        size_t end = at + 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < tail.size(); ++i)
            end += tail[at + 27 + i];
        if (end <= tail.size())
            return (tail[at + 5] & 0x04) != 0; // the last whole page: does it end the stream?
    }
    return false;
}

int64_t headerFrames (int descriptor, const SoundFormat& layout)
{
    const int64_t frameBytes = static_cast<int64_t> (layout.channels) * bytesPerSample (layout.format);
    switch (majorOf (layout.format))
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64: return riffFrames (descriptor, frameBytes);
        case SF_FORMAT_W64: return wave64Frames (descriptor, frameBytes);
        case SF_FORMAT_AIFF: return aiffFrames (descriptor);
        // FLAC: libsndfile reports the stream header's count.
        default: return layout.frames;
    }
}
} // namespace quillmar::render
