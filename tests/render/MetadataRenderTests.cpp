// quillmar-render carries each input's metadata into its output. A
// post-production take keeps every chunk in its order and on its side of
// the audio, with its timecode, and its bext gains a CodingHistory line and
// the loudness of the file as written; an AIFF keeps its chunks and a FLAC
// its comments and blocks. Across formats the tags map, and every other kind
// is named on standard error and in the report; --strip-metadata writes the
// audio alone. Independent readers check the files.

#include "IndependentMeters.h"
#include "MetadataFiles.h"
#include "ToolRun.h"
#include "render/metadata/Bext.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace
{
using namespace quillmar::testing;

constexpr int kTakeFrames = 8 * kFixtureRate;

// The take of the module's fixtures, eight seconds long.
// The take of the module's fixtures; as RF64 without the chunks of odd size
// before its audio: libsndfile 1.2's RF64 reader skips an unknown chunk
// without its pad byte and loses its way.
std::vector<metadata::Chunk> takeFor (bool rf64)
{
    auto chunks = takeChunks();
    if (rf64)
        chunks.erase (std::remove_if (chunks.begin(), chunks.end(), [] (const auto& c) { return ! c.afterAudio && c.bytes.size() % 2 != 0; }),
                      chunks.end());
    return chunks;
}

// Eight seconds long.
void writeTake (const std::string& path, bool rf64 = false) { writeBytes (path, wavFile (takeFor (rf64), rf64, kTakeFrames)); }

// The lines of standard error, in order.
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}

// ffmpeg's loudest momentary and short-term loudness, from its log of every 100 ms.
std::pair<double, double> ffmpegLoudest (const std::string& path)
{
    std::istringstream log (commandOutput ("ffmpeg -nostdin -hide_banner -nostats -i '" + path + "' -af ebur128 -f null -"));
    double momentary = -1000.0, shortTerm = -1000.0;
    for (std::string line; std::getline (log, line);)
        if (const auto m = line.find (" M:"), s = line.find (" S:"); line.find (" t:") != std::string::npos && m != std::string::npos && s != std::string::npos)
        {
            momentary = std::max (momentary, std::stod (line.substr (m + 3)));
            shortTerm = std::max (shortTerm, std::stod (line.substr (s + 3)));
        }
    return { momentary, shortTerm };
}

