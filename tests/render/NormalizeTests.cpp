// --normalize: the output is the processor's output times one constant, up
// to the output format's rounding, and measures the target: within 0.1 LU by
// libebur128 on the written file and within 0.2 LU by an independent meter,
// ffmpeg's ebur128 filter. The true-peak ceiling holds the gain back, silence
// gets none, and a mono file gets the gain its two-channel copy gets.

#include "SoundFiles.h"
#include "ToolRun.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace
{
using namespace quillmar::testing;

constexpr int kRate = 48000;

struct Measured
{
    double integratedLufs, truePeakDbtp;
};

// libebur128 on the file as written, mono as dual mono.
Measured measureFile (const std::string& path)
{
    const auto file = readSoundFileAs<double> (path);
    const auto numChannels = file.channels.size();
    ebur128_state* state = ebur128_init (static_cast<unsigned> (numChannels), static_cast<unsigned long> (file.info.samplerate),
                                         EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (numChannels == 1)
        ebur128_set_channel (state, 0, EBUR128_DUAL_MONO);
    std::vector<double> interleaved;
    for (size_t i = 0; i < file.channels[0].size(); ++i)
        for (const auto& channel : file.channels)
            interleaved.push_back (channel[i]);
    ebur128_add_frames_double (state, interleaved.data(), file.channels[0].size());
    Measured m {};
    ebur128_loudness_global (state, &m.integratedLufs);
    double peak = 0.0;
    for (unsigned ch = 0; ch < numChannels; ++ch)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, ch, &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    m.truePeakDbtp = 20.0 * std::log10 (peak);
    ebur128_destroy (&state);
    return m;
}

// ffmpeg's integrated loudness of the file (one decimal), mono as dual mono.
double ffmpegIntegratedLufs (const std::string& path)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -nostats -i '" + path
                                + "' -af ebur128=framelog=verbose:dualmono=true -f null - 2>&1";
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (::popen (command.c_str(), "r"), ::pclose);
    std::string output;
    char line[512];
    while (pipe != nullptr && std::fgets (line, sizeof line, pipe.get()) != nullptr)
        output += line;
    const auto at = output.rfind (" I:");
    if (at == std::string::npos)
        throw std::runtime_error ("no loudness from ffmpeg (scripts/setup.sh installs it):\n" + output);
    return std::stod (output.substr (at + 3));
}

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
