// Damaged and unusual inputs: every size is bounded by the file, the walk
// always ends, what comes before the damage is kept, and what cannot be
// carried is named with its reason. Inputs that are no sound file, or no
// regular file, simply hold nothing.

#include "MetadataFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace
{
using namespace quillmar::testing;

// Writes the declared size apart from the payload, so a case can make the two disagree. It adds no
// pad byte and writes little-endian unless bigEndian is set, as AIFF needs.
Bytes rawChunk (const std::string& id, uint64_t declaredSize, const Bytes& payload, bool bigEndian = false)
{
    Bytes chunk = bytesOf (id);
    append (chunk, declaredSize, 4, bigEndian);
    chunk.insert (chunk.end(), payload.begin(), payload.end());
    return chunk;
}

// The file with `extra` appended and, unless told otherwise, its RIFF or
// FORM size made to cover it.
Bytes withAppended (Bytes file, const Bytes& extra, bool coverIt = true)
{
    file.insert (file.end(), extra.begin(), extra.end());
    if (coverIt)
    {
        Bytes size;
        // The size covers everything after its own eight-byte header. FORM files (first byte 'F')
        // take it big-endian, RIFF files little-endian.
        append (size, file.size() - 8, 4, file[0] == 'F');
        std::copy (size.begin(), size.end(), file.begin() + 4);
    }
    return file;
}

Bytes concatenated (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

// A RIFF file from its chunks as given, with a plain fmt first.
Bytes riffOf (const Bytes& chunks, uint32_t riffSize = 0)
{
    const Bytes body = concatenated ({ bytesOf ("WAVE"), rawChunk ("fmt ", 16, pcmFormat (1, 16)), chunks });
    // A riffSize of zero means the true size, body.size(), which counts WAVE, fmt and the given
    // chunks. Any other value is written as it stands, such as 0xffffffff for a streamed file.
    return concatenated ({ bytesOf ("RIFF"), [&] { Bytes s; append (s, riffSize != 0 ? riffSize : body.size(), 4); return s; }(), body });
}

// Wave64: GUID-named chunks whose sizes count their 24-byte header, every
// chunk starting at a multiple of eight.
Bytes wave64Chunk (const Bytes& guid, const Bytes& payload)
{
    Bytes chunk (guid);
    // The size counts the 24-byte header but not the pad: a 4-byte iXML payload gives 28, and the
    // chunk is then padded to 32.
    append (chunk, 24 + payload.size(), 8);
    chunk.insert (chunk.end(), payload.begin(), payload.end());
    chunk.resize ((chunk.size() + 7) / 8 * 8, 0);
    return chunk;
}

Bytes fourCcGuid (const std::string& id)
{
    Bytes guid = bytesOf (id);
    guid.insert (guid.end(), { 0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a });
    return guid;
}

Bytes wave64File (const Bytes& chunks)
{
    const Bytes riffGuid { 'r', 'i', 'f', 'f', 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00 };
    Bytes file (riffGuid);
    // The 40 counts the file header itself: a 16-byte GUID, this 8-byte size and the 16-byte wave
    // GUID.
    append (file, 40 + chunks.size(), 8);
    const Bytes wave = fourCcGuid ("wave");
    file.insert (file.end(), wave.begin(), wave.end());
    file.insert (file.end(), chunks.begin(), chunks.end());
    return file;
}

// Its first four bytes are no four-character id, so the Wave64 case expects it to be named as not
// carried.
const Bytes kMarkerGuid { 0x56, 0x62, 0xf7, 0xab, 0x2d, 0x39, 0xd2, 0x11, 0x86, 0xc7, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };

// An Ogg page of one stream holding the given packets, each in segments.
Bytes oggPage (const std::vector<Bytes>& packets)
{
    Bytes table, data;
    for (const auto& packet : packets)
    {
        // Each packet takes 255 for every full 255 bytes and ends on a value under 255. So 300
        // bytes give 255, 45, and exactly 255 bytes give 255, 0.
        for (size_t left = packet.size(); ; left -= 255)
        {
            table.push_back (static_cast<uint8_t> (std::min<size_t> (left, 255)));
            if (left < 255)
                break;
        }
        data.insert (data.end(), packet.begin(), packet.end());
    }
    Bytes page = bytesOf ("OggS");
    // The header fields between the capture pattern and the segment count stay zero; byte 26 holds
    // the count of lacing values.
    page.resize (26, 0);
    page.push_back (static_cast<uint8_t> (table.size()));
    return concatenated ({ page, table, data });
}

Bytes vorbisComments (const std::vector<std::pair<uint32_t, std::string>>& comments)
{
    Bytes packet = bytesOf ("\x03vorbis");
    append (packet, 6, 4);
    append (packet, "vendor");
    append (packet, comments.size(), 4);
    for (const auto& [claimed, text] : comments)
    {
        // Each comment's length is written as claimed, not measured, so a case can make it overrun
        // the packet; 10 matches "TITLE=Tide".
        append (packet, claimed, 4);
        append (packet, text);
    }
    return packet;
}

Bytes oggCutShort()
{
    Bytes file = oggPage ({ bytesOf ("\x01vorbis identification"), vorbisComments ({ { 10, "TITLE=Tide" } }) });
    // Dropping the last five bytes ends the page inside the last comment, short of what its lacing
    // table declares.
    file.resize (file.size() - 5);
    return file;
}

Bytes oggWithBadComment()
{
    // The second comment claims 0xfffffff0 bytes, far beyond the packet, while the whole first
    // comment still yields the title.
    return oggPage ({ bytesOf ("\x01vorbis identification"), vorbisComments ({ { 10, "TITLE=Tide" }, { 0xfffffff0, "ARTIST=Someone" } }) });
}

struct DamageCase
{
    const char* what;
    Bytes file;
    metadata::Container container;
    std::vector<std::string> chunks;     // ids kept
    std::vector<std::string> notCarried; // "kind: reason"
    // Tags are given in metadata::Tags order. A shorter list leaves the rest empty, so { "Tide" }
    // sets only the first field.
    metadata::Tags tags = {};
};

// Each case pairs the bytes with what the reader must report: the ids it keeps in order, each loss
// as "kind: reason", and the tags it still reads.
std::vector<DamageCase> damageCases()
{
    const Bytes audio (96, 0x11);
    const metadata::Chunk ixml { "iXML", bytesOf ("<x/>"), false };
    Bytes id3 = id3v23Tag();
    // Bytes 6 to 9 hold the tag size seven bits each, so byte 8 counts in steps of 128.
    id3[8] = static_cast<uint8_t> (id3[8] + 1); // the tag claims 128 bytes more than the chunk holds
    Bytes frameTooLong = id3v23Tag();
    // Byte 17 is the low byte of TALB's big-endian size: a 10-byte tag header, then the frame id
    // at bytes 10 to 13 and its size at 14 to 17.
    frameTooLong[10 + 7] = 0x7f;                   // the first frame, TALB, claims more than the tag holds
    Bytes badExtendedHeader = id3v23Tag();
    // Byte 5 is the flags byte, and 0x40 is the ID3v2.3 extended-header flag.
    badExtendedHeader[5] = 0x40;                   // an extended header whose size is the first frame's id
    // The offsets in the reasons follow from the layout. In the first case, the RIFF header (12),
    // fmt (24) and iXML (12) end at 48, and data's 8 + 28800 bytes put JUNK at 28856. In the AIFF
    // case, FORM 12, COMM 26, NAME 12 and SSND 19216 put ANNO at 19266. In the Wave64 case, the
    // 40-byte header and iXML's 32 bytes put qmTs at 72.
    return {
        { "a chunk after the audio claiming more than the file", withAppended (wavFile ({ ixml }), rawChunk ("JUNK", 1000, Bytes (10, 0))),
          metadata::Container::wav, { "iXML" },
          { "the chunk JUNK at offset 28856 and any after it: its size (1000 bytes) runs past the end of the chunk list" } },
        { "a chunk before the audio claiming more than the file", riffOf (concatenated ({ rawChunk ("iXML", 4, bytesOf ("<x/>")), rawChunk ("qmTs", 0x7fffffff, bytesOf ("short")), rawChunk ("data", 96, audio) })),
          metadata::Container::wav, { "iXML" },
          { "the chunk qmTs at offset 48 and any after it: its size (2147483647 bytes) runs past the end of the chunk list" } },
        { "odd sizes with and without their pad byte", riffOf (concatenated ({ rawChunk ("qmTa", 3, bytesOf ("odd")), rawChunk ("qmTb", 3, { 'o', 'n', 'e', 0 }), rawChunk ("data", 96, audio), rawChunk ("qmTc", 1, bytesOf ("x")) })),
          metadata::Container::wav, { "qmTa", "qmTb", "qmTc" }, {} },
        { "zero-sized chunks", riffOf (concatenated ({ rawChunk ("qmTa", 0, {}), rawChunk ("qmTb", 0, {}), rawChunk ("data", 0, {}), rawChunk ("qmTc", 0, {}) })),
          metadata::Container::wav, { "qmTa", "qmTb", "qmTc" }, {} },
        { "audio written as a stream, of unknown size", riffOf (concatenated ({ rawChunk ("iXML", 4, bytesOf ("<x/>")), rawChunk ("data", 0xffffffff, audio) }), 0xffffffff),
          metadata::Container::wav, { "iXML" }, {} },
        { "an ID3v1 tag after the RIFF", withAppended (wavFile ({ ixml }), concatenated ({ bytesOf ("TAGHi"), Bytes (123, 0) }), false),
          metadata::Container::wav, { "iXML" }, { "128 bytes after the end of the chunk list: they are outside the chunk list its header declares" } },
        { "a header size past the end of the file", [&] { Bytes cut = wavFile ({ ixml }); cut.resize (cut.size() - 100); return cut; }(),
          metadata::Container::wav, { "iXML" }, {} },
        { "an INFO field claiming more than its list", riffOf (rawChunk ("LIST", 16, concatenated ({ bytesOf ("INFO"), rawChunk ("INAM", 1000, bytesOf ("Tide")) }))),
          metadata::Container::wav, { "LIST" }, {}, { "Tide" } },
        { "an ID3 chunk cut short", wavFile ({ { "id3 ", id3, false } }), metadata::Container::wav, { "id3 " }, {}, { "", "", "Harbour", "2024", "Ambient", "pass one", "", "3/12" } },
        { "an ID3 frame claiming more than its tag", wavFile ({ { "id3 ", frameTooLong, false } }), metadata::Container::wav, { "id3 " }, {}, {} },
        { "an ID3 extended header claiming more than its tag", wavFile ({ { "id3 ", badExtendedHeader, false } }), metadata::Container::wav, { "id3 " }, {}, {} },
        { "Wave64 with chunks of its own", wave64File (concatenated ({ wave64Chunk (fourCcGuid ("fmt "), Bytes (16, 1)), wave64Chunk (fourCcGuid ("iXML"), bytesOf ("<x/>")),
                                                                      wave64Chunk (kMarkerGuid, Bytes (5, 2)), wave64Chunk (fourCcGuid ("data"), audio), wave64Chunk (fourCcGuid ("qmTz"), bytesOf ("tail!")) })),
          metadata::Container::wave64, { "iXML", "qmTz" },
          { "Wave64 chunk {abf76256-392d-11d2-86c7-00c04f8edb8a}: it has no four-character id for WAV" } },
        { "a Wave64 chunk smaller than its header", wave64File (concatenated ({ wave64Chunk (fourCcGuid ("iXML"), bytesOf ("<x/>")), [] { Bytes c = fourCcGuid ("qmTs"); append (c, 8, 8); return c; }() })),
          metadata::Container::wave64, { "iXML" }, { "the chunk qmTs at offset 72 and any after it: its size is smaller than its header" } },
        { "an AIFF chunk claiming more than the file", withAppended (aiffFile ({ { "NAME", bytesOf ("Tide"), false } }), rawChunk ("ANNO", 500, bytesOf ("cut"), true)),
          metadata::Container::aiff, { "NAME" }, { "the chunk ANNO at offset 19266 and any after it: its size (500 bytes) runs past the end of the chunk list" }, { "Tide" } },
        { "an empty text chunk", aiffFile ({ { "NAME", bytesOf ("Tide"), false }, { "ANNO", {}, false } }), metadata::Container::aiff, { "NAME", "ANNO" }, {}, { "Tide" } },
        { "an Ogg file cut inside its comments", oggCutShort(), metadata::Container::unknown, {}, {} },
        { "an Ogg comment claiming more than its packet", oggWithBadComment(), metadata::Container::oggVorbis, {}, {}, { "Tide" } },
        { "an empty file", {}, metadata::Container::unknown, {}, {} },
        { "a file shorter than any header", bytesOf ("RIF"), metadata::Container::unknown, {}, {} },
        { "some other file", bytesOf ("just some text, long enough for every header"), metadata::Container::unknown, {}, {} },
    };
}

TEST (MetadataDamage, EverySizeIsBoundedAndWhatIsLostIsNamed)
{
    // Each case runs in its own folder under SCOPED_TRACE, so a failure names the case.
    for (const auto& c : damageCases())
    {
        SCOPED_TRACE (c.what);
        TemporaryFolder folder;
        // The file has no extension, so each expected container must come from the bytes alone.
        writeBytes (folder / "in", c.file);
        const auto input = metadata::readMetadata (folder / "in");
        EXPECT_EQ (input.container, c.container);
        std::vector<std::string> ids, notCarried;
        for (const auto& chunk : input.chunks)
            ids.push_back (chunk.id);
        for (const auto& lost : input.notCarried)
            notCarried.push_back (lost.kind + ": " + lost.reason);
        EXPECT_EQ (ids, c.chunks);
        EXPECT_EQ (notCarried, c.notCarried);
        EXPECT_EQ (input.tags, c.tags);
        metadata::Output output;
        // Carrying to WAV must repeat every loss the reader named, as a warning line prefixed with
        // "dropped ".
        output.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        const auto warnings = metadata::warningLines (metadata::carry (input, output).summary);
        for (const auto& lost : c.notCarried)
            EXPECT_NE (std::find (warnings.begin(), warnings.end(), "dropped " + lost), warnings.end()) << lost;
    }
}

TEST (MetadataDamage, AShortBextIsCarriedAsItWasAndItsUpdateNamed)
{
    TemporaryFolder folder;
    // bextChunk (2, "") is 602 bytes, its fixed fields alone. Cutting it to 400 leaves the chunk
    // short, which the warning reports as 400 of 602.
    Bytes shortBext = bextChunk (2, "");
    shortBext.resize (400);
    writeBytes (folder / "in.wav", wavFile ({ { "bext", shortBext, false } }));
    metadata::Output output;
    output.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    const auto carried = metadata::carry (metadata::readMetadata (folder / "in.wav"), output);
    // The short chunk is carried unchanged and still listed as carried; only its update is
    // dropped.
    ASSERT_EQ (carried.chunks.size(), 1u);
    EXPECT_EQ (carried.chunks[0].bytes, shortBext);
    EXPECT_EQ (carried.summary.carried, (std::vector<std::string> { "bext" }));
    EXPECT_EQ (metadata::warningLines (carried.summary),
               (std::vector<std::string> { "dropped the bext update: the chunk is shorter than its fixed fields (400 of 602 bytes); it is carried as it was" }));
}

TEST (MetadataDamage, ADamagedFlacBlockIsNamedAndTheOthersKept)
{
    TemporaryFolder folder;
    writeTaggedFlac (folder / "in.flac");
    Bytes file = readBytes (folder / "in.flac");
    const std::string mime = "image/png";
    // The first "image/png" in the file is the PICTURE block's MIME string, whose 32-bit length
    // sits in the four bytes before it.
    const auto at = std::search (file.begin(), file.end(), mime.begin(), mime.end());
    ASSERT_NE (at, file.end());
    std::fill (at - 4, at, 0xff); // the MIME type's length, far past the block
    writeBytes (folder / "in.flac", file);
    // The reader must skip just that block: the comments stay whole, two other blocks are kept,
    // and PICTURE is the only loss.
    const auto input = metadata::readMetadata (folder / "in.flac");
    EXPECT_EQ (input.container, metadata::Container::flac);
    EXPECT_EQ (input.vorbisComments, kAlbumComments);
    ASSERT_EQ (input.flacBlocks.size(), 2u);
    ASSERT_EQ (input.notCarried.size(), 1u);
    EXPECT_EQ (input.notCarried[0].kind + ": " + input.notCarried[0].reason, "PICTURE: it is damaged");
}

TEST (MetadataDamage, WhatIsNoRegularFileHoldsNothingAndNeverBlocks)
{
    TemporaryFolder folder;
    // Opening a FIFO for reading without O_NONBLOCK waits for a writer, so this loop returning
    // shows the read does not wait on it.
    ASSERT_EQ (::mkfifo ((folder / "pipe").c_str(), 0600), 0);
    // The pipe, an empty name and a missing path must each give an unknown container with no
    // chunks and no losses.
    for (const char* name : { "pipe", "", "missing" })
    {
        SCOPED_TRACE (name);
        const auto input = metadata::readMetadata (folder / name);
        EXPECT_EQ (input.container, metadata::Container::unknown);
        EXPECT_TRUE (input.chunks.empty() && input.notCarried.empty());
    }
}
} // namespace
