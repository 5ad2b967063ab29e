// --normalize: the output is the processor's output times one constant, up
// to the output format's rounding, and measures the target: within 0.1 LU by
// libebur128 on the written file and within 0.2 LU by an independent meter,
// ffmpeg's ebur128 filter. The true-peak ceiling holds the gain back, silence
// gets none, and a mono file gets the gain its two-channel copy gets.

#include "IndependentMeters.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

namespace
{
using namespace quillmar::testing;

constexpr int kRate = 48000;

// The number after `"name": ` in the report, from `section` on.
double reported (const std::string& report, const std::string& name, const std::string& section = "\"normalize\"")
{
    const auto start = report.find (section);
    const auto at = report.find ("\"" + name + "\": ", start);
    if (start == std::string::npos || at == std::string::npos)
        throw std::runtime_error (name + " missing from the report:\n" + report);
    return std::stod (report.substr (at + name.size() + 4));
}

Channels scaled (Channels signal, float scale)
{
    for (auto& channel : signal)
        for (auto& v : channel)
            v *= scale;
    return signal;
}

std::vector<std::string> joined (std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert (args.end(), more.begin(), more.end());
    return args;
}

struct TargetCase
{
    const char* name;
    int channels, format;
    float scale; // of the programme
    double targetLufs;
    std::vector<std::string> settings;
};

void PrintTo (const TargetCase& c, std::ostream* os) { *os << c.name; }

class NormalizeTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P (NormalizeTarget, IsReachedByOneGainOnTheProcessorsOutput)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    writeSoundFile (folder / "in.wav", scaled (programme (c.channels, 8 * kRate, kRate, 4), c.scale), kRate, c.format);

