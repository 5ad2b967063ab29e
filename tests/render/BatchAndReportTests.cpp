// Batches in parallel give what single runs give; the report carries the
// settings as the parameters snap them, and the loudness and ride measured.

#include "SoundFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using namespace quillmar::testing;

constexpr int kRate = 48000;

TEST (Batch, ParallelJobsGiveWhatEachFileGivesAlone)
{
    TemporaryFolder folder;
    const std::vector<std::string> names { "a.wav", "b.flac", "c.aiff" };
    // Each input has its own container and sample format, and the channel count goes mono, stereo,
    // mono by i % 2 + 1, with the index i as the last argument so the three signals differ.
    const int formats[] { SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SF_FORMAT_AIFF | SF_FORMAT_PCM_16 };
    for (size_t i = 0; i < names.size(); ++i)
        writeSoundFile (folder / names[i], programme (static_cast<int> (i % 2) + 1, 3 * kRate, kRate, static_cast<unsigned> (i)), kRate,
                        formats[i]);
    // The tool runs in folder.path, so "-O batch" names this subfolder, and it is created before
    // the run.
    std::filesystem::create_directory (folder / "batch");

    // The batch names its inputs with "-O" and no "-o", and its settings match the single runs
    // below, so the outputs can be compared.
    auto args = names;
    args.insert (args.end(), { "-O", "batch", "--jobs", "2", "--level", "-9", "--amount", "70" });
    // The levelled programme's onsets clip the integer outputs: written, with warnings.
    const auto batch = runTool (args, folder.path);
    // Exit status 3 means every output was written but with warnings, as the help test below
    // spells out.
    ASSERT_EQ (batch.exitCode, 3) << batch.err;
    // A carriage return would mean a progress line redrawn in place, and the tool's output here is
    // a pipe, not a terminal.
    EXPECT_FALSE (contains (batch.err, "\r")) << "no progress bar off a terminal: " << batch.err;

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        // A single run may end with 0, or with 3 for the clipping warnings, but never with 1, the
        // file-problem status.
        EXPECT_NE (runTool ({ name, "-o", "alone-" + name, "--level", "-9", "--amount", "70" }, folder.path).exitCode, 1);
        // Decoded samples must match exactly, so running two jobs at once changes nothing in any
        // output.
        EXPECT_EQ (readSoundFile (folder / ("batch/" + name)).channels, readSoundFile (folder / ("alone-" + name)).channels);
    }
}

TEST (Report, JsonCarriesSnappedSettingsLoudnessAndRide)
{
    TemporaryFolder folder;
    // Eight seconds at 48000 Hz is the 384000 frames the report must show.
    writeSoundFile (folder / "in.wav", programme (2, 8 * kRate, kRate), kRate);
    // The settings fall between the parameters' steps, so the report shows the snapped values:
    // -6.5 becomes -6.504, -45.25 becomes -45.240, 33.33 becomes 33.3 and 0.04 becomes 0.0.
    const auto result = runTool ({ "in.wav", "-o", "out.wav", "--level", "-6.5", "--sense", "-45.25", "--amount", "33.33",
                                   "--sidechain-amount", "0.04", "--report", "json" },
                                 folder.path);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // -6.5 dB is 0.458333 normalised, which the parameter holds as 0.458.
    for (const char* expected : { "\"level_db\": -6.504", "\"sense_db\": -45.240", "\"amount_percent\": 33.3",
                                  "\"sidechain_percent\": 0.0", "\"enabled\": true", "\"sample_rate\": 48000", "\"channels\": 2",
                                  "\"frames\": 384000", "\"plot\": null", "\"input_format\": \"WAV 32-bit float\"",
                                  "\"output_format\": \"WAV 32-bit float\"", "\"integrated_lufs\": -", "\"loudness_range_lu\": ", "\"true_peak_dbtp\": -",
                                  "\"min_gain_db\": ", "\"max_gain_db\": ", "\"mean_gain_db\": " })
        EXPECT_NE (result.out.find (expected), std::string::npos) << expected << " in\n" << result.out;
}

TEST (Report, WithoutSettingsThePluginDefaultsApply)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "in.wav", programme (1, kRate, kRate), kRate);
    // With no level, sense, amount or sidechain flag, the settings object carries the defaults: -6
    // dB, -60 dB, 100 % and 0 %.
    const auto result = runTool ({ "in.wav", "-o", "out.wav", "--report", "json" }, folder.path);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.out.find ("\"settings\": {\"level_db\": -6.000, \"sense_db\": -60.000, \"amount_percent\": 100.0, "
                                "\"sidechain_percent\": 0.0, \"enabled\": true}"),
               std::string::npos)
        << result.out;

    // With --bypass the report shows enabled false and a flat ride, with minimum, maximum and mean
    // gain all 0.00 dB.
    const auto bypassed = runTool ({ "in.wav", "-o", "bypassed.wav", "--bypass", "--report", "json" }, folder.path);
    EXPECT_NE (bypassed.out.find ("\"enabled\": false"), std::string::npos) << bypassed.out;
    EXPECT_NE (bypassed.out.find ("\"min_gain_db\": 0.00, \"max_gain_db\": 0.00, \"mean_gain_db\": 0.00"), std::string::npos)
        << bypassed.out;
}

