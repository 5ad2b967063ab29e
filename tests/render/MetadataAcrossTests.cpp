// Across containers the mapped tags (title, artist, album, date, genre,
// comment, copyright, track number) carry in the output's own form, read
// back by ffprobe; every other kind is named as dropped, with the reason.
// --strip-metadata carries nothing and warns of nothing.

#include "MetadataFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace quillmar::testing;

// One conversion: how to write the input, what to name and encode the output, the tag names
// `summary.tags` must hold in order, the dropped kinds as "kind: reason" in order, and the ffprobe
// lines that must appear in the written file.
struct AcrossCase
{
    const char* what;
    // Called with a path that has no extension (`folder / "in"`), so nothing about the input's
    // type comes from its name.
    std::function<void (const std::string&)> makeInput;
    const char* outputName;
    int format;
    std::vector<std::string> tags;
    std::vector<std::string> dropped; // "kind: reason"
    std::vector<std::string> probed;  // ffprobe's tag lines
};

// Compared with `EXPECT_EQ`, so this order must match the summary's order exactly. ffprobe reports
// `tracknumber` as `track`.
const std::vector<std::string> kAllTags { "title", "artist", "album", "date", "genre", "comment", "copyright", "tracknumber" };
// What `writeTaggedFlac`'s album loses in any other container: three blocks with no home and two
// Vorbis comments with no mapping. Only the target's name in each reason changes from case to
// case.
const std::vector<std::string> kFlacDropped (const std::string& target)
{
    return { "PICTURE: " + target + " has no place for it", "CUESHEET: " + target + " has no place for it",
             "APPLICATION: " + target + " has no place for it", "Vorbis comments ENCODER, REPLAYGAIN_TRACK_GAIN: no standard mapping to " + target };
}

// `kLongComment` comes from MetadataFiles.h. Each line is checked with a trailing newline, so it
// must be the whole value.
const std::vector<std::string> kAlbumProbed {
    "title=\"Tide \u2013 \u00dcberfahrt\"", "artist=\"Quillmar tests; Second voice\"", "album=\"Harbour\"", "date=\"2024-05-06\"", "genre=\"Ambient\"",
    "comment=\"" + kLongComment + "\"", "copyright=\"2024 Quillmar\"", "track=\"3\"",
};