    ASSERT_EQ (runTool (joined ({ "in.wav", "-o", "plain.wav" }, c.settings), folder.path).exitCode, 0);
    const auto result = runTool (joined ({ "in.wav", "-o", "out.wav", "--normalize", std::to_string (c.targetLufs), "--report", "json" },
                                         c.settings),
                                 folder.path);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.empty()) << result.err;
    EXPECT_TRUE (contains (result.out, "\"true_peak_ceiling_dbtp\": -1.00, ")) << result.out;
    EXPECT_TRUE (contains (result.out, "\"limited_by_true_peak\": false, \"off_target_lu\": 0.00}")) << result.out;
    EXPECT_NEAR (reported (result.out, "target_lufs"), c.targetLufs, 0.005);

    // One constant, fitted by least squares; every sample within the output
    // type's rounding of it: half a step, and for integer samples half a
    // step of the plain output's own rounding times the gain.
    const auto plain = readSoundFileAs<double> (folder / "plain.wav").channels;
    const auto normalised = readSoundFileAs<double> (folder / "out.wav").channels;
    double products = 0.0, squares = 0.0;
    for (size_t ch = 0; ch < plain.size(); ++ch)
        for (size_t i = 0; i < plain[ch].size(); ++i)
        {
            products += plain[ch][i] * normalised[ch][i];
            squares += plain[ch][i] * plain[ch][i];
        }
    const double gain = products / squares;
    EXPECT_NEAR (20.0 * std::log10 (gain), reported (result.out, "gain_db"), 0.005);
    const bool floats = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    double worst = 0.0;
    for (size_t ch = 0; ch < plain.size(); ++ch)
        for (size_t i = 0; i < plain[ch].size(); ++i)
        {
            const double rounding = floats ? std::abs (gain * plain[ch][i]) * 0x1p-24 : (1.0 + gain) * 0x1p-24;
            worst = std::max (worst, std::abs (normalised[ch][i] - gain * plain[ch][i]) / (rounding + 1e-300));
        }
    EXPECT_LE (worst, 1.01) << "off one gain by more than the output's rounding";

    const auto measured = measureFile (folder / "out.wav");
    EXPECT_NEAR (measured.integratedLufs, c.targetLufs, 0.1);
    EXPECT_NEAR (reported (result.out, "integrated_lufs", "\"after\""), measured.integratedLufs, 0.005) << "the report measures what is written";
    EXPECT_NEAR (ffmpegIntegratedLufs (folder / "out.wav"), c.targetLufs, 0.2);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, NormalizeTarget,
    ::testing::Values (TargetCase { "LevelledStereoFloat", 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.3f, -20.0, { "--level", "-12", "--amount", "40" } },
                       TargetCase { "LevelledMono24Bit", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0.3f, -23.0, { "--amount", "60" } },
                       // 50 dB down, with passages under the -70 LUFS gate that the
                       // gain lifts over it: the first guess misses and is corrected.
                       TargetCase { "QuietAcrossTheGate", 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.003f, -23.0, { "--bypass" } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Normalize, TheTruePeakCeilingHoldsTheGainBack)
{
    TemporaryFolder folder;
    // Levelled at the defaults, the programme comes out near -10 LUFS with
    // peaks well over 0 dBTP: -9 LUFS is out of reach under any ceiling.
    writeSoundFile (folder / "in.wav", programme (2, 8 * kRate, kRate, 6), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto json = runTool ({ "in.wav", "-o", "json.wav", "--normalize", "-9", "--report", "json" }, folder.path);
    ASSERT_EQ (json.exitCode, 3) << "written, with a warning: " << json.err;
    EXPECT_TRUE (contains (json.err, "json.wav: ")) << json.err;
    EXPECT_TRUE (contains (json.err, " LU short of the -9.00 LUFS target, held back by the -1.00 dBTP true-peak ceiling\n")) << json.err;
    EXPECT_TRUE (contains (json.out, "\"limited_by_true_peak\": true, \"off_target_lu\": -")) << json.out;
    const auto measured = measureFile (folder / "json.wav");
    EXPECT_LE (measured.truePeakDbtp, -1.0);
    EXPECT_GT (measured.truePeakDbtp, -1.35) << "the gain goes as far as the ceiling, less its 0.2 dB margin, lets it";
    EXPECT_LT (measured.integratedLufs, -9.1);

    const auto text = runTool ({ "in.wav", "-o", "text.wav", "--normalize", "-9", "--true-peak", "-2.5", "--report", "text" }, folder.path);
    ASSERT_EQ (text.exitCode, 3) << text.err;
    EXPECT_TRUE (contains (text.out, "held back by the -2.5 dBTP true-peak ceiling: ")) << text.out;
    EXPECT_TRUE (contains (text.out, " LU short of the target")) << text.out;
    EXPECT_LE (measureFile (folder / "text.wav").truePeakDbtp, -2.5);
}

TEST (Normalize, SilenceGetsNoGainAndTheReportSaysSo)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "silence.wav", Channels (2, std::vector<float> (2 * kRate)), kRate);
    const auto json = runTool ({ "silence.wav", "-o", "json.wav", "--normalize", "-16", "--report", "json" }, folder.path);
    ASSERT_EQ (json.exitCode, 0) << json.err;
    EXPECT_TRUE (contains (json.out, "\"normalize\": {\"target_lufs\": -16.00, \"true_peak_ceiling_dbtp\": -1.00, \"gain_db\": 0.00, "
                                     "\"limited_by_true_peak\": false, \"off_target_lu\": null}"))
        << json.out;
    EXPECT_TRUE (contains (json.out, "\"after\": {\"integrated_lufs\": null")) << json.out;
    EXPECT_EQ (readSoundFile (folder / "json.wav").channels, readSoundFile (folder / "silence.wav").channels);

    const auto text = runTool ({ "silence.wav", "-o", "text.wav", "--normalize", "-16", "--report", "text" }, folder.path);
    ASSERT_EQ (text.exitCode, 0) << text.err;
    EXPECT_TRUE (contains (text.out, "normalize   no gain: ")) << text.out;
}

TEST (Normalize, MonoGetsTheGainOfItsTwoChannelCopy)
{
    TemporaryFolder folder;
    const auto mono = scaled (programme (1, 8 * kRate, kRate, 7), 0.5f);
    writeSoundFile (folder / "mono.wav", mono, kRate);
    writeSoundFile (folder / "stereo.wav", Channels { mono[0], mono[0] }, kRate);
    for (const char* name : { "mono.wav", "stereo.wav" })
        ASSERT_EQ (runTool ({ name, "-o", std::string ("out-") + name, "--normalize", "-20", "--bypass" }, folder.path).exitCode, 0);

    const auto monoOut = readSoundFile (folder / "out-mono.wav").channels;
    const auto stereoOut = readSoundFile (folder / "out-stereo.wav").channels;
    EXPECT_EQ (monoOut[0], stereoOut[0]);
    EXPECT_NEAR (measureFile (folder / "out-mono.wav").integratedLufs, -20.0, 0.1);
    EXPECT_NEAR (ffmpegIntegratedLufs (folder / "out-mono.wav"), -20.0, 0.2);
}
} // namespace

