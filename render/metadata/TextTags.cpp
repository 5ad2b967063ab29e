/*
 * Keeps one table that names each tag in every tag system, and uses it both to read and to write.
 * The readers for INFO lists, AIFF text chunks and Vorbis comments each give one source to a
 * `TagCollector`. The collector joins repeated fields and notes the fields it cannot map. It then
 * merges into the `Metadata`, filling only the tags that are still empty, so the source read first
 * wins. The writers turn a `Tags` array back into an INFO chunk, AIFF text chunks plus an ID3
 * chunk, or Vorbis comment strings.
 */
#include "TextTags.h"

#include "ChunkList.h"
#include "Id3.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace quillmar::render::metadata
{
namespace
{
// `tagName` and `fieldFor` index `kNames` by the Tag's value, so its rows must stay in the same
// order as the Tag enum.
struct TagNames
{
    Tag tag;
    const char* name;
    const char* vorbis;
    const char* info;
    const char* id3;
    const char* id3v22;
    // Null where the system has no field for the tag; such a tag can neither be read from that
    // system nor written to it.
    const char* aiff;
};

// INFO's album is IPRD (the product) and its track ITRK, as libsndfile and
// ffmpeg write them; ID3's date is the recording time of version 2.4.
constexpr TagNames kNames[kTagCount] = {
    { Tag::title, "title", "TITLE", "INAM", "TIT2", "TT2", "NAME" },
    { Tag::artist, "artist", "ARTIST", "IART", "TPE1", "TP1", "AUTH" },
    { Tag::album, "album", "ALBUM", "IPRD", "TALB", "TAL", nullptr },
    { Tag::date, "date", "DATE", "ICRD", "TDRC", "TYE", nullptr },
    { Tag::genre, "genre", "GENRE", "IGNR", "TCON", "TCO", nullptr },
    { Tag::comment, "comment", "COMMENT", "ICMT", "COMM", "COM", "ANNO" },
    { Tag::copyright, "copyright", "COPYRIGHT", "ICOP", "TCOP", "TCR", "(c) " },
    { Tag::trackNumber, "tracknumber", "TRACKNUMBER", "ITRK", "TRCK", "TRK", nullptr },
};

// Other names readers meet for the same tags.
struct Alias
{
    TagSystem system;
    const char* field;
    Tag tag;
};
// Aliases are only read. Writers take every name from `kNames`, because `fieldFor` never looks
// here.
constexpr Alias kAliases[] = {
    { TagSystem::vorbis, "DESCRIPTION", Tag::comment },
    { TagSystem::info, "IPRT", Tag::trackNumber },
    { TagSystem::id3, "TYER", Tag::date }, // version 2.3
};

const char* fieldIn (const TagNames& names, TagSystem system)
{
    switch (system)
    {
        case TagSystem::vorbis: return names.vorbis;
        case TagSystem::info: return names.info;
        case TagSystem::id3: return names.id3;
        case TagSystem::id3v22: return names.id3v22;
        case TagSystem::aiff: return names.aiff;
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

bool sameField (TagSystem system, const std::string& field, const char* name)
{
    // Vorbis field names match in any case and the others match exactly. A null name never
    // matches.
    return name != nullptr && (system == TagSystem::vorbis ? ::strcasecmp (field.c_str(), name) == 0 : field == name);
}

// Text chunk contents end at their first zero byte, if any.
std::string chunkText (const uint8_t* p, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (p);
    // The bytes "Song\0xx" give "Song". Without a zero byte, all `size` bytes are kept.
    return asUtf8 (std::string (text, std::find (text, text + size, '\0')));
}

Chunk textChunk (const char* id, const std::string& text, bool zeroTerminated)
{
    Chunk chunk { id, Bytes (text.begin(), text.end()), false };
    if (zeroTerminated)
        chunk.bytes.push_back (0);
    return chunk;
}
} // namespace

const char* tagName (Tag tag) { return kNames[static_cast<size_t> (tag)].name; }

std::optional<Tag> tagFor (TagSystem system, const std::string& field)
{
    // Main names are tried before aliases, and the first match wins.
    for (const auto& names : kNames)
        if (sameField (system, field, fieldIn (names, system)))
            return names.tag;
    for (const auto& alias : kAliases)
        if (alias.system == system && sameField (system, field, alias.field))
            return alias.tag;
    return std::nullopt;
}

const char* fieldFor (TagSystem system, Tag tag) { return fieldIn (kNames[static_cast<size_t> (tag)], system); }

void TagCollector::add (Tag tag, const std::string& value)
{
    if (value.empty())
        return;
    auto& held = tags[static_cast<size_t> (tag)];
    // Adding "A" and then "B" for artist holds "A; B". Empty values are dropped, so they never add
    // a stray separator.
    held += held.empty() ? value : "; " + value;
}

void TagCollector::unmapped (const std::string& field)
{
    // Each unmapped field is listed once, in the order it was first met.
    if (std::find (unmappedFields.begin(), unmappedFields.end(), field) == unmappedFields.end())
        unmappedFields.push_back (field);
}

void TagCollector::mergeInto (Metadata& into) const
{
    // Only tags that are empty in `into` are taken, so a source merged earlier keeps its values.
    for (size_t i = 0; i < kTagCount; ++i)
        if (into.tags[i].empty())
            into.tags[i] = tags[i];
    if (unmappedFields.empty())
        return;
    std::string kind = system + " ";
    for (size_t i = 0; i < unmappedFields.size(); ++i)
        kind += (i > 0 ? ", " : "") + unmappedFields[i];
    into.unmappedTags.push_back (kind);
}

void readInfoTags (const Bytes& list, Metadata& into)
{
    TagCollector collector ("LIST INFO fields");
    // `at` starts past the four-byte "INFO" type. A field is read only while its full eight-byte
    // header (id, size) fits.
    for (size_t at = 4; at + 8 <= list.size();)
    {
        const std::string field = textOf (list.data() + at, 4);
        // The declared size is clamped to what is left. For a 20-byte list with `at` at 4 and a
        // declared size of 100, size becomes min(100, 8) = 8.
        const size_t size = std::min<size_t> (le32 (list.data() + at + 4), list.size() - at - 8);
        if (const auto tag = tagFor (TagSystem::info, field))
            collector.add (*tag, chunkText (list.data() + at + 8, size));
        else
            collector.unmapped (field);
        // Fields are padded to even length: a size of 5 moves `at` by 8 + 5 + 1 = 14.
        at += 8 + size + size % 2;
    }
    collector.mergeInto (into);
}

void readAiffTextTags (const std::vector<Chunk>& chunks, Metadata& into)
{
    TagCollector collector ("AIFF text chunks");
    // Only chunks whose id is an AIFF tag name are read. Other chunks are not reported as
    // unmapped.
    for (const auto& chunk : chunks)
        if (const auto tag = tagFor (TagSystem::aiff, chunk.id))
            collector.add (*tag, chunkText (chunk.bytes.data(), chunk.bytes.size()));
    collector.mergeInto (into);
}

void readVorbisTags (const std::vector<std::string>& comments, Metadata& into)
{
    TagCollector collector ("Vorbis comments");
    for (const auto& comment : comments)
    {
        // A comment without '=' takes its whole text as the field name and is reported as
        // unmapped.
        const size_t equals = comment.find ('=');
        const std::string field = comment.substr (0, equals);
        const auto tag = tagFor (TagSystem::vorbis, field);
        if (tag && equals != std::string::npos)
            collector.add (*tag, comment.substr (equals + 1));
        else
            collector.unmapped (field);
    }
    collector.mergeInto (into);
}

Chunk infoChunk (const Tags& tags)
{
    // A LIST chunk's payload begins with its list type, here "INFO", followed by the fields.
    Chunk list { "LIST", { 'I', 'N', 'F', 'O' }, false };
    for (size_t i = 0; i < kTagCount; ++i)
    {
        if (tags[i].empty())
            continue;
        // Each INFO field is written zero-terminated, which `chunkText` strips again when it reads
        // the field.
        const Chunk field = textChunk (kNames[i].info, tags[i], true);
        const Bytes encoded = encodeChunks ({ field }, false, false);
        list.bytes.insert (list.bytes.end(), encoded.begin(), encoded.end());
    }
    return list;
}

std::vector<Chunk> aiffTextChunks (const Tags& tags)
{
    std::vector<Chunk> chunks;
    bool needsId3 = false;
    for (size_t i = 0; i < kTagCount; ++i)
    {
        if (tags[i].empty())
            continue;
        if (kNames[i].aiff != nullptr)
            chunks.push_back (textChunk (kNames[i].aiff, tags[i], false));
        else
            needsId3 = true;
    }
    // AIFF has no chunk for album, date, genre or track; readers take them
    // (and the others) from an ID3 chunk.
    if (needsId3)
        chunks.push_back ({ "ID3 ", id3Tag (tags), false });
    return chunks;
}

std::vector<std::string> vorbisComments (const Tags& tags)
{
    std::vector<std::string> comments;
    for (size_t i = 0; i < kTagCount; ++i)
        if (! tags[i].empty())
            comments.push_back (std::string (kNames[i].vorbis) + "=" + tags[i]);
    return comments;
}

bool hasAny (const Tags& tags)
{
    return std::any_of (tags.begin(), tags.end(), [] (const std::string& t) { return ! t.empty(); });
}
} // namespace quillmar::render::metadata
