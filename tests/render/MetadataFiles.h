#pragma once

// Fixtures for the metadata tests, built byte by byte so that every chunk is
// exactly as a recorder or tagger would leave it, and the independent
// readers that check them (ffprobe, metaflac, mediainfo, sndfile-info).

#include "render/metadata/Metadata.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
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

// A 24-bit stereo WAV (or RF64 with its ds64) around the given chunks.
inline Bytes wavFile (const std::vector<metadata::Chunk>& chunks, bool rf64 = false)
{
    Bytes fmt;
    append (fmt, 1, 2);
    append (fmt, 2, 2);
    append (fmt, kFixtureRate, 4);
    append (fmt, kFixtureRate * 6, 4);
    append (fmt, 6, 2);
    append (fmt, 24, 2);
    Bytes audio;
    for (int i = 0; i < kFixtureFrames * 6; ++i)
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
        append (sizes, kFixtureFrames, 8);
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

// Standard output of a command (its standard error too), which must succeed.
inline std::string commandOutput (const std::string& command)
{
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (::popen ((command + " 2>&1").c_str(), "r"), ::pclose);
    std::string output;
    char buffer[4096];
    size_t n;
    while (pipe != nullptr && (n = std::fread (buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append (buffer, n);
    const int status = pipe != nullptr ? ::pclose (pipe.release()) : -1;
    if (status != 0)
        throw std::runtime_error (command + " failed (scripts/setup.sh installs it):\n" + output);
    return output;
}

// The tags ffprobe reads from the container and its first stream, one
// `format_tags_title="Tide"` a line, the names in lower case.
inline std::string ffprobeTags (const std::string& path)
{
    const std::string tags = commandOutput ("ffprobe -v error -show_entries format_tags:stream_tags -of flat=s=_ '" + path + "'");
    std::string lowered;
    bool inName = true;
    for (const char c : tags)
    {
        lowered += inName ? static_cast<char> (std::tolower (static_cast<unsigned char> (c))) : c;
        inName = c == '\n' || (inName && c != '=');
    }
    return lowered;
}
} // namespace quillmar::testing
