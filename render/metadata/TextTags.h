#pragma once

// The standard mapping of text tags between INFO (RIFF LIST), AIFF text
// chunks, ID3v2 and Vorbis comments, and the readers and writers of the
// first three (ID3 has its own file).

#include "Bytes.h"
#include "Metadata.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmar::render::metadata
{
enum class TagSystem
{
    vorbis,
    info,
    id3,    // ID3v2.3 and 2.4 frame ids
    id3v22, // ID3v2.2's three-character ids
    aiff,
};

// The tag a field of a tag system holds, if any (Vorbis names in any case).
std::optional<Tag> tagFor (TagSystem system, const std::string& field);
// The name a writer gives the tag in that system; null where it has none.
const char* fieldFor (TagSystem system, Tag tag);

// The tags of one source as it is read: repeated fields are joined with
// "; " (one INFO or ID3 field holds them all), and the fields without a
// mapping are named.
class TagCollector
{
public:
    explicit TagCollector (std::string system) : system (std::move (system)) {}

    void add (Tag tag, const std::string& value);
    void unmapped (const std::string& field);

    // Fills the tags still empty in `into` (an earlier source wins) and
    // names the unmapped fields ("LIST INFO fields ISFT, IENG").
    void mergeInto (Metadata& into) const;

private:
    std::string system;
    Tags tags;
    std::vector<std::string> unmappedFields;
};

// Readers: a LIST chunk of type INFO, the AIFF text chunks, Vorbis comments.
void readInfoTags (const Bytes& list, Metadata& into);
void readAiffTextTags (const std::vector<Chunk>& chunks, Metadata& into);
void readVorbisTags (const std::vector<std::string>& comments, Metadata& into);

// Writers.
Chunk infoChunk (const Tags& tags);
std::vector<Chunk> aiffTextChunks (const Tags& tags); // NAME, AUTH, (c), ANNO, and an ID3 chunk for the rest
std::vector<std::string> vorbisComments (const Tags& tags);

bool hasAny (const Tags& tags);
} // namespace quillmar::render::metadata
