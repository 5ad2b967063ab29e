#include "ChunkList.h"

#include "ChunkNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>

namespace quillmar::render::metadata
{
namespace
{
// Chunks are held in memory until the output is written; a file claiming
// more than this (damaged, or built to exhaust memory) keeps the rest out.
constexpr uint64_t kMostBytesHeld = uint64_t { 256 } << 20;

// Wave64 names its chunks by GUID. Those of the RIFF chunks are the
// four-character id followed by one fixed tail; its riff and list GUIDs
// have another. libsndfile writes bext with a tail of its own.
constexpr uint8_t kWave64Tail[12] = { 0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };
constexpr uint8_t kWave64BextTail[12] = { 0xf3, 0xac, 0xd3, 0xaa, 0xd1, 0x8c, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };
constexpr uint8_t kWave64RiffGuid[16] = { 'r', 'i', 'f', 'f', 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00 };

struct Layout
{
    Container container;
    bool bigEndian;
    int idBytes, sizeBytes;  // of a chunk header
    bool sizeCountsHeader;   // Wave64's sizes include the header
    uint64_t alignment;      // chunks start at multiples of this
    const char* audio;       // the audio chunk
    std::vector<const char*> madeAnew;
};

// JUNK (Wave64's junk) is filler, where RF64 writers (quillmar-render too)
// keep room for a ds64 chunk: the writer makes its own.
const Layout kRiff { Container::wav, false, 4, 4, false, 2, "data", { "fmt ", "data", "fact", "PEAK", "ds64", "JUNK" } };
const Layout kWave64 { Container::wave64, false, 16, 8, true, 8, "data", { "fmt ", "data", "fact", "PEAK", "ds64", "junk" } };
const Layout kAiff { Container::aiff, true, 4, 4, false, 2, "SSND", { "COMM", "SSND", "FVER", "PEAK" } };

bool plausibleId (const Bytes& header)
{
    return header.size() >= 4 && std::all_of (header.begin(), header.begin() + 4, [] (uint8_t c) { return c >= 0x20 && c < 0x7f; });
}

std::string guidText (const uint8_t* g)
{
    char text[40];
    std::snprintf (text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", le32 (g), le16 (g + 4), le16 (g + 6), g[8],
                   g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

// The four-character id of a Wave64 chunk, or empty where its GUID has none.
std::string wave64Id (const uint8_t* guid)
{
    if (std::memcmp (guid + 4, kWave64Tail, 12) == 0 || std::memcmp (guid + 4, kWave64BextTail, 12) == 0)
        return textOf (guid, 4);
    return {};
}

class ChunkWalk
{
public:
    ChunkWalk (const FileView& file, const Layout& layout, Metadata& into) : file (file), layout (layout), into (into) {}

    // `declaredEnd`: where the header says the chunks end (0: it does not say).
    void run (uint64_t firstChunk, uint64_t declaredEnd)
    {
        into.container = layout.container;
        end = file.size();
        if (declaredEnd > firstChunk)
            end = std::min (declaredEnd, end);
        walk (firstChunk);
        // Bytes after the declared end (an ID3v1 tag appended to a WAV) are
        // no chunks; a pad byte the size leaves out is not worth a word.
        if (file.size() - end >= 8)
            into.notCarried.push_back ({ std::to_string (file.size() - end) + " bytes after the end of the chunk list", "they are outside the chunk list its header declares" });
    }

private:
    void walk (uint64_t firstChunk)
    {
        const uint64_t headerBytes = static_cast<uint64_t> (layout.idBytes + layout.sizeBytes);
        Bytes header;
        for (uint64_t at = firstChunk; at + headerBytes <= end && file.read (at, headerBytes, header);)
        {
            const std::string id = idOf (header);
            uint64_t size = readUnsigned (header.data() + layout.idBytes, layout.sizeBytes, layout.bigEndian);
            const uint64_t start = at + headerBytes;
            if (layout.sizeCountsHeader)
            {
                if (size < headerBytes)
                    return damaged (at, id, "its size is smaller than its header");
                size -= headerBytes;
            }
            else if (size == 0xffffffff)
                size = largeSize (id);

            const bool audio = id == layout.audio;
            if (audio)
                size = std::min (size, end - start); // a file cut short, or written as a stream
            else if (size > end - start)
                return damaged (at, id, "its size (" + std::to_string (size) + " bytes) runs past the end of the chunk list");
            afterAudio = afterAudio || audio;

            if (id == "ds64")
                readDataSizes (start, size);
            else if (! isMadeAnew (id))
                keep (at, id, start, size);
            at = next (start, size);
        }
    }

    std::string idOf (const Bytes& header) const
    {
        if (layout.idBytes == 4)
            return textOf (header.data(), 4);
        const std::string id = wave64Id (header.data());
        return id.empty() ? "{" + guidText (header.data()) + "}" : id;
    }

    bool isMadeAnew (const std::string& id) const
    {
        return std::any_of (layout.madeAnew.begin(), layout.madeAnew.end(), [&id] (const char* m) { return id == m; });
    }

    // RF64 gives the sizes that do not fit in 32 bits in its ds64 chunk.
    uint64_t largeSize (const std::string& id) const
    {
        const auto found = sizesOver4GiB.find (id);
        return found != sizesOver4GiB.end() ? found->second : id == layout.audio ? end : 0xffffffff;
    }

    void readDataSizes (uint64_t start, uint64_t size)
    {
        Bytes ds64;
        if (size < 28 || ! file.read (start, std::min<uint64_t> (size, 1 << 16), ds64))
            return;
        const uint64_t riffSize = le64 (ds64.data());
        if (riffSize < file.size() && 8 + riffSize > start + size)
            end = std::min (8 + riffSize, end);
        sizesOver4GiB[layout.audio] = le64 (ds64.data() + 8);
        const uint64_t entries = le32 (ds64.data() + 24);
        for (uint64_t i = 0; i < entries && 28 + 12 * (i + 1) <= ds64.size(); ++i)
            sizesOver4GiB[textOf (ds64.data() + 28 + 12 * i, 4)] = le64 (ds64.data() + 28 + 12 * i + 4);
    }

    void keep (uint64_t at, const std::string& id, uint64_t start, uint64_t size)
    {
        if (id.size() != 4)
        {
            into.notCarried.push_back ({ "Wave64 chunk " + id, "it has no four-character id for WAV" });
            return;
        }
        if (held + size > kMostBytesHeld)
        {
            into.notCarried.push_back ({ chunkKind (id, {}), "too large to carry (" + std::to_string (size) + " bytes at offset " + std::to_string (at) + ")" });
            return;
        }
        Chunk chunk { id, {}, afterAudio };
        if (! file.read (start, size, chunk.bytes))
        {
            into.notCarried.push_back ({ chunkKind (id, {}), "it cannot be read" });
            return;
        }
        held += size;
        into.chunks.push_back (std::move (chunk));
    }

    // Where the chunk after one of `size` bytes starts. A pad byte follows an
    // odd size; some writers leave it out. Where only one of the two places
    // holds what looks like a chunk id, that one is taken; where both do,
    // a zero pad byte decides.
    uint64_t next (uint64_t start, uint64_t size) const
    {
        const uint64_t unpadded = start + size;
        const uint64_t misalignment = size % layout.alignment; // headers are whole multiples
        if (misalignment == 0)
            return unpadded;
        const uint64_t padded = unpadded + layout.alignment - misalignment;
        Bytes atPadded, atUnpadded;
        if (layout.alignment != 2 || padded + 4 > end || ! file.read (unpadded, 5, atUnpadded))
            return padded;
        atPadded.assign (atUnpadded.begin() + 1, atUnpadded.end());
        const bool paddedLooksRight = plausibleId (atPadded), unpaddedLooksRight = plausibleId (atUnpadded);
        if (paddedLooksRight == unpaddedLooksRight)
            return paddedLooksRight && atUnpadded[0] != 0 ? unpadded : padded;
        return paddedLooksRight ? padded : unpadded;
    }

    void damaged (uint64_t at, const std::string& id, const std::string& why)
    {
        into.notCarried.push_back ({ "the chunk " + printableId (id) + " at offset " + std::to_string (at) + " and any after it", why });
    }

    const FileView& file;
    const Layout& layout;
    Metadata& into;
    uint64_t end = 0, held = 0; // end: of the chunk list
    bool afterAudio = false;
    std::map<std::string, uint64_t> sizesOver4GiB;
};
} // namespace

bool FileView::read (uint64_t offset, uint64_t count, Bytes& to) const
{
    if (offset > fileSize || count > fileSize - offset)
        return false;
    to.resize (count);
    for (uint64_t done = 0; done < count;)
    {
        const ssize_t n = ::pread (descriptor, to.data() + done, count - done, static_cast<off_t> (offset + done));
        if (n <= 0)
            return false;
        done += static_cast<uint64_t> (n);
    }
    return true;
}

bool readChunkList (const FileView& file, Metadata& into)
{
    Bytes head;
    if (! file.read (0, 12, head))
        return false;
    const std::string magic = textOf (head.data(), 4), form = textOf (head.data() + 8, 4);
    if ((magic == "RIFF" || magic == "RF64" || magic == "BW64") && form == "WAVE")
    {
        const uint32_t riffSize = le32 (head.data() + 4);
        ChunkWalk (file, kRiff, into).run (12, riffSize == 0xffffffff ? 0 : 8 + uint64_t { riffSize });
        into.container = magic == "RIFF" ? Container::wav : Container::rf64;
        return true;
    }
    if (magic == "FORM" && (form == "AIFF" || form == "AIFC"))
    {
        ChunkWalk (file, kAiff, into).run (12, 8 + uint64_t { be32 (head.data() + 4) });
        return true;
    }
    Bytes wave64Head;
    if (file.read (0, 40, wave64Head) && std::memcmp (wave64Head.data(), kWave64RiffGuid, 16) == 0 && wave64Id (wave64Head.data() + 24) == "wave")
    {
        ChunkWalk (file, kWave64, into).run (40, le64 (wave64Head.data() + 16));
        return true;
    }
    return false;
}

Bytes encodeChunks (const std::vector<Chunk>& chunks, bool afterAudio, bool bigEndian)
{
    Bytes out;
    for (const auto& chunk : chunks)
    {
        if (chunk.afterAudio != afterAudio)
            continue;
        appendText (out, chunk.id);
        appendUnsigned (out, chunk.bytes.size(), 4, bigEndian);
        out.insert (out.end(), chunk.bytes.begin(), chunk.bytes.end());
        if (chunk.bytes.size() % 2 != 0)
            out.push_back (0);
    }
    return out;
}
} // namespace quillmar::render::metadata