namespace
{
// Speech-like: voiced syllables (a 110 to 190 Hz voice through three
// formants) with sharp onsets and pauses, each channel a little different.
Channels speechLike (int numChannels, int frames, int rate)
{
    Channels out (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (frames)));
    const int syllable = rate / 6;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const int s = i / syllable;
            if ((s * 7 + ch) % 5 == 4)
                continue; // a pause
            const double t = static_cast<double> (i) / rate, into = static_cast<double> (i % syllable) / syllable;
            const double f0 = 110.0 + 80.0 * ((s * 3) % 7) / 6.0;
            double voice = 0.0;
            for (int h = 1; h * f0 < 4000.0; ++h)
            {
                const double f = h * f0;
                const double formants = 1.0 / (1.0 + std::pow ((f - 600.0) / 150.0, 2)) + 0.6 / (1.0 + std::pow ((f - 1700.0) / 250.0, 2))
                                        + 0.4 / (1.0 + std::pow ((f - 2600.0) / 300.0, 2));
                voice += formants * std::sin (2.0 * M_PI * f * t + h);
            }
            out[static_cast<size_t> (ch)][static_cast<size_t> (i)] = static_cast<float> (0.2 * voice * std::exp (-3.0 * into));
        }
    return out;
}

// Uniform white noise, up to the Nyquist frequency: the hardest for a 4x
// meter, which reads it a decibel low.
Channels whiteNoise (int numChannels, int frames, float level)
{
    Channels out (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (frames)));
    uint32_t state = 12345;
    for (auto& channel : out)
        for (auto& v : channel)
        {
            state = state * 1664525u + 1013904223u;
            v = level * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        }
    return out;
}

// Decaying noise bursts with abrupt onsets, as drums have.
Channels drums (int numChannels, int frames, int rate)
{
    auto out = whiteNoise (numChannels, frames, 0.9f);
    const int beat = rate / 4;
    for (auto& channel : out)
        for (int i = 0; i < frames; ++i)
            channel[static_cast<size_t> (i)] *= static_cast<float> ((i / beat) % 2 == 0 ? std::exp (-static_cast<double> (i % beat) / (rate / 40.0)) : 0.0);
    return out;
}

struct CeilingCase
{
    const char* name;
    Channels signal;
    int rate, format;
    std::vector<std::string> args; // the target, ceiling and settings
    double ceilingDbtp;
    bool reachesTheCeiling; // the gain goes up to it, less the margin: the output's rounding takes nothing that shows
};

void PrintTo (const CeilingCase& c, std::ostream* os) { *os << c.name; }

class TruePeakCeiling : public ::testing::TestWithParam<CeilingCase> {};

// The written file's true peak is at or under the ceiling by every meter:
// libebur128's 4x (as the report), ffmpeg's (libswresample to 192 kHz), and
// a 32x reconstruction; where the ceiling binds, the gain goes as far as the
// margin lets it.
TEST_P (TruePeakCeiling, HoldsOnTheWrittenFileByEveryMeter)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    writeSoundFile (folder / "in.wav", c.signal, c.rate, c.format);
    const auto result = runTool (joined ({ "in.wav", "-o", "out.wav", "--report", "json" }, c.args), folder.path);
    ASSERT_TRUE (result.exitCode == 0 || result.exitCode == 3) << result.err;
    ASSERT_TRUE (contains (result.out, "\"limited_by_true_peak\": true")) << "the ceiling binds in every case:\n" << result.out;

    const double tolerance = 0.005; // ffmpeg gives the linear peak to three decimals
    EXPECT_LE (reported (result.out, "true_peak_dbtp", "\"after\""), c.ceilingDbtp);
    EXPECT_LE (measureFile (folder / "out.wav").truePeakDbtp, c.ceilingDbtp);
    EXPECT_LE (ffmpegTruePeakDbtp (folder / "out.wav"), c.ceilingDbtp + tolerance);
    const double reconstructed = reconstructedPeakDb (folder / "out.wav");
    EXPECT_LE (reconstructed, c.ceilingDbtp);
    if (c.reachesTheCeiling)
    {
        EXPECT_GT (reconstructed, c.ceilingDbtp - 0.35) << "the gain stops 0.2 dB short of the ceiling, and no further";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, TruePeakCeiling,
    ::testing::Values (CeilingCase { "WhiteNoiseToMinus3Lufs", whiteNoise (2, 3 * kRate, 0.3f), kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT, { "--normalize", "-3" }, -1.0, true },
                       CeilingCase { "SpeechToMinus14Lufs", speechLike (1, 4 * kRate, kRate), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                                     { "--normalize", "-14", "--bypass" }, -1.0, true },
                       CeilingCase { "Drums16BitAt44k", drums (2, 3 * 44100, 44100), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                     { "--normalize", "-6", "--bypass" }, -1.0, true },
                       CeilingCase { "DitheredUnderMinus3Dbtp", speechLike (2, 3 * kRate, kRate), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                                     { "--normalize", "-8", "--true-peak", "-3", "--dither", "--bypass" }, -3.0, true },
                       CeilingCase { "EightBitUnderMinus20Dbtp", speechLike (1, 3 * kRate, kRate), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
                                     { "--normalize", "-20", "--true-peak", "-20", "--bypass" }, -20.0, false },
                       CeilingCase { "SixteenBitUnderMinus50Dbtp", drums (1, 3 * kRate, kRate), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                     { "--normalize", "-50", "--true-peak", "-50", "--bypass" }, -50.0, false }),
    [] (const auto& info) { return std::string (info.param.name); });

