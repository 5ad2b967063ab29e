// The delivery formats: MP3, Ogg Vorbis and Opus. Normalised, each holds the
// loudness target and the true-peak ceiling on the file as it decodes, by
// ffmpeg's meter; each decodes (in ffmpeg and in quillmar-render) to exactly
// the frames it was rendered from; --bitrate and --quality choose the
// encoding; the tags carry; and the same render gives the same bytes.

#include "IndependentMeters.h"
#include "MetadataFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace
{
using namespace quillmar::testing;

constexpr int kRate = 48000;
constexpr int kFrames = 10 * kRate;

// The frames ffmpeg decodes from the file.
int64_t ffmpegFrames (const std::string& path, int channels)
{
    return std::stoll (commandOutput ("ffmpeg -v error -i '" + path + "' -f s16le - | wc -c")) / (2 * channels);
}

// The number after `"name": ` in the report, from `section` on.
double reported (const std::string& report, const std::string& name, const std::string& section)
{
    const auto at = report.find ("\"" + name + "\": ", report.find (section));
    if (at == std::string::npos)
        throw std::runtime_error (name + " missing from the report:\n" + report);
    return std::stod (report.substr (at + name.size() + 4));
}

// Forty tones from 200 Hz to 5 kHz in Schroeder's phases, whose sum keeps
// close to its peak all the time, faded in and out: every encoder's error
// adds to that peak, so the encoded file's true peak lies well above the
// rendering's.
Channels lowCrestTones (int frames)
{
    constexpr int kTones = 40;
    Channels out (2, std::vector<float> (static_cast<size_t> (frames)));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            double sum = 0.0;
            for (int k = 0; k < kTones; ++k)
                sum += std::sin (2.0 * M_PI * (200.0 + 4800.0 * k / (kTones - 1)) * i / kRate + M_PI * k * k / kTones + ch);
            const double fade = std::min ({ 1.0, i / (0.1 * kRate), (frames - i) / (0.1 * kRate) });
            out[static_cast<size_t> (ch)][static_cast<size_t> (i)] = static_cast<float> (0.25 * fade * sum / std::sqrt (kTones / 2.0));
        }
    return out;
}

struct DeliveryCase
{
    const char* name;
    const char* output;
    bool heldBack; // by the true-peak ceiling
};

void PrintTo (const DeliveryCase& c, std::ostream* os) { *os << c.name; }

class Delivery : public ::testing::TestWithParam<DeliveryCase> {};

// Gently levelled, the programme reaches -20 LUFS. The tones at 0 LUFS are
// held back by the ceiling, and each encoder takes their true peak higher
// than a WAV's at the same gain: the encoded file gets less gain.
TEST_P (Delivery, HoldsTheTargetAndTheCeilingAsItDecodes)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    auto signal = c.heldBack ? lowCrestTones (kFrames) : programme (2, kFrames, kRate, 4);
    for (auto& channel : signal)
        for (auto& v : channel)
            v *= c.heldBack ? 1.0f : 0.3f;
    writeSoundFile (folder / "take.wav", signal, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::vector<std::string> settings = c.heldBack ? std::vector<std::string> { "--normalize", "0", "--bypass" }
                                                         : std::vector<std::string> { "--normalize", "-20", "--level", "-12", "--amount", "40" };
    const auto render = [&folder, &settings] (const std::string& output) {
        std::vector<std::string> args { "take.wav", "-o", output, "--report", "json" };
        args.insert (args.end(), settings.begin(), settings.end());
        return runTool (args, folder.path);
    };
    const auto result = render (c.output);
    ASSERT_EQ (result.exitCode, c.heldBack ? 3 : 0) << result.err;
    EXPECT_EQ (contains (result.err, " held back by the -1.00 dBTP true-peak ceiling"), c.heldBack) << result.err;

    const std::string path = folder / c.output;
    const double after = reported (result.out, "integrated_lufs", "\"after\"");
    if (! c.heldBack)
    {
        EXPECT_NEAR (after, -20.0, 0.01);
    }
    else
    {
        const auto wav = render ("out.wav");
        EXPECT_LT (reported (result.out, "gain_db", "\"normalize\""), reported (wav.out, "gain_db", "\"normalize\"") - 0.1) << wav.out;
    }
    EXPECT_NEAR (ffmpegIntegratedLufs (path), after, 0.2);
    EXPECT_LE (ffmpegTruePeakDbtp (path), -1.0);
    EXPECT_LE (reported (result.out, "true_peak_dbtp", "\"after\""), -1.0);

    // Gapless: the encoder's delay and padding are trimmed by the decoders.
    EXPECT_EQ (ffmpegFrames (path, 2), kFrames);
    const auto decoded = runTool ({ c.output, "-o", "back.wav", "--bypass", "--strip-metadata", "--report", "json" }, folder.path);
    ASSERT_EQ (decoded.exitCode, 0) << decoded.err;
    EXPECT_TRUE (contains (decoded.out, "\"frames\": " + std::to_string (kFrames) + ", ")) << decoded.out;
}

