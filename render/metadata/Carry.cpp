/*
 * Decides which input metadata reaches the output and records in a Summary what was carried and
 * what was dropped, with reasons. carry picks a path by container family: RIFF or AIFF to the same
 * family copies chunks and updates bext, FLAC to FLAC copies blocks and filters Vorbis comments,
 * and anything else maps text tags into the output's form. Drops reported while reading are then
 * added, and --strip-metadata empties the result last. wantsLoudnessFigures tells the caller when
 * the bext update will need loudness figures, placedChunks encodes chunks for before or after the
 * audio, and warningLines turns the summary into text.
 */
#include "Bext.h"
#include "ChunkList.h"
#include "ChunkNames.h"
#include "FlacBlocks.h"
#include "Id3.h"
#include "TextTags.h"

#include <FLAC/format.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace quillmar::render::metadata
{
namespace
{
enum class Family
{
    riff,
    aiff,
    flac,
    other,
};

// Wave64 counts as RIFF only as an input; containerOf never yields it, so a Wave64 output is
// unknown and falls into Family::other.
Family familyOf (Container container)
{
    switch (container)
    {
        case Container::wav:
        case Container::rf64:
        case Container::wave64: return Family::riff;
        case Container::aiff: return Family::aiff;
        case Container::flac: return Family::flac;
        default: return Family::other;
    }
}

Container containerOf (int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX: return Container::wav;
        case SF_FORMAT_RF64: return Container::rf64;
        case SF_FORMAT_AIFF: return Container::aiff;
        case SF_FORMAT_FLAC: return Container::flac;
        case SF_FORMAT_MPEG: return Container::mp3;
        // Ogg with the Opus subformat is Opus; any other Ogg subformat is taken as Vorbis.
        case SF_FORMAT_OGG: return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? Container::opus : Container::oggVorbis;
        default: return Container::unknown; // Wave64 and the rest: written without metadata
    }
}

std::string containerName (Container container)
{
    switch (container)
    {
        case Container::wav: return "WAV";
        case Container::rf64: return "RF64";
        case Container::aiff: return "AIFF";
        case Container::flac: return "FLAC";
        case Container::mp3: return "MP3";
        case Container::oggVorbis: return "Ogg Vorbis";
        case Container::opus: return "Opus";
        // This text ends up in reasons such as "this output format holds none".
        default: return "this output format";
    }
}

// Data computed from the input's audio: after levelling it would be false
// (a peak envelope, a checksum) or undo the levelling (a playback gain).
constexpr const char* kStaleChunks[] = { "levl", "MD5 " };
constexpr const char* kStaleCommentPrefixes[] = { "REPLAYGAIN_", "R128_" };
constexpr const char* kStaleReason = "it was measured on the input's audio, which the rendering changes";

bool isStaleComment (const std::string& comment)
{
    return std::any_of (std::begin (kStaleCommentPrefixes), std::end (kStaleCommentPrefixes), [&comment] (const char* prefix) {
        // Matching ignores case and compares only the prefix's length, so
        // "replaygain_track_gain=..." is stale; a comment shorter than the prefix never matches.
        return comment.size() >= std::strlen (prefix) && ::strncasecmp (comment.c_str(), prefix, std::strlen (prefix)) == 0;
    });
}

// The chunks whose text the mapping carries.
bool isTagSource (const Chunk& chunk, Container container)
{
    // Chunks that fail this test are reported dropped by carryTags, since no chunk crosses
    // families as it is.
    return (chunk.id == "LIST" && chunkKind (chunk.id, chunk.bytes) == "LIST INFO") || chunk.id == "id3 " || chunk.id == "ID3 "
        || (container == Container::aiff && tagFor (TagSystem::aiff, chunk.id));
}

void noteCarried (Summary& summary, const std::string& kind)
{
    // Each kind is listed once however many chunks of it are carried.
    if (std::find (summary.carried.begin(), summary.carried.end(), kind) == summary.carried.end())
        summary.carried.push_back (kind);
}

void noteDropped (Summary& summary, const std::string& kind, const std::string& reason)
{
    // The first reason given for a kind is kept; later reasons for the same kind are ignored.
    const bool known = std::any_of (summary.dropped.begin(), summary.dropped.end(), [&kind] (const Dropped& d) { return d.kind == kind; });
    if (! known)
        summary.dropped.push_back ({ kind, reason });
}

// For example, ("tags", {"TITLE", "ARTIST"}) gives "tags TITLE, ARTIST".
std::string fieldList (const std::string& system, const std::vector<std::string>& fields)
{
    std::string list = system;
    for (size_t i = 0; i < fields.size(); ++i)
        list += (i > 0 ? ", " : " ") + fields[i];
    return list;
}

void carryChunks (const Metadata& input, const Output& output, Carried& carried)
{
    for (const auto& chunk : input.chunks)
    {
        const std::string kind = chunkKind (chunk.id, chunk.bytes);
        if (std::any_of (std::begin (kStaleChunks), std::end (kStaleChunks), [&chunk] (const char* id) { return chunk.id == id; }))
        {
            noteDropped (carried.summary, kind, kStaleReason);
            continue;
        }
        // The chunk is pushed before the bext update, so back() is this chunk and a failed update
        // leaves the original bytes in place.
        carried.chunks.push_back (chunk);
        noteCarried (carried.summary, kind);
        if (chunk.id != "bext")
            continue;
        if (const auto updated = updateBext (chunk.bytes, codingHistoryLine (output), output.figures))
            carried.chunks.back().bytes = *updated;
        else
            noteDropped (carried.summary, "the bext update",
                         "the chunk is shorter than its fixed fields (" + std::to_string (chunk.bytes.size()) + " of " + std::to_string (kBextFixedBytes)
                             + " bytes); it is carried as it was");
    }
}

void carryFlacBlocks (const Metadata& input, Carried& carried)
{
    std::vector<std::string> stale, malformed;
    for (const auto& comment : input.vorbisComments)
    {
        // With no '=' in it, the whole comment serves as the field name.
        const std::string field = comment.substr (0, comment.find ('='));
        if (isStaleComment (comment))
            stale.push_back (field);
        else if (! FLAC__format_vorbiscomment_entry_is_legal (reinterpret_cast<const FLAC__byte*> (comment.data()), static_cast<uint32_t> (comment.size())))
            malformed.push_back (field);
        else
            carried.vorbisComments.push_back (comment);
    }
    if (! carried.vorbisComments.empty())
        noteCarried (carried.summary, "VORBIS_COMMENT");
    if (! stale.empty())
        noteDropped (carried.summary, fieldList ("Vorbis comments", stale), kStaleReason);
    if (! malformed.empty())
        noteDropped (carried.summary, fieldList ("Vorbis comments", malformed), "they are malformed");
    for (const auto& block : input.flacBlocks)
    {
        carried.flacBlocks.push_back (block);
        // Other FLAC blocks are copied without any check.
        noteCarried (carried.summary, flacBlockKind (*block));
    }
}

// Across containers: the mapped tags in the output's form, and every other
// kind named as dropped.
void carryTags (const Metadata& input, Carried& carried)
{
    const Tags& tags = input.tags;
    const std::string target = containerName (carried.container);
    switch (carried.container)
    {
        case Container::wav:
        case Container::rf64:
            // A LIST INFO chunk is added only when at least one tag is set.
            if (hasAny (tags))
                carried.chunks.push_back (infoChunk (tags));
            break;
        case Container::aiff: carried.chunks = aiffTextChunks (tags); break;
        case Container::flac:
        case Container::oggVorbis:
        case Container::opus: carried.vorbisComments = vorbisComments (tags); break;
        case Container::mp3:
            if (hasAny (tags))
                carried.id3Tag = id3Tag (tags);
            break;
        default: break;
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < kTagCount; ++i)
        if (! tags[i].empty())
            names.push_back (tagName (static_cast<Tag> (i)));
    // Names of the set tags; the unknown container cannot hold tags, so they are reported dropped
    // there.
    if (carried.container != Container::unknown)
        carried.summary.tags = names;
    else if (! names.empty())
        noteDropped (carried.summary, fieldList ("tags", names), target + " holds none");

    const std::string noPlace = target + " has no place for it";
    // This tests against the input's container, since the AIFF tag chunks are judged by where they
    // came from.
    for (const auto& chunk : input.chunks)
        if (! isTagSource (chunk, input.container))
            noteDropped (carried.summary, chunkKind (chunk.id, chunk.bytes), noPlace);
    for (const auto& block : input.flacBlocks)
        noteDropped (carried.summary, flacBlockKind (*block), noPlace);
    for (const auto& kind : input.unmappedTags)
        noteDropped (carried.summary, kind, "no standard mapping to " + target);
}

// What --strip-metadata leaves: nothing, and the summary says what that was.
void strip (Carried& carried)
{
    Summary& summary = carried.summary;
    std::vector<Dropped> dropped;
    for (const auto& kind : summary.carried)
        dropped.push_back ({ kind, "--strip-metadata" });
    if (! summary.tags.empty())
        dropped.push_back ({ fieldList ("tags", summary.tags), "--strip-metadata" });
    dropped.insert (dropped.end(), summary.dropped.begin(), summary.dropped.end());
    Carried nothing;
    nothing.container = carried.container;
    nothing.summary.dropped = dropped;
    // This flag makes warningLines silent, because every drop here was asked for.
    nothing.summary.stripped = true;
    carried = nothing;
}
} // namespace

