/*
 * Reads the blocks of a FLAC file and adds carried ones to a FLAC output, through libFLAC. Reading
 * walks the file a block at a time with the simple iterator. It keeps Vorbis comments as strings
 * and other blocks as shared libFLAC objects under a byte limit, and reports blocks that are too
 * large or damaged. Writing loads the output's metadata chain through stdio callbacks, inserts
 * before trailing padding, and writes in place where that fits. Otherwise it rebuilds the file in
 * an unnamed scratch file and copies it back.
 */
#include "FlacBlocks.h"

#include "TextTags.h"

#include <FLAC/metadata.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillmar::render::metadata
{
namespace
{
// As for chunks: what a file claims beyond this stays out of memory.
constexpr uint64_t kMostBytesHeld = uint64_t { 256 } << 20;

// FLAC__MetadataTypeString is indexed only for types below UNDEFINED; any higher type is named by
// its number, as in "block type 9".
std::string typeName (unsigned type)
{
    return type < FLAC__METADATA_TYPE_UNDEFINED ? FLAC__MetadataTypeString[type] : "block type " + std::to_string (type);
}

// libFLAC's I/O callbacks on a stdio stream.
size_t readFrom (void* to, size_t size, size_t count, FLAC__IOHandle file) { return std::fread (to, size, count, static_cast<FILE*> (file)); }
size_t writeTo (const void* from, size_t size, size_t count, FLAC__IOHandle file) { return std::fwrite (from, size, count, static_cast<FILE*> (file)); }
int seekIn (FLAC__IOHandle file, FLAC__int64 offset, int whence) { return ::fseeko (static_cast<FILE*> (file), static_cast<off_t> (offset), whence); }
FLAC__int64 tellIn (FLAC__IOHandle file) { return ::ftello (static_cast<FILE*> (file)); }
int endOf (FLAC__IOHandle file) { return std::feof (static_cast<FILE*> (file)); }
constexpr FLAC__IOCallbacks kStdio { readFrom, writeTo, seekIn, tellIn, endOf, nullptr };

struct Stream
{
    explicit Stream (FILE* file) : file (file) {}
    ~Stream()
    {
        if (file != nullptr)
            std::fclose (file);
    }
    FILE* file;
};

// Creates the chain and its iterator together; either may be null when allocation fails, which
// addFlacBlocks checks before using them.
struct Chain
{
    ~Chain()
    {
        FLAC__metadata_iterator_delete (iterator);
        FLAC__metadata_chain_delete (chain);
    }
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    FLAC__Metadata_Iterator* iterator = FLAC__metadata_iterator_new();
};

// A file with no name in the folder (a named one unlinked at once where the
// file system has none): nothing is left behind whatever happens.
int unnamedFileIn (int folderDescriptor)
{
    // O_TMPFILE makes a file with no name; these errors mean it is not supported here, and only
    // then is a named file tried.
    int fd = ::openat (folderDescriptor, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
    {
        const std::string name = ".quillmar-render-flac." + std::to_string (::getpid()) + "." + std::to_string (folderDescriptor);
        fd = ::openat (folderDescriptor, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::unlinkat (folderDescriptor, name.c_str(), 0);
    }
    return fd;
}

bool systemFailure (std::string& error)
{
    error = std::string ("cannot write the FLAC metadata: ") + std::strerror (errno);
    return false;
}

bool copyWhole (int from, int to, std::string& error)
{
    std::vector<char> buffer (1 << 20);
    off_t at = 0;
    // Copies in 1 MiB pieces at matching offsets; a read of 0 bytes is the end, and a read error
    // or a short write fails.
    for (ssize_t n; (n = ::pread (from, buffer.data(), buffer.size(), at)) != 0; at += n)
        if (n < 0 || ::pwrite (to, buffer.data(), static_cast<size_t> (n), at) != n)
            return systemFailure (error);
    // Truncating to the copied length drops any tail of the old output beyond the new file's end.
    return ::ftruncate (to, at) == 0 || systemFailure (error);
}

// The chain owns the block once inserted (the iterator then points at it).
bool insertAfter (FLAC__Metadata_Iterator* iterator, FLAC__StreamMetadata* block)
{
    // A null block (a failed new or clone) returns false; a block the chain refused is freed here,
    // as nothing else owns it.
    if (block != nullptr && FLAC__metadata_iterator_insert_block_after (iterator, block))
        return true;
    if (block != nullptr)
        FLAC__metadata_object_delete (block);
    return false;
}

bool appendComments (FLAC__StreamMetadata* block, const std::vector<std::string>& comments)
{
    for (const auto& comment : comments)
    {
        // The entry points into the string's own bytes; the final true makes libFLAC copy them, so
        // the string need not outlive the block.
        FLAC__StreamMetadata_VorbisComment_Entry entry { static_cast<FLAC__uint32> (comment.size()),
                                                         reinterpret_cast<FLAC__byte*> (const_cast<char*> (comment.data())) };
        if (! FLAC__metadata_object_vorbiscomment_append_comment (block, entry, true))
            return false;
    }
    return true;
}
// A block the iterator failed to read leaves it inside that block: it starts
// again and walks the block headers to the same place.
bool startAgainAt (FLAC__Metadata_SimpleIterator* iterator, const std::string& path, unsigned index)
{
    if (! FLAC__metadata_simple_iterator_init (iterator, path.c_str(), true, false))
        return false;
    for (unsigned i = 0; i < index; ++i)
        if (! FLAC__metadata_simple_iterator_next (iterator))
            return false;
    return true;
}
} // namespace

std::string flacBlockKind (const FLAC__StreamMetadata& block) { return typeName (block.type); }

bool readFlacBlocks (const std::string& path, Metadata& into)
{
    // libFLAC's simple iterator reads one block at a time, so a block too
    // large to hold is never loaded.
    auto* iterator = FLAC__metadata_simple_iterator_new();
    if (iterator == nullptr || ! FLAC__metadata_simple_iterator_init (iterator, path.c_str(), true, false))
    {
        FLAC__metadata_simple_iterator_delete (iterator);
        return false;
    }
    into.container = Container::flac;
    uint64_t held = 0;
    unsigned index = 0;
    do
    {
        const auto type = FLAC__metadata_simple_iterator_get_block_type (iterator);
        const unsigned length = FLAC__metadata_simple_iterator_get_block_length (iterator);
        // A continue in this do-while goes to its condition, so the index still advances and the
        // iterator moves on.
        if (type == FLAC__METADATA_TYPE_STREAMINFO || type == FLAC__METADATA_TYPE_SEEKTABLE || type == FLAC__METADATA_TYPE_PADDING)
            continue;
        // `held` counts only blocks kept; with 200 MiB held, a 60 MiB block is reported here while
        // a later 10 MiB block is still kept.
        if (held + length > kMostBytesHeld)
        {
            into.notCarried.push_back ({ typeName (type), "too large to carry (" + std::to_string (length) + " bytes)" });
            continue;
        }
        FLAC__StreamMetadata* block = FLAC__metadata_simple_iterator_get_block (iterator);
        if (block == nullptr)
        {
            into.notCarried.push_back ({ typeName (type), "it is damaged" });
            // If the file cannot be reopened or walked to the same block, reading stops with what
            // was gathered so far.
            if (! startAgainAt (iterator, path, index))
                break;
            continue;
        }
        held += length;
        // Comments are copied out as strings and their block freed; any other block is kept, and
        // freed by FLAC__metadata_object_delete when its last shared owner goes.
        if (type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
        {
            const auto& comments = block->data.vorbis_comment;
            for (FLAC__uint32 i = 0; i < comments.num_comments; ++i)
                into.vorbisComments.emplace_back (reinterpret_cast<const char*> (comments.comments[i].entry), comments.comments[i].length);
            FLAC__metadata_object_delete (block);
        }
        else
            into.flacBlocks.emplace_back (block, FLAC__metadata_object_delete);
    } while (++index, FLAC__metadata_simple_iterator_next (iterator));

    // The loop also ends when next fails on a damaged header; not being at the last block tells
    // that case apart.
    if (! FLAC__metadata_simple_iterator_is_last (iterator))
        into.notCarried.push_back ({ "the FLAC metadata after the " + typeName (FLAC__metadata_simple_iterator_get_block_type (iterator)) + " block",
                                     "it is damaged" });
    FLAC__metadata_simple_iterator_delete (iterator);
    readVorbisTags (into.vorbisComments, into);
    return true;
}

bool addFlacBlocks (int descriptor, int folderDescriptor, const Carried& carried, std::string& error)
{
    if (carried.vorbisComments.empty() && carried.flacBlocks.empty())
        return true;
    // The stream is made on a duplicate so that closing it in Stream leaves the caller's
    // descriptor open.
    const int copy = ::dup (descriptor);
    Stream file (copy >= 0 ? ::fdopen (copy, "r+b") : nullptr);
    if (file.file == nullptr)
    {
        if (copy >= 0)
            ::close (copy);
        return systemFailure (error);
    }
    Chain edit;
    const auto failed = [&edit, &error] (const char* what) {
        error = std::string (what) + ": " + FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status (edit.chain)];
        return false;
    };
    if (edit.chain == nullptr || edit.iterator == nullptr)
    {
        error = "cannot write the FLAC metadata: out of memory";
        return false;
    }
    // The duplicate shares the descriptor's file offset, which may be at the end after the audio
    // was written, so the stream seeks to the start first.
    if (::fseeko (file.file, 0, SEEK_SET) != 0 || ! FLAC__metadata_chain_read_with_callbacks (edit.chain, file.file, kStdio))
        return failed ("cannot read the FLAC file written");

    // The comments join the block the encoder made for its vendor string;
    // the blocks follow the others, in the input's order, before padding at
    // the end, which then takes up what they add where it can.
    FLAC__metadata_iterator_init (edit.iterator, edit.chain);
    FLAC__StreamMetadata* comments = nullptr;
    do
        if (FLAC__metadata_iterator_get_block_type (edit.iterator) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            comments = FLAC__metadata_iterator_get_block (edit.iterator);
    while (FLAC__metadata_iterator_next (edit.iterator));
    // Steps back over trailing PADDING so inserts land before it: STREAMINFO, SEEKTABLE,
    // VORBIS_COMMENT, PADDING leaves the iterator on VORBIS_COMMENT. prev fails at the first
    // block, which ends the loop.
    while (FLAC__metadata_iterator_get_block_type (edit.iterator) == FLAC__METADATA_TYPE_PADDING && FLAC__metadata_iterator_prev (edit.iterator))
        continue;
    if (comments == nullptr && ! carried.vorbisComments.empty())
    {
        comments = FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT);
        if (! insertAfter (edit.iterator, comments))
            return failed ("cannot add the Vorbis comments");
    }
    if (! carried.vorbisComments.empty() && ! appendComments (comments, carried.vorbisComments))
        return failed ("cannot add the Vorbis comments");
    // Each insert moves the iterator onto the new block, so the next goes after it and the input's
    // order holds; the shared blocks are cloned because the chain takes ownership of what it
    // inserts.
    for (const auto& block : carried.flacBlocks)
        if (! insertAfter (edit.iterator, FLAC__metadata_object_clone (block.get())))
            return failed ("cannot add a FLAC metadata block");

    // With padding allowed, false means the new metadata fits before the audio, so the file is
    // rewritten in place.
    if (! FLAC__metadata_chain_check_if_tempfile_needed (edit.chain, true))
    {
        if (! FLAC__metadata_chain_write_with_callbacks (edit.chain, true, file.file, kStdio))
            return failed ("cannot write the FLAC metadata");
        return std::fflush (file.file) == 0 || systemFailure (error);
    }

    // The blocks do not fit before the audio: the whole file is written anew
    // into a scratch file and copied back over the output.
    const int scratchDescriptor = unnamedFileIn (folderDescriptor);
    Stream scratch (scratchDescriptor >= 0 ? ::fdopen (scratchDescriptor, "w+b") : nullptr);
    if (scratch.file == nullptr)
    {
        if (scratchDescriptor >= 0)
            ::close (scratchDescriptor);
        return systemFailure (error);
    }
    if (! FLAC__metadata_chain_write_with_callbacks_and_tempfile (edit.chain, true, file.file, kStdio, scratch.file, kStdio))
        return failed ("cannot write the FLAC metadata");
    // copyWhole reads the scratch file through its descriptor with pread, so the stream's buffer
    // must be flushed first.
    if (std::fflush (scratch.file) != 0)
        return systemFailure (error);
    return copyWhole (scratchDescriptor, descriptor, error);
}
} // namespace quillmar::render::metadata