// The report's "after" figures and the correction loop are those of the
// samples as written: an 8-bit output rounds a quiet sine into a staircase
// of levels, so that some targets lie between what any gain can write; the
// report then says how far the closest comes, and warns.
TEST (Normalize, FiguresAreThoseOfTheSamplesAsWritten)
{
    TemporaryFolder folder;
    Channels sine (1, std::vector<float> (static_cast<size_t> (4 * kRate)));
    for (size_t i = 0; i < sine[0].size(); ++i)
        sine[0][i] = static_cast<float> (0.02 * std::sin (2.0 * M_PI * 997.0 * static_cast<double> (i) / kRate));
    writeSoundFile (folder / "in.wav", sine, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);

    for (const char* target : { "-45", "-41" })
    {
        SCOPED_TRACE (target);
        const auto result = runTool ({ "in.wav", "-o", "out.wav", "--bypass", "--normalize", target, "--report", "json", "--force" }, folder.path);
        const double written = measureFile (folder / "out.wav").integratedLufs;
        EXPECT_NEAR (reported (result.out, "integrated_lufs", "\"after\""), written, 0.005) << result.out;
        const double off = written - std::stod (target);
        EXPECT_NEAR (reported (result.out, "off_target_lu"), off, 0.005) << result.out;
        if (std::abs (off) > 0.01)
        {
            EXPECT_EQ (result.exitCode, 3);
            EXPECT_TRUE (contains (result.err, "out.wav: ")) << result.err;
            EXPECT_TRUE (contains (result.err, "LUFS target: no gain reaches it within 0.01 LU")) << result.err;
        }
        else
        {
            EXPECT_EQ (result.exitCode, 0) << result.err;
        }
    }
}

// Quiet room tone whose blocks cross the -70 LUFS gate as the gain moves:
// the loudness jumps, and a fixed number of corrections lands beside the
// target. The search keeps on until the written file measures it.
TEST (Normalize, TheSearchLandsOnTheTargetWhereTheGateMakesTheLoudnessJump)
{
    TemporaryFolder folder;
    Channels room (1, std::vector<float> (static_cast<size_t> (30 * kRate)));
    uint32_t state = 7;
    for (size_t i = 0; i < room[0].size(); ++i)
    {
        // Noise whose level steps through -78 to -58 dBFS every 0.4 s.
        state = state * 1664525u + 1013904223u;
        const double level = -78.0 + static_cast<double> ((i / (2 * kRate / 5)) * 7 % 21);
        room[0][i] = static_cast<float> (std::pow (10.0, level / 20.0) * 1.7 * (static_cast<double> (state >> 8) / 8388608.0 - 1.0));
    }
    writeSoundFile (folder / "room.wav", room, kRate);

    for (const char* target : { "-69.5", "-66.5" })
    {
        SCOPED_TRACE (target);
        const auto result = runTool ({ "room.wav", "-o", "out.wav", "--bypass", "--normalize", target, "--force" }, folder.path);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_NEAR (measureFile (folder / "out.wav").integratedLufs, std::stod (target), 0.01);
    }
}
} // namespace