TEST (RenderedMetadata, ATakeKeepsEveryChunkInOrderAroundItsAudio)
{
    for (const bool rf64 : { false, true })
    {
        SCOPED_TRACE (rf64 ? "RF64" : "WAV");
        TemporaryFolder folder;
        writeTake (folder / "take.wav", rf64);
        const auto result = runTool ({ "take.wav", "-o", "out.wav", "--bypass", "--report", "json" }, folder.path);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.err.empty()) << result.err;
        const std::string carried = rf64 ? "\"bext\", \"cue\"" : "\"bext\", \"iXML\", \"qmTs\", \"cue\"";
        EXPECT_TRUE (contains (result.out, "\"metadata\": {\"carried\": [" + carried + ", \"LIST adtl\", \"LIST INFO\", \"qmTz\"], \"tags\": [], \"dropped\": []}"))
            << result.out;

        // Every chunk byte for byte, but the bext: its loudness fields and
        // one more line of history.
        const auto take = takeFor (rf64);
        const auto written = metadata::readMetadata (folder / "out.wav");
        ASSERT_EQ (written.chunks.size(), take.size());
        for (size_t i = 1; i < take.size(); ++i)
        {
            EXPECT_EQ (written.chunks[i].id, take[i].id);
            EXPECT_EQ (written.chunks[i].afterAudio, take[i].afterAudio) << take[i].id;
            EXPECT_EQ (written.chunks[i].bytes, take[i].bytes) << take[i].id;
        }
        const auto& before = take[0].bytes;
        const auto& after = written.chunks[0].bytes;
        const auto textEnd = std::find_if (before.rbegin(), before.rend(), [] (uint8_t b) { return b != 0; }).base() - before.begin();
        ASSERT_GT (after.size(), before.size());
        const std::string line (after.begin() + textEnd, after.begin() + textEnd + static_cast<std::ptrdiff_t> (after.size() - before.size()));
        EXPECT_TRUE (std::regex_match (line, std::regex ("A=PCM,F=48000,W=24,M=stereo,T=quillmar-render [0-9.]+; Quillmar; Level -6\\.000 dB; "
                                                         "Sense -60\\.00 dB; Amount 100\\.0 %; SideChain 0\\.0 % \\(bypassed\\)\r\n")))
            << line;
        EXPECT_TRUE (std::equal (before.begin(), before.begin() + 412, after.begin()));
        EXPECT_TRUE (std::equal (before.begin() + 422, before.begin() + textEnd, after.begin() + 422));
        EXPECT_TRUE (std::equal (before.begin() + textEnd, before.end(), after.begin() + textEnd + static_cast<std::ptrdiff_t> (line.size())));

        // The audio is the input's, bypassed, and the data's length with it.
        EXPECT_EQ (readSoundFileAs<double> (folder / "out.wav").channels, readSoundFileAs<double> (folder / "take.wav").channels);
        std::vector<std::string> listed { "bext : ", "iXML : 69", "qmTs : 3" };
        listed.resize (rf64 ? 1 : 3);
        listed.insert (listed.end(), { "data : " + std::to_string (kTakeFrames * 6), "Cue ID :  1  Pos :  1200", "Cue ID :  3  Pos :  3600",
                                       "labl : 1 : Verse", "labl : 3 : Chorus!", "ISFT : Recorder 2.0", "qmTz : 5" });
        const std::string chunks = commandOutput ("sndfile-info '" + folder / "out.wav" + "'");
        EXPECT_TRUE (inOrder (chunks, listed)) << chunks;
        const std::string full = commandOutput ("mediainfo --Full '" + folder / "out.wav" + "'");
        EXPECT_TRUE (contains (full, "Delay                                    : 01:00:00.000")) << "the timecode: " << full;

        // Rendered again, the output keeps the same chunks: the writer's own
        // (its JUNK, which keeps room for RF64) are made anew, not carried.
        ASSERT_EQ (runTool ({ "out.wav", "-o", "again.wav", "--bypass" }, folder.path).exitCode, 0);
        const std::string again = commandOutput ("sndfile-info '" + folder / "again.wav" + "'");
        EXPECT_EQ (again.find ("JUNK"), again.rfind ("JUNK")) << again;
        const auto rewritten = metadata::readMetadata (folder / "again.wav").chunks;
        ASSERT_EQ (rewritten.size(), written.chunks.size());
        for (size_t i = 1; i < rewritten.size(); ++i)
            EXPECT_EQ (rewritten[i].bytes, written.chunks[i].bytes) << rewritten[i].id;
    }
}

TEST (RenderedMetadata, TheBextRecordsTheLoudnessOfTheNormalisedFileAsWritten)
{
    TemporaryFolder folder;
    writeTake (folder / "take.wav");
    const auto result = runTool ({ "take.wav", "-o", "out.wav", "--bypass", "--normalize", "-20", "--report", "json" }, folder.path);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto bext = metadata::parseBext (metadata::readMetadata (folder / "out.wav").chunks.at (0).bytes);
    ASSERT_TRUE (bext.has_value());
    EXPECT_EQ (bext->version, 2);
    EXPECT_EQ (bext->timeReference, kTimeReference);
    EXPECT_TRUE (contains (bext->codingHistory, "T=original\r\nA=PCM,F=48000,W=24,M=stereo,T=quillmar-render ")) << bext->codingHistory;
    EXPECT_TRUE (contains (bext->codingHistory, "(bypassed); normalized to -20.0 LUFS; true peak at most -1.0 dBTP\r\n")) << bext->codingHistory;
    const auto field = [&bext] (size_t i) { return bext->loudness[i] / 100.0; };

    // libebur128 on the file as read back, and ffmpeg's meter.
    const auto measured = measureFile (folder / "out.wav");
    EXPECT_NEAR (field (0), measured.integratedLufs, 0.006);
    EXPECT_NEAR (field (2), measured.truePeakDbtp, 0.006);
    EXPECT_NEAR (field (0), ffmpegIntegratedLufs (folder / "out.wav"), 0.06);
    EXPECT_NEAR (field (1), std::stod (ffmpegFigure (folder / "out.wav", "ebur128", " LRA:")), 0.2);
    const auto [momentary, shortTerm] = ffmpegLoudest (folder / "out.wav");
    EXPECT_NEAR (field (3), momentary, 0.06);
    EXPECT_NEAR (field (4), shortTerm, 0.06);
}