Carried carry (const Metadata& input, const Output& output)
{
    Carried carried;
    carried.container = containerOf (output.format);
    // For example, WAV to RF64 is RIFF to RIFF and copies chunks; WAV to FLAC crosses families and
    // maps tags; MP3 to MP3 is Family::other on both sides, so it also maps tags.
    const Family from = familyOf (input.container), to = familyOf (carried.container);
    if (from != to || from == Family::other)
        carryTags (input, carried);
    else if (from == Family::flac)
        carryFlacBlocks (input, carried);
    else
        carryChunks (input, output, carried);
    // Added after the path ran, so a kind that path already noted keeps its earlier reason.
    for (const auto& notCarried : input.notCarried)
        noteDropped (carried.summary, notCarried.kind, notCarried.reason);
    // Stripping runs last, so its summary also covers what reading left out.
    if (output.strip)
        strip (carried);
    return carried;
}

bool wantsLoudnessFigures (const Metadata& input, const Output& output)
{
    // These are the same conditions under which carry takes the chunk path: not stripped, and RIFF
    // to RIFF; the figures are wanted only if a bext of version 2 or above also parses.
    if (output.strip || familyOf (input.container) != Family::riff || familyOf (containerOf (output.format)) != Family::riff)
        return false;
    return std::any_of (input.chunks.begin(), input.chunks.end(), [] (const Chunk& chunk) {
        const auto bext = chunk.id == "bext" ? parseBext (chunk.bytes) : std::nullopt;
        return bext && bext->version >= 2;
    });
}

std::vector<uint8_t> placedChunks (const Carried& carried, bool afterAudio)
{
    // AIFF chunk sizes are big-endian; the RIFF family's are little-endian.
    return encodeChunks (carried.chunks, afterAudio, carried.container == Container::aiff);
}

std::vector<std::string> warningLines (const Summary& summary)
{
    std::vector<std::string> lines;
    if (! summary.stripped)
        for (const auto& dropped : summary.dropped)
            lines.push_back ("dropped " + dropped.kind + ": " + dropped.reason);
    return lines;
}
} // namespace quillmar::render::metadata
