// A WAV take keeps every chunk, byte for byte and in order, before and after
// its audio; only the bext gains its CodingHistory line and, at version 2,
// the written file's loudness. Independent readers see the same.

#include "MetadataFiles.h"
#include "render/metadata/Bext.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <regex>

namespace
{
using namespace quillmar::testing;
using metadata::Chunk;

// Five figures in the order of the bext loudness fields: integrated loudness, loudness range,
// maximum true peak, maximum momentary loudness and maximum short-term loudness. For example,
// -16.0 is written as -1600.
const metadata::LoudnessFigures kFigures { -16.0, 5.5, -1.2, -10.0, -12.5 };

// The processing text is separated by commas here. In the coding history line each ", " becomes ";
// ", as kOurLine shows.
metadata::Output wavOutput (int format = SF_FORMAT_WAV | SF_FORMAT_PCM_24)
{
    metadata::Output output;
    output.format = format;
    output.sampleRate = kFixtureRate;
    output.channels = 2;
    output.processing = "Quillmar, Level -6.000 dB";
    output.figures = kFigures;
    return output;
}

// The bext as the rules want it: the loudness fields of a version-2 chunk
// replaced, the line inserted after the text, every other byte kept.
Bytes expectedBext (const Bytes& original, const std::string& line, const std::string& before = "")
{
    Bytes bext (original);
    // Byte 346 is the low byte of the bext version. It follows description (256), originator (32),
    // originator reference (32), date (10), time (8) and time reference (8).
    if (bext[346] >= 2)
    {
        Bytes fields;
        // Each figure in hundredths as a 16-bit field, the same five values as kFigures.
        for (const int16_t value : { -1600, 550, -120, -1000, -1250 })
            append (fields, static_cast<uint16_t> (value), 2);
        // The ten loudness bytes start at 412, after the version (2) and the UMID (64).
        std::copy (fields.begin(), fields.end(), bext.begin() + 412);
    }
    // The end of the text: trailing zero padding is stepped back over, but never into the 602-byte
    // fixed part. For a history ending "…T=original\r\n" with 200 zeros, textEnd lands just after
    // the "\n".
    size_t textEnd = bext.size();
    while (textEnd > 602 && bext[textEnd - 1] == 0)
        --textEnd;
    const std::string insertion = before + line;
    // The line goes between the text and its padding, so the chunk grows by the insertion's length
    // and the zeros stay after it.
    bext.insert (bext.begin() + static_cast<std::ptrdiff_t> (textEnd), insertion.begin(), insertion.end());
    return bext;
}

// The line the writer adds: the output's format, the tool with a three-part version, and the
// processing text split at its commas.
const std::regex kOurLine ("A=PCM,F=48000,W=24,M=stereo,T=quillmar-render [0-9]+\\.[0-9]+\\.[0-9]+; Quillmar; Level -6\\.000 dB\r\n");

// Compares id, side of the audio and bytes, chunk by chunk in order. If the counts differ, the
// ASSERT returns from this helper only.
void expectSameChunks (const std::vector<Chunk>& actual, const std::vector<Chunk>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        SCOPED_TRACE ("chunk " + std::to_string (i) + " " + expected[i].id);
        EXPECT_EQ (actual[i].id, expected[i].id);
        EXPECT_EQ (actual[i].afterAudio, expected[i].afterAudio);
        EXPECT_EQ (actual[i].bytes, expected[i].bytes);
    }
}