std::vector<AcrossCase> acrossCases()
{
    // A WAV built from `takeChunks`. Its bext, iXML, cue and other chunks make up the first case's
    // dropped list.
    const auto take = [] (const std::string& path) { writeBytes (path, wavFile (takeChunks())); };
    const auto album = [] (const std::string& path) { writeTaggedFlac (path); };
    const auto aiff = [] (const std::string& path) { writeBytes (path, aiffFile (aiffTakeChunks())); };
    // LAME writes an ID3v2.3 tag where a text is longer than ID3v1 holds.
    const std::string longTitle = "Tide, a title longer than thirty characters";
    // `longTitle` is captured by value at both levels because the returned writers are stored in
    // the vector and called after `acrossCases` has returned. A reference to the local would
    // dangle.
    const auto taggedBy = [longTitle] (int format) {
        return [format, longTitle] (const std::string& path) {
            writeAudio (path, format, { { SF_STR_TITLE, longTitle }, { SF_STR_ARTIST, "Quillmar tests" }, { SF_STR_DATE, "2024" } });
        };
    };
    const auto mp3 = taggedBy (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    // Taking `taggedBy` by reference is fine here: `ogg` is only called inside this function, and
    // what it returns holds no reference.
    const auto ogg = [&taggedBy] (int codec) { return taggedBy (SF_FORMAT_OGG | codec); };
    // Cases without FLAC blocks expect fewer dropped kinds. The Opus file into MP3 expects none at
    // all.
    return {
        { "a take into FLAC", take, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, { "title", "artist", "comment" },
          { "bext: FLAC has no place for it", "iXML: FLAC has no place for it", "qmTs: FLAC has no place for it", "cue: FLAC has no place for it",
            "LIST adtl: FLAC has no place for it", "qmTz: FLAC has no place for it", "LIST INFO fields ISFT: no standard mapping to FLAC" },
          { "title=\"Tide \u2013 \u00dcberfahrt\"", "artist=\"Quillmar tests\"", "comment=\"take 3\"" } },
        { "an album track into WAV", album, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kAllTags, kFlacDropped ("WAV"),
          kAlbumProbed },
        { "an AIFF into WAV", aiff, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kAllTags,
          { "COMT: WAV has no place for it", "MARK: WAV has no place for it", "INST: WAV has no place for it", "APPL: WAV has no place for it",
            "qmTz: WAV has no place for it", "ID3 frames TXXX: no standard mapping to WAV" },
          { "title=\"Tide\"", "artist=\"Quillmar tests\"", "album=\"Harbour\"", "date=\"2024\"", "genre=\"Ambient\"", "comment=\"first pass\"",
            "copyright=\"2024 Quillmar\"", "track=\"3/12\"" } },
        { "an MP3 into FLAC", mp3, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, { "title", "artist", "date" }, { "ID3 frames TSSE: no standard mapping to FLAC" },
          { "title=\"" + longTitle + "\"", "artist=\"Quillmar tests\"", "date=\"2024\"" } },
        { "an Ogg Vorbis file into WAV", ogg (SF_FORMAT_VORBIS), "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, { "title", "artist", "date" },
          { "Vorbis comments ENCODER: no standard mapping to WAV" }, { "title=\"" + longTitle + "\"", "artist=\"Quillmar tests\"", "date=\"2024\"" } },
        { "an Opus file into MP3", ogg (SF_FORMAT_OPUS), "out.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, { "title", "artist", "date" },
          {}, { "title=\"" + longTitle + "\"", "artist=\"Quillmar tests\"", "date=\"2024\"" } },
        { "an album track into AIFF", album, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, kAllTags, kFlacDropped ("AIFF"), kAlbumProbed },
        { "an album track into MP3", album, "out.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kAllTags, kFlacDropped ("MP3"), kAlbumProbed },
        { "an album track into Ogg Vorbis", album, "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kAllTags, kFlacDropped ("Ogg Vorbis"), kAlbumProbed },
        { "an album track into Opus", album, "out.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, kAllTags, kFlacDropped ("Opus"), kAlbumProbed },
    };
}

// For each case: write the input, read its metadata, carry it into an `Output` with only the
// format set, check the summary, write the file, then read the tags back with both ffprobe and the
// module's own reader.
TEST (MetadataAcross, MappedTagsCarryAndEveryOtherKindIsNamed)
{
    for (const auto& c : acrossCases())
    {
        SCOPED_TRACE (c.what);
        TemporaryFolder folder;
        c.makeInput (folder / "in");
        metadata::Output output;
        output.format = c.format;
        const auto input = metadata::readMetadata (folder / "in");
        const auto carried = metadata::carry (input, output);
        // Every case expects `summary.carried` to be empty, so only the mapped tags in
        // `summary.tags` go across.
        EXPECT_TRUE (carried.summary.carried.empty());
        EXPECT_EQ (carried.summary.tags, c.tags);
        std::vector<std::string> dropped;
        for (const auto& d : carried.summary.dropped)
            dropped.push_back (d.kind + ": " + d.reason);
        EXPECT_EQ (dropped, c.dropped);
        // One warning line per dropped entry. Six dropped kinds should give six lines.
        EXPECT_EQ (metadata::warningLines (carried.summary).size(), c.dropped.size());

        std::string error;
        // On failure, `error` holds the message, which is printed with the assertion.
        ASSERT_TRUE (writeOutput (folder.path, c.outputName, c.format, carried, error)) << error;
        const std::string probed = ffprobeTags (folder / c.outputName);
        // The trailing newline keeps a prefix from matching. For example, `track="3"` plus a
        // newline does not match a file that holds `track="3/12"`.
        for (const auto& line : c.probed)
            EXPECT_TRUE (contains (probed, line + "\n")) << line << "\n" << probed;
        // And the module's own reader finds them again.
        EXPECT_EQ (metadata::readMetadata (folder / c.outputName).tags, input.tags);
    }
}

TEST (MetadataAcross, OggCommentsAreReadAcrossPages)
{
    TemporaryFolder folder;
    // 70000 bytes is more than an Ogg page's 255 × 255 = 65025-byte payload, so the comment packet
    // spans pages and the reader has to join them.
    const std::string longComment (70000, 'c'); // more than one Ogg page holds
    writeAudio (folder / "in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, { { SF_STR_COMMENT, longComment }, { SF_STR_TITLE, "Tide" } });
    const auto input = metadata::readMetadata (folder / "in.ogg");
    EXPECT_EQ (input.container, metadata::Container::oggVorbis);
    // The sizes are compared first so that a mismatch prints two numbers rather than 70000
    // characters. The equality check on the next line then confirms the contents.
    EXPECT_EQ (input.tags[static_cast<size_t> (metadata::Tag::comment)].size(), longComment.size());
    EXPECT_TRUE (input.tags[static_cast<size_t> (metadata::Tag::comment)] == longComment);
    EXPECT_EQ (input.tags[static_cast<size_t> (metadata::Tag::title)], "Tide");
}

// Stripping sets `output.strip` and varies only the format.
TEST (MetadataAcross, StrippingCarriesNothingAndWarnsOfNothing)
{
    TemporaryFolder folder;
    writeBytes (folder / "take.wav", wavFile (takeChunks()));
    writeTaggedFlac (folder / "album.flac");
    metadata::Output output;
    output.strip = true;
    // Three formats times two inputs gives six checks, each with a fresh `carry` from a fresh
    // read.
    for (const int format : { SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III })
        for (const char* input : { "take.wav", "album.flac" })
        {
            SCOPED_TRACE (std::string (input) + " into format " + std::to_string (format));
            output.format = format;
            const auto carried = metadata::carry (metadata::readMetadata (folder / input), output);
            // Nothing may be written in any form: no chunks, Vorbis comments, FLAC blocks or ID3
            // tag.
            EXPECT_TRUE (carried.chunks.empty() && carried.vorbisComments.empty() && carried.flacBlocks.empty()
                         && carried.id3Tag.empty());
            EXPECT_TRUE (carried.summary.stripped);
            EXPECT_TRUE (carried.summary.carried.empty() && carried.summary.tags.empty());
            // Stripping still records what it left behind, but `warningLines` must return nothing
            // for it.
            EXPECT_FALSE (carried.summary.dropped.empty());
            EXPECT_TRUE (metadata::warningLines (carried.summary).empty());
        }
    // Back to WAV, to pin the exact reasons for the take.
    output.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    std::vector<std::string> dropped;
    for (const auto& d : metadata::carry (metadata::readMetadata (folder / "take.wav"), output).summary.dropped)
        dropped.push_back (d.kind + ": " + d.reason);
    // With stripping, every kind gives "--strip-metadata" as its reason. LIST INFO is named whole
    // here, whereas carrying into FLAC names only its unmapped ISFT field.
    EXPECT_EQ (dropped, (std::vector<std::string> { "bext: --strip-metadata", "iXML: --strip-metadata", "qmTs: --strip-metadata", "cue: --strip-metadata",
                                                    "LIST adtl: --strip-metadata", "LIST INFO: --strip-metadata", "qmTz: --strip-metadata" }));
}
} // namespace
