// An AIFF keeps its text, comment, marker, instrument, application and ID3
// chunks, byte for byte, and sndfile-info and ffprobe read them back.

#include "MetadataFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

namespace
{
using namespace quillmar::testing;

TEST (MetadataAiff, EveryChunkCarriesByteForByte)
{
    TemporaryFolder folder;
    // The fixture holds ten chunks, nine before the audio and qmTz after it; the loop checks each
    // one's id, bytes and side of the audio, in order.
    const auto take = aiffTakeChunks();
    writeBytes (folder / "in.aiff", aiffFile (take));
    const auto input = metadata::readMetadata (folder / "in.aiff");
    EXPECT_EQ (input.container, metadata::Container::aiff);
    ASSERT_EQ (input.chunks.size(), take.size());
    for (size_t i = 0; i < take.size(); ++i)
    {
        EXPECT_EQ (input.chunks[i].id, take[i].id);
        EXPECT_EQ (input.chunks[i].bytes, take[i].bytes) << take[i].id;
        EXPECT_EQ (input.chunks[i].afterAudio, take[i].afterAudio) << take[i].id;
    }
    // The comment value comes from ANNO ("first pass"), not from the ID3 tag's COMM frame ("pass
    // one"); album, year, genre and track come from the ID3 frames.
    const metadata::Tags expected { "Tide", "Quillmar tests", "Harbour", "2024", "Ambient", "first pass", "2024 Quillmar", "3/12" };
    EXPECT_EQ (input.tags, expected);

    metadata::Output output;
    output.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    const auto carried = metadata::carry (input, output);
    // The summary names drop the trailing space of the ids "(c) " and "ID3 ".
    EXPECT_EQ (carried.summary.carried, (std::vector<std::string> { "NAME", "AUTH", "(c)", "ANNO", "COMT", "MARK", "INST", "APPL", "ID3", "qmTz" }));
    EXPECT_TRUE (carried.summary.dropped.empty());
    std::string error;
    ASSERT_TRUE (writeOutput (folder.path, "out.aiff", output.format, carried, error));
    // writeOutput rebuilds the AIFF with the same builder as the input, so equal bytes mean carry
    // kept every chunk, its order and its side of the audio.
    EXPECT_EQ (readBytes (folder / "out.aiff"), readBytes (folder / "in.aiff"));

    const std::string info = commandOutput ("sndfile-info '" + folder / "out.aiff" + "'");
    // The sizes follow from the fixtures: COMT is 2+4+2+2+9 = 19 bytes, the ID3 tag 10 + 122 =
    // 132, and SSND 8 + 4800 frames × 4 bytes = 19208.
    EXPECT_TRUE (inOrder (info, { "NAME : Tide", "AUTH : Quillmar tests", "(c)  : 2024 Quillmar", "ANNO : first pass", "COMT : 19", "string : verse one",
                                  "MARK : 24", "Name     : Verse", "Name     : Out", "INST : 20", "Base Note : 60", "APPL : 12", "ID3  : 132",
                                  "SSND : 19208", "qmTz : 5" }))
        << info;
    const std::string tags = ffprobeTags (folder / "out.aiff");
    EXPECT_TRUE (inOrder (tags, { "title=\"Tide\"" })) << tags;
}
} // namespace