TEST (MetadataWav, EveryChunkCarriesInOrderAndOnlyTheBextChanges)
{
    for (const bool rf64 : { false, true })
    {
        SCOPED_TRACE (rf64 ? "RF64" : "WAV");
        TemporaryFolder folder;
        const auto take = takeChunks();
        writeBytes (folder / "take.wav", wavFile (take, rf64));

        const auto input = metadata::readMetadata (folder / "take.wav");
        EXPECT_EQ (input.container, rf64 ? metadata::Container::rf64 : metadata::Container::wav);
        expectSameChunks (input.chunks, take);
        EXPECT_TRUE (input.notCarried.empty());
        EXPECT_TRUE (metadata::wantsLoudnessFigures (input, wavOutput()));

        const auto carried = metadata::carry (input, wavOutput());
        EXPECT_EQ (carried.summary.carried, (std::vector<std::string> { "bext", "iXML", "qmTs", "cue", "LIST adtl", "LIST INFO", "qmTz" }));
        EXPECT_TRUE (carried.summary.dropped.empty());
        EXPECT_TRUE (metadata::warningLines (carried.summary).empty());

        writeBytes (folder / "out.wav", wavFile (carried.chunks));
        const auto written = metadata::readMetadata (folder / "out.wav");
        auto expected = take;
        // The coding history starts at byte 602. The version in our line varies, so the actual
        // line is found with kOurLine and the expected bext is built from it.
        const std::string history (reinterpret_cast<const char*> (written.chunks[0].bytes.data()) + 602, written.chunks[0].bytes.size() - 602);
        std::smatch line;
        ASSERT_TRUE (std::regex_search (history, line, kOurLine)) << history;
        expected[0].bytes = expectedBext (take[0].bytes, line.str());
        expectSameChunks (written.chunks, expected);

        // Independent readers: the timecode, the loudness and the history,
        // and every chunk in its place.
        const std::string broadcast = commandOutput ("sndfile-info --broadcast '" + folder / "out.wav" + "'");
        EXPECT_TRUE (inOrder (broadcast, { "Time ref                 : 0x00a4cb800 (3600.000000 seconds)", "BWF version              : 2",
                                           "Loudness value           : -16.00 LUFS", "Loudness range           :   5.50 LU",
                                           "Max. true peak level     :  -1.20 dBTP", "Max. momentary loudness  : -10.00 LUFS",
                                           "Max. short term loudness : -12.50 LUFS", "T=original\r\n" + line.str() }))
            << broadcast;
        const std::string full = commandOutput ("mediainfo --Full '" + folder / "out.wav" + "'");
        EXPECT_TRUE (inOrder (full, { "Delay                                    : 01:00:00.000", "Delay, origin                            : Container (bext)",
                                      "LoudnessValue                            : -16.00", "MaxShortTermLoudness                     : -12.50" }))
            << full;
        const std::string tags = ffprobeTags (folder / "out.wav");
        EXPECT_TRUE (inOrder (tags, { "originator_reference=\"QMT0001\"", "time_reference=\"172800000\"", "title=\"Tide \u2013 \u00dcberfahrt\"" }))
            << tags;
        const std::string chunks = commandOutput ("sndfile-info '" + folder / "out.wav" + "'");
        // 28,800 data bytes at 6 bytes per 24-bit stereo frame are 4,800 frames. Chunks listed
        // before data come before the audio, and those listed after it follow the audio.
        EXPECT_TRUE (inOrder (chunks, { "bext : 786", "iXML : 69", "qmTs : 3", "data : 28800", "Cue ID :  1  Pos :  1200", "Cue ID :  3  Pos :  3600",
                                        "labl : 1 : Verse", "labl : 3 : Chorus!", "INAM : Tide \u2013 \u00dcberfahrt", "ISFT : Recorder 2.0", "qmTz : 5" }))
            << chunks;
    }
}

// One bext fixture: its version, its coding history, and the count of zero bytes padding that
// history.
struct BextCase
{
    const char* what;
    int version;
    std::string history;
    size_t zeros;
    std::string insertedBefore; // the line end the history lacked
};

TEST (MetadataBext, TheLineGoesAfterTheTextAndEveryOtherByteStays)
{
    // Version 1 keeps its loudness bytes, because expectedBext only writes them from version 2
    // onward. The last history lacks "\r\n", so that end is inserted before our line.
    const BextCase cases[] = {
        { "version 2, history padded with zeros", 2, "A=PCM,F=48000,W=24,M=stereo,T=original\r\n", 200, "" },
        { "version 1: loudness bytes are reserved and stay", 1, "A=PCM,F=48000,W=24,M=stereo\r\n", 0, "" },
        { "version 0 without any history", 0, "", 0, "" },
        { "a last line without its end", 2, "A=ANALOGUE,M=stereo,T=Studer A820", 3, "\r\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporaryFolder folder;
        const Bytes bext = bextChunk (c.version, c.history, c.zeros);
        writeBytes (folder / "in.wav", wavFile ({ { "bext", bext, false } }));
        const auto carried = metadata::carry (metadata::readMetadata (folder / "in.wav"), wavOutput());
        ASSERT_EQ (carried.chunks.size(), 1u);
        const Bytes& updated = carried.chunks[0].bytes;
        std::string text (updated.begin() + 602, updated.end());
        std::smatch line;
        ASSERT_TRUE (std::regex_search (text, line, kOurLine)) << text;
        EXPECT_EQ (updated, expectedBext (bext, line.str(), c.insertedBefore));
        // The version is carried as it was; no chunk is raised to version 2.
        EXPECT_EQ (updated[346], c.version);

        const auto parsed = metadata::parseBext (updated);
        ASSERT_TRUE (parsed.has_value());
        EXPECT_EQ (parsed->timeReference, kTimeReference);
        EXPECT_EQ (parsed->description, "Scene 12, take 3");
        // The parsed history leaves out the zero padding: the old text, any added line end, then
        // our line.
        EXPECT_EQ (parsed->codingHistory, c.history + c.insertedBefore + line.str());
    }
}

TEST (MetadataBext, LoudnessIsWrittenInHundredthsWithinItsRangeOrMarkedNotSet)
{
    struct FigureCase
    {
        std::optional<double> value;
        int16_t field;
    };
    // Values are rounded to hundredths: -23.004 and -22.996 both give -2300, and 0.005 gives 1.
    // Values are clamped to ±9999, so -150 gives -9999. An absent, infinite or NaN figure gives
    // 0x7fff, which marks the field as not set.
    const FigureCase cases[] = {
        { -23.004, -2300 }, { -22.996, -2300 }, { 0.005, 1 }, { -150.0, -9999 }, { 120.0, 9999 },
        { std::nullopt, 0x7fff }, { -INFINITY, 0x7fff }, { NAN, 0x7fff },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value ? std::to_string (*c.value) : "absent");
        TemporaryFolder folder;
        writeBytes (folder / "in.wav", wavFile ({ { "bext", bextChunk (2, ""), false } }));
        auto output = wavOutput();
        // The same value goes into all five figures, so every field is checked against one
        // expected number.
        output.figures = { c.value, c.value, c.value, c.value, c.value };
        const auto carried = metadata::carry (metadata::readMetadata (folder / "in.wav"), output);
        const auto parsed = metadata::parseBext (carried.chunks.at (0).bytes);
        ASSERT_TRUE (parsed.has_value());
        for (const int16_t field : parsed->loudness)
            EXPECT_EQ (field, c.field);
    }
}

