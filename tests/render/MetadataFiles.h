#pragma once

// Fixtures for the metadata tests, built byte by byte so that every chunk is
// exactly as a recorder or tagger would leave it, and the independent
// readers that check them (ffprobe, metaflac, mediainfo, sndfile-info).

#include "Commands.h"
#include "render/metadata/Metadata.h"

#include <FLAC/metadata.h>
#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace quillmar::testing
{
namespace metadata = quillmar::render::metadata;
using Bytes = std::vector<uint8_t>;

inline void append (Bytes& to, const std::string& text) { to.insert (to.end(), text.begin(), text.end()); }

inline void append (Bytes& to, uint64_t value, int size, bool bigEndian = false)
{
    for (int i = 0; i < size; ++i)
        to.push_back (static_cast<uint8_t> (value >> (8 * (bigEndian ? size - 1 - i : i))));
}

inline Bytes bytesOf (const std::string& text) { return Bytes (text.begin(), text.end()); }

inline void writeBytes (const std::string& path, const Bytes& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

inline Bytes readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return Bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

// The chunks of one side of the audio, laid out as the module lays them out.
inline Bytes chunkRun (const std::vector<metadata::Chunk>& chunks, bool afterAudio, metadata::Container container)
{
    metadata::Carried carried;
    carried.container = container;
    carried.chunks = chunks;
    return metadata::placedChunks (carried, afterAudio);
}

constexpr int kFixtureRate = 48000;
constexpr int kFixtureFrames = 4800;

// The fmt chunk's bytes for integer samples at the fixtures' rate.
inline Bytes pcmFormat (int channels, int bits)
{
    Bytes fmt;
    append (fmt, 1, 2);
    append (fmt, static_cast<uint64_t> (channels), 2);
    append (fmt, kFixtureRate, 4);
    append (fmt, static_cast<uint64_t> (kFixtureRate * channels * bits / 8), 4);
    append (fmt, static_cast<uint64_t> (channels * bits / 8), 2);
    append (fmt, static_cast<uint64_t> (bits), 2);
    return fmt;
}

// A 24-bit stereo WAV (or RF64 with its ds64) around the given chunks.
inline Bytes wavFile (const std::vector<metadata::Chunk>& chunks, bool rf64 = false, int frames = kFixtureFrames)
{
    const Bytes fmt = pcmFormat (2, 24);
    Bytes audio;
    for (int i = 0; i < frames * 6; ++i)
        audio.push_back (static_cast<uint8_t> (i * 7 + i / 6));

    Bytes body = bytesOf ("WAVE");
    const size_t ds64At = body.size();
    if (rf64)
    {
        append (body, "ds64");
        append (body, 28, 4);
        body.resize (body.size() + 28);
    }
    append (body, "fmt ");
    append (body, fmt.size(), 4);
    body.insert (body.end(), fmt.begin(), fmt.end());
    const Bytes before = chunkRun (chunks, false, metadata::Container::wav);
    body.insert (body.end(), before.begin(), before.end());
    append (body, "data");
    append (body, rf64 ? 0xffffffff : audio.size(), 4);
    body.insert (body.end(), audio.begin(), audio.end());
    const Bytes after = chunkRun (chunks, true, metadata::Container::wav);
    body.insert (body.end(), after.begin(), after.end());

    Bytes file = bytesOf (rf64 ? "RF64" : "RIFF");
    append (file, rf64 ? 0xffffffff : body.size(), 4);
    if (rf64)
    {
        Bytes sizes;
        append (sizes, body.size(), 8);
        append (sizes, audio.size(), 8);
        append (sizes, static_cast<uint64_t> (frames), 8);
        std::copy (sizes.begin(), sizes.end(), body.begin() + static_cast<std::ptrdiff_t> (ds64At + 8));
    }
    file.insert (file.end(), body.begin(), body.end());
    return file;
}

// A 16-bit stereo AIFF at 48 kHz around the given chunks.
inline Bytes aiffFile (const std::vector<metadata::Chunk>& chunks)
{
    Bytes body = bytesOf ("AIFF");
    append (body, "COMM");
    append (body, 18, 4, true);
    append (body, 2, 2, true);
    append (body, kFixtureFrames, 4, true);
    append (body, 16, 2, true);
    append (body, 0x400ebb80, 4, true); // 48000 as an 80-bit extended float
    append (body, 0, 6, true);
    const Bytes before = chunkRun (chunks, false, metadata::Container::aiff);
    body.insert (body.end(), before.begin(), before.end());
    append (body, "SSND");
    append (body, 8 + kFixtureFrames * 4, 4, true);
    append (body, 0, 8, true);
    for (int i = 0; i < kFixtureFrames * 4; ++i)
        body.push_back (static_cast<uint8_t> (i * 5));
    const Bytes after = chunkRun (chunks, true, metadata::Container::aiff);
    body.insert (body.end(), after.begin(), after.end());
    Bytes file = bytesOf ("FORM");
    append (file, body.size(), 4, true);
    file.insert (file.end(), body.begin(), body.end());
    return file;
}

// A bext chunk of the given version with a time reference of one hour at
// 48 kHz, loudness fields (version 2) and the coding history, followed by
// `zeros` zero bytes as fixed-size writers leave them.
constexpr uint64_t kTimeReference = 172800000;

inline Bytes bextChunk (int version, const std::string& codingHistory, size_t zeros = 0)
{
    Bytes bext (602, 0);
    const auto put = [&bext] (size_t at, const std::string& text) { std::copy (text.begin(), text.end(), bext.begin() + static_cast<std::ptrdiff_t> (at)); };
    put (0, "Scene 12, take 3");
    put (256, "Quillmar tests");
    put (288, "QMT0001");
    put (320, "2024-05-06");
    put (330, "12:00:00");
    Bytes numbers;
    append (numbers, kTimeReference, 8);
    append (numbers, static_cast<uint64_t> (version), 2);
    for (int i = 0; i < 64; ++i)
        numbers.push_back (static_cast<uint8_t> (0x06 + i));
    if (version >= 2)
        for (const int16_t value : { -2300, 1200, -300, -1800, -2000 })
            append (numbers, static_cast<uint16_t> (value), 2);
    std::copy (numbers.begin(), numbers.end(), bext.begin() + 338);
    append (bext, codingHistory);
    bext.resize (bext.size() + zeros, 0);
    return bext;
}

inline Bytes infoList (const std::vector<std::pair<std::string, std::string>>& fields)
{
    Bytes list = bytesOf ("INFO");
    for (const auto& [id, text] : fields)
    {
        append (list, id);
        append (list, text.size() + 1, 4);
        append (list, text);
        list.push_back (0);
        if (text.size() % 2 == 0)
            list.push_back (0);
    }
    return list;
}

// A post-production take: bext, iXML and an unknown chunk before the audio;
// two cue markers with their labels, INFO and another unknown chunk after it.
// Odd sizes among them, so pad bytes count.
inline std::vector<metadata::Chunk> takeChunks()
{
    Bytes cue;
    append (cue, 2, 4);
    for (const uint32_t position : { 1200u, 3600u })
    {
        append (cue, position / 1200, 4); // the marker's id
        append (cue, position, 4);
        append (cue, "data");
        append (cue, 0, 8);
        append (cue, position, 4);
    }
    Bytes labels = bytesOf ("adtl");
    for (const auto& [id, text] : std::vector<std::pair<int, std::string>> { { 1, "Verse" }, { 3, "Chorus!" } })
    {
        append (labels, "labl");
        append (labels, 4 + text.size() + 1, 4);
        append (labels, static_cast<uint64_t> (id), 4);
        append (labels, text);
        labels.push_back (0);
        if (text.size() % 2 == 0)
            labels.push_back (0);
    }
    return {
        { "bext", bextChunk (2, "A=PCM,F=48000,W=24,M=stereo,T=original\r\n", 64), false },
        { "iXML", bytesOf ("<?xml version=\"1.0\"?><BWFXML><SCENE>12</SCENE><TAKE>3</TAKE></BWFXML>"), false },
        { "qmTs", bytesOf ("odd"), false },
        { "cue ", cue, true },
        { "LIST", labels, true },
        { "LIST", infoList ({ { "INAM", "Tide \u2013 \u00dcberfahrt" }, { "IART", "Quillmar tests" }, { "ICMT", "take 3" }, { "ISFT", "Recorder 2.0" } }), true },
        { "qmTz", bytesOf ("tail!"), true },
    };
}

// An ID3v2.3 tag as taggers write into AIFF files: Latin-1 and UTF-16 text,
// a comment, and a user-defined frame that maps to nothing.
inline Bytes id3v23Tag()
{
    Bytes frames;
    const auto frame = [&frames] (const std::string& id, const Bytes& data) {
        append (frames, id);
        append (frames, data.size(), 4, true);
        append (frames, 0, 2);
        frames.insert (frames.end(), data.begin(), data.end());
    };
    const auto latin1 = [] (const std::string& text) { return bytesOf (std::string (1, '\0') + text); };
    frame ("TALB", latin1 ("Harbour"));
    frame ("TYER", latin1 ("2024"));
    frame ("TCON", latin1 ("Ambient"));
    frame ("TRCK", latin1 ("3/12"));
    Bytes comment { 1, 'e', 'n', 'g', 0xff, 0xfe, 0, 0, 0xff, 0xfe };
    for (const char c : std::string ("pass one"))
        append (comment, static_cast<uint64_t> (c), 2);
    frame ("COMM", comment);
    frame ("TXXX", latin1 (std::string ("MOOD") + '\0' + "calm"));
    Bytes tag { 'I', 'D', '3', 3, 0, 0 };
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back (static_cast<uint8_t> ((frames.size() >> shift) & 0x7f));
    tag.insert (tag.end(), frames.begin(), frames.end());
    return tag;
}

// A mastered AIFF: its text chunks, a comment on a marker, two markers, an
// instrument, an application's chunk and an ID3 chunk before the audio, and
// an unknown chunk after it.
inline std::vector<metadata::Chunk> aiffTakeChunks()
{
    Bytes markers;
    append (markers, 2, 2, true);
    for (const auto& [id, position, name] : std::vector<std::tuple<int, int, std::string>> { { 1, 1200, "Verse" }, { 2, 3600, "Out" } })
    {
        append (markers, static_cast<uint64_t> (id), 2, true);
        append (markers, static_cast<uint64_t> (position), 4, true);
        markers.push_back (static_cast<uint8_t> (name.size()));
        append (markers, name);
        if (name.size() % 2 == 0)
            markers.push_back (0);
    }
    Bytes comments;
    append (comments, 1, 2, true);
    append (comments, 0xdeadbeef, 4, true);
    append (comments, 1, 2, true);
    append (comments, 9, 2, true);
    append (comments, "verse one");
    Bytes instrument (20, 0);
    instrument[0] = 60;
    return {
        { "NAME", bytesOf ("Tide"), false },
        { "AUTH", bytesOf ("Quillmar tests"), false },
        { "(c) ", bytesOf ("2024 Quillmar"), false },
        { "ANNO", bytesOf ("first pass"), false },
        { "COMT", comments, false },
        { "MARK", markers, false },
        { "INST", instrument, false },
        { "APPL", bytesOf ("qmTasettings"), false },
        { "ID3 ", id3v23Tag(), false },
        { "qmTz", bytesOf ("tail!"), true },
    };
}

// Audio alone, as the renderer's writer leaves it, through libsndfile
// (with the given strings set before the first write).
inline void writeAudio (const std::string& path, int format, const std::vector<std::pair<int, std::string>>& strings = {})
{
    SF_INFO info {};
    info.channels = 2;
    info.samplerate = kFixtureRate;
    info.format = format;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error ("cannot write " + path + ": " + sf_strerror (nullptr));
    for (const auto& [type, value] : strings)
        sf_set_string (file, type, value.c_str());
    std::vector<float> samples (kFixtureFrames * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25f * static_cast<float> (std::sin (0.01 * static_cast<double> (i)));
    sf_writef_float (file, samples.data(), kFixtureFrames);
    sf_close (file);
}

// A 1x1 PNG for cover art.
inline Bytes tinyPng()
{
    return { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
             0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x00,
             0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0d, 0x0a, 0x2d, 0xb4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };
}

// Longer than 127 bytes, so an ID3 frame's size needs more than one of its
// seven-bit bytes.
const std::string kLongComment = "first pass, " + std::string (140, 'x');

const std::vector<std::string> kAlbumComments = {
    "TITLE=Tide \u2013 \u00dcberfahrt", "ARTIST=Quillmar tests", "ARTIST=Second voice", "ALBUM=Harbour", "DATE=2024-05-06", "GENRE=Ambient",
    "DESCRIPTION=" + kLongComment, "COPYRIGHT=2024 Quillmar", "TRACKNUMBER=3", "ENCODER=Recorder 2.0", "REPLAYGAIN_TRACK_GAIN=-3.20 dB",
};

// A FLAC file as a tagger leaves it: Vorbis comments, cover art, a cue sheet,
// an application's block and padding, added with libFLAC.
inline void writeTaggedFlac (const std::string& path)
{
    writeAudio (path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    FLAC__Metadata_Iterator* iterator = FLAC__metadata_iterator_new();
    if (! FLAC__metadata_chain_read (chain, path.c_str()))
        throw std::runtime_error ("cannot read back " + path);
    // The encoder wrote an empty comment block, for its vendor string.
    FLAC__metadata_iterator_init (iterator, chain);
    FLAC__StreamMetadata* comments = nullptr;
    do
        if (FLAC__metadata_iterator_get_block_type (iterator) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            comments = FLAC__metadata_iterator_get_block (iterator);
    while (FLAC__metadata_iterator_next (iterator));
    for (const auto& text : kAlbumComments)
    {
        FLAC__StreamMetadata_VorbisComment_Entry entry { static_cast<FLAC__uint32> (text.size()), reinterpret_cast<FLAC__byte*> (const_cast<char*> (text.data())) };
        FLAC__metadata_object_vorbiscomment_append_comment (comments, entry, true);
    }

    auto* picture = FLAC__metadata_object_new (FLAC__METADATA_TYPE_PICTURE);
    picture->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
    FLAC__metadata_object_picture_set_mime_type (picture, const_cast<char*> ("image/png"), true);
    FLAC__metadata_object_picture_set_description (picture, reinterpret_cast<FLAC__byte*> (const_cast<char*> ("cover")), true);
    picture->data.picture.width = picture->data.picture.height = 1;
    picture->data.picture.depth = 32;
    Bytes png = tinyPng();
    FLAC__metadata_object_picture_set_data (picture, png.data(), static_cast<FLAC__uint32> (png.size()), true);
    FLAC__metadata_iterator_insert_block_after (iterator, picture);

    auto* cues = FLAC__metadata_object_new (FLAC__METADATA_TYPE_CUESHEET);
    FLAC__metadata_object_cuesheet_insert_blank_track (cues, 0);
    FLAC__metadata_object_cuesheet_insert_blank_track (cues, 1);
    cues->data.cue_sheet.tracks[0].number = 1;
    FLAC__metadata_object_cuesheet_track_insert_blank_index (cues, 0, 0);
    cues->data.cue_sheet.tracks[0].indices[0].number = 1;
    cues->data.cue_sheet.tracks[1].number = 255;
    cues->data.cue_sheet.tracks[1].offset = kFixtureFrames;
    FLAC__metadata_iterator_insert_block_after (iterator, cues);

    auto* application = FLAC__metadata_object_new (FLAC__METADATA_TYPE_APPLICATION);
    std::memcpy (application->data.application.id, "qmTa", 4);
    FLAC__byte data[] = { 't', 'a', 'k', 'e', ' ', '3', '\n' };
    FLAC__metadata_object_application_set_data (application, data, sizeof data, true);
    FLAC__metadata_iterator_insert_block_after (iterator, application);

    auto* padding = FLAC__metadata_object_new (FLAC__METADATA_TYPE_PADDING);
    padding->length = 100;
    FLAC__metadata_iterator_insert_block_after (iterator, padding);
    if (! FLAC__metadata_chain_write (chain, false, false))
        throw std::runtime_error ("cannot tag " + path);
    FLAC__metadata_iterator_delete (iterator);
    FLAC__metadata_chain_delete (chain);
}

// The carried blocks added to the FLAC file in the folder.
inline bool addFlacBlocks (const std::string& folder, const std::string& name, const metadata::Carried& carried, std::string& error)
{
    const int fd = ::open ((folder + "/" + name).c_str(), O_RDWR | O_CLOEXEC);
    const int folderFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool added = metadata::addFlacBlocks (fd, folderFd, carried, error);
    ::close (fd);
    ::close (folderFd);
    return added;
}

// Ogg Vorbis and Opus comments as libsndfile writes them: from its strings.
inline std::vector<std::pair<int, std::string>> sndfileStringsOf (const std::vector<std::string>& comments)
{
    const std::pair<std::string, int> types[] = { { "TITLE", SF_STR_TITLE }, { "ARTIST", SF_STR_ARTIST }, { "ALBUM", SF_STR_ALBUM },
                                                  { "DATE", SF_STR_DATE }, { "GENRE", SF_STR_GENRE }, { "COMMENT", SF_STR_COMMENT },
                                                  { "COPYRIGHT", SF_STR_COPYRIGHT }, { "TRACKNUMBER", SF_STR_TRACKNUMBER } };
    std::vector<std::pair<int, std::string>> strings;
    for (const auto& comment : comments)
        for (const auto& [name, type] : types)
            if (comment.rfind (name + "=", 0) == 0)
                strings.emplace_back (type, comment.substr (name.size() + 1));
    return strings;
}

// The output as the renderer would write it: the audio, and the carried
// metadata where the output's form puts it. False with the reason.
inline bool writeOutput (const std::string& folder, const std::string& name, int format, const metadata::Carried& carried, std::string& error)
{
    const std::string path = folder + "/" + name;
    switch (carried.container)
    {
        case metadata::Container::wav: writeBytes (path, wavFile (carried.chunks)); return true;
        case metadata::Container::aiff: writeBytes (path, aiffFile (carried.chunks)); return true;
        case metadata::Container::mp3:
        {
            writeAudio (path, format);
            Bytes tagged = carried.id3Tag;
            const Bytes audio = readBytes (path);
            tagged.insert (tagged.end(), audio.begin(), audio.end());
            writeBytes (path, tagged);
            return true;
        }
        case metadata::Container::flac: writeAudio (path, format); return addFlacBlocks (folder, name, carried, error);
        default: writeAudio (path, format, sndfileStringsOf (carried.vorbisComments)); return true;
    }
}

// Whether the text holds every part, in this order.
inline bool inOrder (const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const auto& part : parts)
        if ((at = text.find (part, at)) == std::string::npos)
            return false;
    return true;
}

// metaflac's listing of each block of these types, without the lines that
// give its place in the file.
inline std::vector<std::string> listedBlocks (const std::string& path, const std::vector<std::string>& types)
{
    std::istringstream listing (commandOutput ("metaflac --list '" + path + "'"));
    std::vector<std::string> blocks;
    bool wanted = false;
    for (std::string line; std::getline (listing, line);)
    {
        if (line.rfind ("METADATA block #", 0) == 0)
        {
            wanted = false;
            continue;
        }
        if (line.rfind ("  type: ", 0) == 0 && ! wanted && blocks.size() < 100)
            for (const auto& type : types)
                if (line.find ("(" + type + ")") != std::string::npos)
                {
                    wanted = true;
                    blocks.emplace_back();
                }
        if (wanted && line.rfind ("  is last:", 0) != 0)
            blocks.back() += line + "\n";
    }
    return blocks;
}

// The tags ffprobe reads from the container and its first stream, one
// `title="Tide"` a line, the names in lower case.
inline std::string ffprobeTags (const std::string& path)
{
    const std::string tags = commandOutput ("ffprobe -v error -show_entries format_tags:stream_tags -of flat=s=_ '" + path + "'");
    std::string lines;
    for (size_t at = 0, end; at < tags.size(); at = end + 1)
    {
        end = std::min (tags.find ('\n', at), tags.size());
        std::string line = tags.substr (at, end - at);
        for (const std::string prefix : { "format_tags_", "streams_stream_0_tags_" })
            if (line.rfind (prefix, 0) == 0)
                line.erase (0, prefix.size());
        for (size_t i = 0; i < line.size() && line[i] != '='; ++i)
            line[i] = static_cast<char> (std::tolower (static_cast<unsigned char> (line[i])));
        lines += line + "\n";
    }
    return lines;
}
} // namespace quillmar::testing
