/*
 * Reads the text tags of an audio file into a `Metadata`, trying one container reader after
 * another. A regular file is opened once and shared through a `FileView`. A RIFF or AIFF chunk
 * list comes first, then FLAC blocks (read by path), then Ogg comments, and an MP3 check last. A
 * path that cannot be opened, or is not a regular file, gives back an empty `Metadata`.
 */
#include "ChunkList.h"
#include "FlacBlocks.h"
#include "Id3.h"
#include "OggComments.h"
#include "TextTags.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar::render::metadata
{
namespace
{
// The tags of a RIFF or AIFF file's chunks: its own text first, ID3 chunks
// for what that leaves empty.
void readChunkTags (Metadata& into)
{
    // INFO lists are read before AIFF text chunks and ID3 chunks. The INFO and AIFF readers fill
    // only tags that are still empty, so this order decides which source wins.
    for (const auto& chunk : into.chunks)
        if (chunk.id == "LIST" && chunk.bytes.size() >= 4 && textOf (chunk.bytes.data(), 4) == "INFO")
            readInfoTags (chunk.bytes, into);
    if (into.container == Container::aiff)
        readAiffTextTags (into.chunks, into);
    for (const auto& chunk : into.chunks)
        if (chunk.id == "id3 " || chunk.id == "ID3 ")
            readId3Tags (chunk.bytes.data(), chunk.bytes.size(), into);
}

// An MP3 file's tags: the ID3v2 tag before its first frame.
bool readMp3Tags (const FileView& file, Metadata& into)
{
    Bytes header;
    if (! file.read (0, 10, header))
        return false;
    const size_t tagSize = id3TagSize (header.data());
    // MPEG frame sync is eleven set bits: a 0xff byte, then a byte whose top three bits are set.
    const bool frameSync = header[0] == 0xff && (header[1] & 0xe0) == 0xe0;
    if (tagSize == 0 && ! frameSync)
        return false;
    into.container = Container::mp3;
    Bytes tag;
    // The read is clamped to the file's size, so a tag size larger than a truncated file still
    // reads what is there.
    if (tagSize > 0 && file.read (0, std::min<uint64_t> (tagSize, file.size()), tag))
        readId3Tags (tag.data(), tag.size(), into);
    return true;
}
} // namespace

Metadata readMetadata (const std::string& path)
{
    Metadata metadata;
    // O_NONBLOCK keeps the open from waiting on a FIFO or device; the S_ISREG check below then
    // turns such files away.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (fd < 0)
        return metadata;
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        ::close (fd);
        return metadata;
    }
    const FileView file (fd, static_cast<uint64_t> (status.st_size));
    if (readChunkList (file, metadata))
        readChunkTags (metadata);
    else if (! readFlacBlocks (path, metadata) && ! readOggComments (file, metadata))
        readMp3Tags (file, metadata);
    ::close (fd);
    return metadata;
}
} // namespace quillmar::render::metadata