TEST (RenderedMetadata, AnAiffComesOutByteForByteWhenBypassed)
{
    TemporaryFolder folder;
    writeBytes (folder / "in.aiff", aiffFile (aiffTakeChunks()));
    const auto result = runTool ({ "in.aiff", "-o", "out.aiff", "--bypass" }, folder.path);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.empty()) << result.err;
    // The same header, the same chunks on the same sides of the same samples.
    EXPECT_EQ (readBytes (folder / "out.aiff"), readBytes (folder / "in.aiff"));
}

TEST (RenderedMetadata, AFlacKeepsItsCommentsAndBlocksButAStalePlaybackGain)
{
    TemporaryFolder folder;
    writeTaggedFlac (folder / "in.flac");
    const auto result = runTool ({ "in.flac", "-o", "out.flac", "--bypass" }, folder.path);
    ASSERT_EQ (result.exitCode, 3) << "written, with a warning: " << result.err;
    EXPECT_EQ (result.err, "quillmar-render: out.flac: dropped Vorbis comments REPLAYGAIN_TRACK_GAIN: it was measured on the input's audio, "
                           "which the rendering changes\n");

    const std::vector<std::string> types { "PICTURE", "CUESHEET", "APPLICATION" };
    EXPECT_EQ (listedBlocks (folder / "out.flac", types), listedBlocks (folder / "in.flac", types));
    auto comments = kAlbumComments;
    comments.pop_back(); // the playback gain
    std::string exported;
    for (const auto& comment : comments)
        exported += comment + "\n";
    EXPECT_EQ (commandOutput ("metaflac --export-tags-to=- '" + folder / "out.flac" + "'"), exported);
    EXPECT_EQ (readSoundFileAs<double> (folder / "out.flac").channels, readSoundFileAs<double> (folder / "in.flac").channels);
    EXPECT_TRUE (contains (commandOutput ("flac -t '" + folder / "out.flac" + "'"), "ok"));
}

TEST (RenderedMetadata, AcrossFormatsTheTagsMapAndEveryOtherKindIsNamed)
{
    TemporaryFolder folder;
    writeTake (folder / "take.wav");
    const auto result = runTool ({ "take.wav", "-o", "out.flac", "--bypass", "--report", "json" }, folder.path);
    ASSERT_EQ (result.exitCode, 3) << "written, with warnings: " << result.err;
    std::vector<std::string> expected;
    for (const auto* kind : { "bext", "iXML", "qmTs", "cue", "LIST adtl", "qmTz" })
        expected.push_back (std::string ("quillmar-render: out.flac: dropped ") + kind + ": FLAC has no place for it");
    expected.push_back ("quillmar-render: out.flac: dropped LIST INFO fields ISFT: no standard mapping to FLAC");
    EXPECT_EQ (linesOf (result.err), expected);
    EXPECT_TRUE (contains (result.out, "\"metadata\": {\"carried\": [], \"tags\": [\"title\", \"artist\", \"comment\"], \"dropped\": [{\"kind\": "
                                       "\"bext\", \"reason\": \"FLAC has no place for it\"}, "))
        << result.out;
    EXPECT_TRUE (contains (result.out, "{\"kind\": \"LIST INFO fields ISFT\", \"reason\": \"no standard mapping to FLAC\"}]}")) << result.out;
    EXPECT_TRUE (contains (result.out, "out.flac: dropped iXML: FLAC has no place for it")) << "among the warnings: " << result.out;
    const std::string tags = ffprobeTags (folder / "out.flac");
    EXPECT_TRUE (inOrder (tags, { "title=\"Tide \u2013 \u00dcberfahrt\"", "artist=\"Quillmar tests\"", "comment=\"take 3\"" })) << tags;
}

TEST (RenderedMetadata, StrippingWritesTheAudioAloneWithoutAWord)
{
    TemporaryFolder folder;
    writeTake (folder / "take.wav");
    const auto result = runTool ({ "take.wav", "-o", "out.wav", "--bypass", "--strip-metadata", "--report", "json" }, folder.path);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.empty()) << result.err;
    EXPECT_TRUE (metadata::readMetadata (folder / "out.wav").chunks.empty());
    EXPECT_TRUE (contains (result.out, "\"metadata\": {\"carried\": [], \"tags\": [], \"dropped\": [{\"kind\": \"bext\", \"reason\": \"--strip-metadata\"}, "))
        << result.out;
    const std::string chunks = commandOutput ("sndfile-info '" + folder / "out.wav" + "'");
    EXPECT_FALSE (contains (chunks, "bext")) << chunks;
    EXPECT_EQ (readSoundFileAs<double> (folder / "out.wav").channels, readSoundFileAs<double> (folder / "take.wav").channels);
}
} // namespace