INSTANTIATE_TEST_SUITE_P (Formats, Delivery,
                          ::testing::Values (DeliveryCase { "Mp3", "out.mp3", false }, DeliveryCase { "Mp3HeldBack", "out.mp3", true },
                                             DeliveryCase { "OggVorbis", "out.ogg", false }, DeliveryCase { "OggVorbisHeldBack", "out.ogg", true },
                                             DeliveryCase { "Opus", "out.opus", false }, DeliveryCase { "OpusHeldBack", "out.opus", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// What ffprobe says of the first audio stream.
std::string probed (const std::string& path, const std::string& entries)
{
    return commandOutput ("ffprobe -v error -select_streams a:0 -show_entries " + entries + " -of default=noprint_wrappers=1 '" + path + "'");
}

// The sizes of the stream's packets.
std::set<std::string> packetSizes (const std::string& path)
{
    std::istringstream lines (probed (path, "packet=size"));
    std::set<std::string> sizes;
    for (std::string line; std::getline (lines, line);)
        sizes.insert (line);
    return sizes;
}

TEST (DeliveryEncoding, BitratesAreConstantAndQualitiesVariable)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "take.wav", programme (2, 4 * kRate, kRate, 3), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto render = [&folder] (const std::string& output, std::vector<std::string> encoding) {
        std::vector<std::string> args { "take.wav", "-o", output, "--bypass" };
        args.insert (args.end(), encoding.begin(), encoding.end());
        const auto result = runTool (args, folder.path);
        EXPECT_EQ (result.exitCode, 0) << output << ": " << result.err;
        return readBytes (folder / output);
    };
    const auto holds = [] (const Bytes& file, const std::string& text) { return std::search (file.begin(), file.end(), text.begin(), text.end()) != file.end(); };

    // MP3: LAME's Info tag marks a constant bitrate, Xing a variable one.
    EXPECT_TRUE (holds (render ("default.mp3", {}), "Info"));
    EXPECT_TRUE (contains (probed (folder / "default.mp3", "stream=bit_rate"), "bit_rate=128000"));
    EXPECT_TRUE (holds (render ("96.mp3", { "--bitrate", "96" }), "Info"));
    EXPECT_TRUE (contains (probed (folder / "96.mp3", "stream=bit_rate"), "bit_rate=96000"));
    EXPECT_TRUE (holds (render ("q8.mp3", { "--quality", "8" }), "Xing"));

    // Ogg Vorbis: a managed bitrate states it as its nominal one.
    render ("128.ogg", { "--bitrate", "128" });
    EXPECT_TRUE (contains (probed (folder / "128.ogg", "stream=bit_rate"), "bit_rate=128000"));
    render ("q5.ogg", {});
    EXPECT_FALSE (contains (probed (folder / "q5.ogg", "stream=bit_rate"), "bit_rate=128000"));

    // Opus: a constant bitrate gives 20 ms packets of one size (64 kbps: 160 bytes).
    render ("64.opus", { "--bitrate", "64" });
    EXPECT_EQ (packetSizes (folder / "64.opus"), (std::set<std::string> { "size=160" }));
    render ("q5.opus", {});
    EXPECT_GT (packetSizes (folder / "q5.opus").size(), 10u);
}

TEST (DeliveryEncoding, TheSameRenderGivesTheSameBytes)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "take.wav", programme (1, 4 * kRate, kRate, 2), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const char* output : { "out.mp3", "out.ogg", "out.opus" })
    {
        SCOPED_TRACE (output);
        ASSERT_EQ (runTool ({ "take.wav", "-o", output }, folder.path).exitCode, 0);
        const auto first = readBytes (folder / output);
        ASSERT_EQ (runTool ({ "take.wav", "-o", output, "--force" }, folder.path).exitCode, 0);
        EXPECT_EQ (readBytes (folder / output), first);
    }
}

TEST (DeliveryEncoding, TheMappedTagsCarryIntoEachFormat)
{
    TemporaryFolder folder;
    writeTaggedFlac (folder / "album.flac");
    for (const char* output : { "out.mp3", "out.ogg", "out.opus" })
    {
        SCOPED_TRACE (output);
        const auto result = runTool ({ "album.flac", "-o", output, "--bypass" }, folder.path);
        ASSERT_EQ (result.exitCode, 3) << "written, with the blocks it has no place for named: " << result.err;
        EXPECT_TRUE (contains (result.err, std::string (output) + ": dropped PICTURE: ")) << result.err;
        const std::string tags = ffprobeTags (folder / output);
        for (const auto* tag : { "title=\"Tide \u2013 \u00dcberfahrt\"", "artist=\"Quillmar tests; Second voice\"", "album=\"Harbour\"",
                                 "date=\"2024-05-06\"", "genre=\"Ambient\"", "copyright=\"2024 Quillmar\"", "track=\"3\"" })
            EXPECT_TRUE (contains (tags, std::string (tag) + "\n")) << tag << "\n" << tags;
    }
}
} // namespace