TEST (MetadataBext, TheTextFieldHoldsNoCommaAndOnlyAscii)
{
    // A 32-bit float mono output at 96 kHz gives "A=PCM,F=96000,W=32,M=mono" in the line.
    auto output = wavOutput (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    output.channels = 1;
    output.sampleRate = 96000;
    output.processing = "Level -6.000 dB, Sense -60.00 dB\r\n\u00b5";
    TemporaryFolder folder;
    writeBytes (folder / "in.wav", wavFile ({ { "bext", bextChunk (1, ""), false } }));
    const auto carried = metadata::carry (metadata::readMetadata (folder / "in.wav"), output);
    const std::string history = metadata::parseBext (carried.chunks.at (0).bytes)->codingHistory;
    EXPECT_TRUE (std::regex_match (history, std::regex ("A=PCM,F=96000,W=32,M=mono,T=quillmar-render [0-9.]+; Level -6\\.000 dB; Sense -60\\.00 dB\\?\\?\\?\\?\r\n")))
        << history;
}

// Figures are wanted only for a version-2 bext going to WAV or RF64 without stripping. A version-1
// bext, no bext at all, --strip, or a FLAC output each want none.
TEST (MetadataWav, AnOlderOrAbsentBextWantsNoLoudness)
{
    TemporaryFolder folder;
    writeBytes (folder / "v1.wav", wavFile ({ { "bext", bextChunk (1, ""), false } }));
    writeBytes (folder / "none.wav", wavFile ({ { "iXML", bytesOf ("<x/>"), false } }));
    writeBytes (folder / "v2.wav", wavFile ({ { "bext", bextChunk (2, ""), false } }));
    EXPECT_FALSE (metadata::wantsLoudnessFigures (metadata::readMetadata (folder / "v1.wav"), wavOutput()));
    EXPECT_FALSE (metadata::wantsLoudnessFigures (metadata::readMetadata (folder / "none.wav"), wavOutput()));
    EXPECT_TRUE (metadata::wantsLoudnessFigures (metadata::readMetadata (folder / "v2.wav"), wavOutput (SF_FORMAT_RF64 | SF_FORMAT_PCM_24)));
    auto stripped = wavOutput();
    stripped.strip = true;
    EXPECT_FALSE (metadata::wantsLoudnessFigures (metadata::readMetadata (folder / "v2.wav"), stripped));
    EXPECT_FALSE (metadata::wantsLoudnessFigures (metadata::readMetadata (folder / "v2.wav"), wavOutput (SF_FORMAT_FLAC | SF_FORMAT_PCM_24)));
}

TEST (MetadataWav, PeakEnvelopesAndChecksumsOfTheOldAudioAreDropped)
{
    TemporaryFolder folder;
    // levl sits before the audio; MD5 and inst sit after it.
    writeBytes (folder / "in.wav", wavFile ({ { "levl", Bytes (40, 1), false }, { "MD5 ", Bytes (16, 2), true }, { "inst", Bytes (7, 3), true } }));
    const auto carried = metadata::carry (metadata::readMetadata (folder / "in.wav"), wavOutput());
    ASSERT_EQ (carried.chunks.size(), 1u);
    EXPECT_EQ (carried.chunks[0].id, "inst");
    // Only levl and MD5 are dropped, inst is kept. The warning names the "MD5 " chunk without its
    // trailing space.
    EXPECT_EQ (metadata::warningLines (carried.summary),
               (std::vector<std::string> { "dropped levl: it was measured on the input's audio, which the rendering changes",
                                           "dropped MD5: it was measured on the input's audio, which the rendering changes" }));
}
} // namespace