TEST (Report, TextShowsLouderQuietPassagesAndTheRideWithinTheCap)
{
    TemporaryFolder folder;
    auto quiet = programme (1, 8 * kRate, kRate);
    for (auto& v : quiet[0])
        v *= 0.05f; // -26 dB: the rider has to lift it
    writeSoundFile (folder / "quiet.wav", quiet, kRate);
    const auto result = runTool ({ "quiet.wav", "-o", "out.wav", "--report", "text" }, folder.path);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // These zeros are only starting values; each one is overwritten only when its sscanf field
    // matches.
    double before = 0, after = 0, smallest = 0, largest = 0, mean = 0;
    const auto integrated = result.out.find ("integrated");
    const auto ride = result.out.find ("ride");
    ASSERT_NE (integrated, std::string::npos) << result.out;
    ASSERT_NE (ride, std::string::npos) << result.out;
    // Each scan starts at the keyword it found and must fill every field, so changed wording fails
    // the assert instead of leaving zeros.
    ASSERT_EQ (std::sscanf (result.out.c_str() + integrated, "integrated %lf LUFS %lf LUFS", &before, &after), 2) << result.out;
    ASSERT_EQ (std::sscanf (result.out.c_str() + ride, "ride %lf dB to %lf dB, mean %lf dB", &smallest, &largest, &mean), 3) << result.out;
    // The quiet input sits about 26 dB down, so integrated loudness must rise by more than 10 LU.
    EXPECT_GT (after, before + 10.0);
    // The 0.05 dB above the 20 dB cap allows for rounding in the printed figure.
    EXPECT_LE (largest, 20.05) << "boosts are capped at 20 dB";
    EXPECT_LE (smallest, mean);
    EXPECT_LE (mean, largest);
}

TEST (Plot, OnePngPerOutputAtTheDrawnSize)
{
    TemporaryFolder folder;
    // One take in three formats: the outputs' names differ only in their extensions.
    writeSoundFile (folder / "take.wav", programme (2, 5 * kRate, kRate), kRate);
    writeSoundFile (folder / "take.flac", programme (1, 5 * kRate, kRate, 2), kRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    writeSoundFile (folder / "take.aiff", programme (1, 5 * kRate, kRate, 3), kRate, SF_FORMAT_AIFF | SF_FORMAT_FLOAT);
    std::filesystem::create_directory (folder / "out");

    // With several outputs, --plot plot.png gives one file per output, named "plot-" plus the
    // output's name plus ".png". The bypass keeps the run free of level warnings.
    const auto result = runTool ({ "take.wav", "take.flac", "take.aiff", "-O", "out", "--plot", "plot.png", "--bypass" }, folder.path);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    for (const char* name : { "plot-take.wav.png", "plot-take.flac.png", "plot-take.aiff.png" })
    {
        SCOPED_TRACE (name);
        const auto png = readWholeFile (folder / name);
        // A length above 24 ensures both IHDR fields read below lie inside the file.
        ASSERT_GT (png.size(), 24u);
        EXPECT_EQ (png.substr (0, 8), std::string ("\x89PNG\r\n\x1a\n", 8));
        // PNG stores its integers most significant byte first.
        const auto bigEndian = [&png] (size_t at) {
            return (uint32_t (uint8_t (png[at])) << 24) | (uint32_t (uint8_t (png[at + 1])) << 16) | (uint32_t (uint8_t (png[at + 2])) << 8)
                   | uint32_t (uint8_t (png[at + 3]));
        };
        // Width sits at byte 16, after the 8-byte signature and IHDR's 4-byte length and 4-byte
        // type, and height at byte 20. Every plot is 1200 by 600.
        EXPECT_EQ (bigEndian (16), 1200u);
        EXPECT_EQ (bigEndian (20), 600u);
    }
}
} // namespace

namespace
{
TEST (Usage, HelpStatesTheExitStatusesAndThePlotNames)
{
    TemporaryFolder folder;
    const auto help = runTool ({ "--help" }, folder.path);
    EXPECT_EQ (help.exitCode, 0);
    // As one paragraph, wherever its lines break.
    std::string text = help.out;
    // Each newline and the spaces after it become one space. For "a\n   b", with the newline at
    // position p, the next non-space is at p+4, so 1 + (p+4) - (p+1) = 4 characters are replaced.
    for (size_t at; (at = text.find ("\n")) != std::string::npos;)
        text.replace (at, 1 + text.find_first_not_of (' ', at + 1) - (at + 1), " ");
    // These fragments are quoted from the help text, so they match only after the lines are
    // joined.
    for (const char* part : { "Exit status: 0 every output written; 3 written, with warnings", "metadata the output has no place for); 1 a file problem",
                              "2 a wrong command line; 130 interrupted", "one per output: PNG's name plus -OUTPUTNAME", "--dither", "--strip-metadata" })
        EXPECT_TRUE (contains (text, part)) << part << " in\n" << help.out;
}
} // namespace
