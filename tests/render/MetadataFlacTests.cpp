// A FLAC file keeps every Vorbis comment (but a playback gain measured on
// the old audio), its cover art, cue sheet and application blocks, added to
// the file the writer made through libFLAC's metadata interface; metaflac
// and ffprobe read them back, and the audio is untouched.

#include "MetadataFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using namespace quillmar::testing;

// The output that carried FLAC metadata is aimed at: 16-bit FLAC at the fixture rate in stereo.
// Unlike the WAV output, it sets no processing text and no loudness figures.
metadata::Output flacOutput()
{
    metadata::Output output;
    output.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    output.sampleRate = kFixtureRate;
    output.channels = 2;
    return output;
}

TEST (MetadataFlac, EveryCommentAndBlockCarriesButAStalePlaybackGain)
{
    TemporaryFolder folder;
    writeTaggedFlac (folder / "in.flac");
    const auto input = metadata::readMetadata (folder / "in.flac");
    EXPECT_EQ (input.container, metadata::Container::flac);
    EXPECT_EQ (input.vorbisComments, kAlbumComments);
    ASSERT_EQ (input.flacBlocks.size(), 3u);
    // The mapped artist tag holds both artist comments of the fixture, joined by "; ".
    EXPECT_EQ (input.tags[static_cast<size_t> (metadata::Tag::artist)], "Quillmar tests; Second voice");
    EXPECT_EQ (input.tags[static_cast<size_t> (metadata::Tag::comment)], kLongComment);
    // ENCODER and REPLAYGAIN_TRACK_GAIN map to no tag. They are named together in one entry rather
    // than one entry each.
    EXPECT_EQ (input.unmappedTags, (std::vector<std::string> { "Vorbis comments ENCODER, REPLAYGAIN_TRACK_GAIN" }));

    // Carrying into FLAC keeps the comments and blocks as they are, except for the playback gain.
    const auto carried = metadata::carry (input, flacOutput());
    EXPECT_EQ (carried.summary.carried, (std::vector<std::string> { "VORBIS_COMMENT", "PICTURE", "CUESHEET", "APPLICATION" }));
    EXPECT_EQ (metadata::warningLines (carried.summary),
               (std::vector<std::string> { "dropped Vorbis comments REPLAYGAIN_TRACK_GAIN: it was measured on the input's audio, which the rendering changes" }));
    // The kept comments are every album comment but the last, so this relies on
    // REPLAYGAIN_TRACK_GAIN being the last entry of kAlbumComments.
    std::vector<std::string> kept (kAlbumComments.begin(), kAlbumComments.end() - 1);
    EXPECT_EQ (carried.vorbisComments, kept);

    // Into a file with no room (as libsndfile writes it) and into one with
    // padding enough, where the blocks are written in place.
    for (const bool padded : { false, true })
    {
        SCOPED_TRACE (padded ? "in place" : "rewritten");
        // Each pass writes out.flac anew, so the padded pass does not start from the blocks the
        // first pass added.
        writeAudio (folder / "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        if (padded)
            commandOutput ("metaflac --add-padding=8192 '" + folder / "out.flac" + "'");
        const auto sizeBefore = std::filesystem::file_size (folder / "out.flac");
        const auto audioBefore = commandOutput ("metaflac --show-md5sum '" + folder / "out.flac" + "'");
        std::string error;
        ASSERT_TRUE (addFlacBlocks (folder.path, "out.flac", carried, error)) << error;
        // In place, the blocks use up padding and the size stays exactly the same; without padding
        // the file must grow.
        EXPECT_EQ (std::filesystem::file_size (folder / "out.flac") == sizeBefore, padded);

        const std::vector<std::string> types { "PICTURE", "CUESHEET", "APPLICATION" };
        EXPECT_EQ (listedBlocks (folder / "out.flac", types), listedBlocks (folder / "in.flac", types));
        std::string exported;
        // metaflac exports one NAME=value per line, so the expected text is each kept comment, in
        // order, followed by a newline.
        for (const auto& comment : kept)
            exported += comment + "\n";
        EXPECT_EQ (commandOutput ("metaflac --export-tags-to=- '" + folder / "out.flac" + "'"), exported);
        // Decodes the whole stream, which shows the frames are still found after the rewritten
        // metadata.
        commandOutput ("flac --test --silent '" + folder / "out.flac" + "'");
        // The MD5 that STREAMINFO stores is unchanged, so the audio's signature survived the
        // rewrite.
        EXPECT_EQ (commandOutput ("metaflac --show-md5sum '" + folder / "out.flac" + "'"), audioBefore);
        const std::string streams = commandOutput ("ffprobe -v error -show_entries stream=codec_name:stream_disposition=attached_pic -of compact '" + folder / "out.flac" + "'");
        // ffprobe shows the PICTURE block as a PNG stream with the attached_pic disposition.
        EXPECT_TRUE (contains (streams, "codec_name=png|disposition:attached_pic=1")) << streams;
        EXPECT_TRUE (contains (ffprobeTags (folder / "out.flac"), "title=\"Tide \u2013 \u00dcberfahrt\""));
    }
}

// With nothing to carry, writeOutput must leave the bytes libsndfile wrote exactly as they were.
TEST (MetadataFlac, NothingToAddLeavesTheFileAsWritten)
{
    TemporaryFolder folder;
    writeAudio (folder / "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const Bytes written = readBytes (folder / "out.flac");
    metadata::Carried nothing;
    nothing.container = metadata::Container::flac;
    std::string error;
    ASSERT_TRUE (writeOutput (folder.path, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, nothing, error)) << error;
    EXPECT_EQ (readBytes (folder / "out.flac"), written);
}

// On bytes that are not FLAC, addFlacBlocks returns false, and its error names libFLAC's chain
// status.
TEST (MetadataFlac, AFileThatIsNoFlacIsAnErrorWithItsReason)
{
    TemporaryFolder folder;
    writeBytes (folder / "out.flac", bytesOf ("not a FLAC file at all"));
    metadata::Carried withComment;
    withComment.vorbisComments = { "TITLE=x" };
    std::string error;
    EXPECT_FALSE (addFlacBlocks (folder.path, "out.flac", withComment, error));
    EXPECT_EQ (error, "cannot read the FLAC file written: FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE");
}
} // namespace
