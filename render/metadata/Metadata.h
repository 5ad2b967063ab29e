#pragma once

// What quillmar-render keeps of a file besides its audio: the chunks of WAV
// (RF64, Wave64) and AIFF files, the blocks of FLAC files, and the text tags
// that have a standard mapping between containers. Reading an input gives
// its Metadata; carry() decides what goes into an output of a given format
// and in which form, and says what was carried and what was dropped.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FLAC__StreamMetadata;

namespace quillmar::render::metadata
{
enum class Container
{
    unknown,
    wav,    // RIFF WAVE
    rf64,   // RF64 or BW64
    wave64, // Sony Wave64
    aiff,   // AIFF or AIFC
    flac,
    mp3,
    oggVorbis,
    opus,
};

// One chunk as the file holds it: its four-character id and its bytes
// (without the chunk header and pad byte), before or after the audio.
struct Chunk
{
    std::string id;
    std::vector<uint8_t> bytes;
    bool afterAudio = false;
};

// The text tags with a standard mapping between INFO, ID3, AIFF text chunks
// and Vorbis comments.
enum class Tag
{
    title,
    artist,
    album,
    date,
    genre,
    comment,
    copyright,
    trackNumber,
};
constexpr size_t kTagCount = 8;
using Tags = std::array<std::string, kTagCount>; // UTF-8; empty where absent, by Tag

// The lower-case name a summary and a report give a tag ("tracknumber").
const char* tagName (Tag tag);

// A FLAC metadata block as libFLAC holds it.
using FlacBlock = std::shared_ptr<const FLAC__StreamMetadata>;

struct Dropped
{
    std::string kind;   // "iXML", "PICTURE", "LIST INFO fields ISFT, IENG", ...
    std::string reason; // why, in a few words
};

// What an input holds.
struct Metadata
{
    Container container = Container::unknown;
    // WAV, RF64, Wave64, AIFF: every chunk in file order, except those a
    // writer makes anew (fmt, data, fact, PEAK, ds64, JUNK; COMM, SSND, FVER).
    std::vector<Chunk> chunks;
    // FLAC: every Vorbis comment ("NAME=value"), and the PICTURE, CUESHEET,
    // APPLICATION and other blocks in file order (not STREAMINFO, SEEKTABLE,
    // PADDING or VORBIS_COMMENT).
    std::vector<std::string> vorbisComments;
    std::vector<FlacBlock> flacBlocks;
    // Whatever the container (Ogg Vorbis and Opus too, MP3 from its ID3v2
    // tag): the mapped tags, and the text fields beside them that have no
    // mapping, named per tag system ("LIST INFO fields ISFT").
    Tags tags;
    std::vector<std::string> unmappedTags;
    // What can never be carried: chunks after a damage in the chunk list, a
    // chunk too large to hold, a Wave64 chunk without a four-character id.
    std::vector<Dropped> notCarried;
};

// Never fails: a file it cannot read, or does not know, has no metadata
// (and says so in `notCarried` where it is damaged). Only regular files are read.
Metadata readMetadata (const std::string& path);

// The figures a version-2 bext records, of the file as written. Absent (or
// not finite, as the loudness of silence) ones are marked "not set".
struct LoudnessFigures
{
    std::optional<double> integratedLufs, rangeLu, maxTruePeakDbtp, maxMomentaryLufs, maxShortTermLufs;
};

// The output, as the renderer is about to write it.
struct Output
{
    int format = 0; // libsndfile's major type | sample type
    int sampleRate = 0, channels = 0;
    std::string processing; // what was done, for bext's CodingHistory ("Quillmar, Level -6.000 dB, ...")
    LoudnessFigures figures;
    bool strip = false; // --strip-metadata: carry nothing
};

struct Summary
{
    std::vector<std::string> carried; // the kinds kept (bext updated), in file order
    std::vector<std::string> tags;    // across containers: the tags carried by their mapping, by tagName
    std::vector<Dropped> dropped;
    bool stripped = false; // dropped on request: nothing to warn about
};

// What an output gets, in the form its writer takes.
struct Carried
{
    Container container = Container::unknown; // of the output
    // WAV, RF64, AIFF: the chunks to write, in order, before or after the
    // audio (placedChunks encodes them).
    std::vector<Chunk> chunks;
    // FLAC: through addFlacBlocks once the audio is written. Ogg Vorbis and
    // Opus: in their comment header ("NAME=value", UTF-8).
    std::vector<std::string> vorbisComments;
    std::vector<FlacBlock> flacBlocks;
    // MP3: an ID3v2.4 tag, to stand before the first frame.
    std::vector<uint8_t> id3Tag;
    Summary summary;
};

Carried carry (const Metadata& input, const Output& output);

// True where a version-2 bext carries into the output: its loudness fields
// then want the written file's figures.
bool wantsLoudnessFigures (const Metadata& input, const Output& output);

// The chunks of one side of the audio as they go into the file: each with
// its header in the output's byte order and a pad byte after an odd size.
std::vector<uint8_t> placedChunks (const Carried& carried, bool afterAudio);

// Adds the carried Vorbis comments and blocks to the FLAC file open (read
// and write) as `descriptor`, as written with its STREAMINFO and SEEKTABLE,
// through libFLAC's metadata chain. Where they do not fit in place the file
// is rebuilt through an unnamed scratch file in the folder open as
// `folderDescriptor`. False with the reason.
bool addFlacBlocks (int descriptor, int folderDescriptor, const Carried& carried, std::string& error);

// One line for standard error per dropped kind ("dropped iXML: FLAC has no
// place for it"); none when stripped on request.
std::vector<std::string> warningLines (const Summary& summary);
} // namespace quillmar::render::metadata
