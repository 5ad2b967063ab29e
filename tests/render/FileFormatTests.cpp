// Files keep their container, sample type, rate and channels, and a bypassed
// render gives back every sample exactly, in every sample type of every
// supported container: 32-bit integers and 64-bit floats go through the
// processor's double-precision callback, the others through the float one.

#include "SoundFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
using namespace quillmar::testing;

struct FormatCase
{
    const char* name;
    int format, channels, rate;
};

const FormatCase kFormats[] = {
    { "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050 },
    { "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100 },
    { "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000 },
    { "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 96000 },
    { "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000 },
    { "in.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 192000 },
    { "in.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 48000 },
    { "in.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1, 48000 },
    { "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 2, 8000 },
    { "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 44100 },
    { "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 88200 },
    { "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 1, 48000 },
    { "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, 48000 },
    { "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_DOUBLE, 2, 768000 },
    { "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 1, 32000 },
    { "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000 },
    { "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 96000 },
};

TEST (FileFormats, BypassGivesBackEverySampleAndTheFormatIsKept)
{
    for (const auto& f : kFormats)
    {
        SCOPED_TRACE (std::string (f.name) + " format " + std::to_string (f.format) + ", " + std::to_string (f.channels) + " ch, "
                      + std::to_string (f.rate) + " Hz");
        TemporaryFolder folder;
        writeSoundFile (folder / f.name, finerThanFloat (programme (f.channels, f.rate / 2 + 77, f.rate)), f.rate, f.format);
        const std::string output = std::string ("out") + std::strchr (f.name, '.');

        const auto bypassed = runTool ({ f.name, "-o", output, "--bypass" }, folder.path);
        ASSERT_EQ (bypassed.exitCode, 0) << bypassed.err;
        const auto in = readSoundFileAs<double> (folder / f.name);
        const auto out = readSoundFileAs<double> (folder / output);
        EXPECT_EQ (out.info.format, in.info.format);
        EXPECT_EQ (out.info.channels, in.info.channels);
        EXPECT_EQ (out.info.samplerate, in.info.samplerate);
        EXPECT_EQ (out.channels, in.channels);

        // And levelled, the same layout with the samples changed (written,
        // with a warning where the rider's onsets clip an integer type).
        const auto levelled = runTool ({ f.name, "-o", "levelled" + output.substr (3) }, folder.path);
        ASSERT_NE (levelled.exitCode, 1) << levelled.err;
        const auto changed = readSoundFileAs<double> (folder / ("levelled" + output.substr (3)));
        EXPECT_EQ (changed.info.format, in.info.format);
        EXPECT_EQ (changed.info.frames, in.info.frames);
        EXPECT_NE (changed.channels, in.channels);
    }
}

TEST (FileFormats, ConvertsBetweenContainersAndNarrowsWhatFlacCannotHold)
{
    TemporaryFolder folder;
    const auto signal = programme (2, 24000, 48000);
    writeSoundFile (folder / "in.wav", signal, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    writeSoundFile (folder / "float.wav", signal, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    ASSERT_EQ (runTool ({ "in.wav", "-o", "same.flac", "--bypass" }, folder.path).exitCode, 0);
    const auto flac = readSoundFile (folder / "same.flac");
    EXPECT_EQ (flac.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    EXPECT_EQ (flac.channels, readSoundFile (folder / "in.wav").channels);

    const auto narrowed = runTool ({ "float.wav", "-o", "narrow.flac", "--bypass" }, folder.path);
    ASSERT_EQ (narrowed.exitCode, 0);
    EXPECT_NE (narrowed.err.find ("narrow.flac: FLAC cannot hold 32-bit float samples; writing 24-bit"), std::string::npos) << narrowed.err;
    EXPECT_EQ (readSoundFile (folder / "narrow.flac").info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
}
} // namespace

namespace
{
// --dither adds triangular (TPDF) noise of up to a step either way before
// an integer type's rounding: the error against the exact sample is
// centred, under 1.5 steps, with the variance of rounding plus that noise
// (1/12 + 1/6 of a step squared). The same render gives the same bytes,
// and floating-point outputs take no dither.
TEST (FileFormats, DitherIsTriangularNoiseOnIntegerOutputsOnly)
{
    TemporaryFolder folder;
    Channels sine (2, std::vector<float> (48000));
    for (size_t i = 0; i < sine[0].size(); ++i)
        sine[0][i] = sine[1][i] = static_cast<float> (0.01 * std::sin (2.0 * M_PI * 997.0 * static_cast<double> (i) / 48000.0));
    writeSoundFile (folder / "in.wav", sine, 48000);

    const auto errors = [&folder, &sine] (const char* output) {
        std::vector<double> e;
        const auto out = readSoundFileAs<double> (folder / output).channels;
        for (size_t ch = 0; ch < out.size(); ++ch)
            for (size_t i = 0; i < out[ch].size(); ++i)
                e.push_back ((out[ch][i] - static_cast<double> (sine[ch][i])) * 8388608.0);
        return e;
    };
    const auto statistics = [] (const std::vector<double>& e) {
        double sum = 0.0, squares = 0.0, largest = 0.0;
        for (double v : e)
        {
            sum += v;
            squares += v * v;
            largest = std::max (largest, std::abs (v));
        }
        const double n = static_cast<double> (e.size());
        return std::array<double, 3> { sum / n, squares / n - (sum / n) * (sum / n), largest };
    };

    // Float into FLAC: 24-bit steps.
    for (const char* output : { "plain.flac", "dithered.flac", "again.flac" })
        ASSERT_EQ (runTool ({ "in.wav", "-o", output, "--bypass", std::string (output) == "plain.flac" ? "--block=512" : "--dither" }, folder.path).exitCode, 0);
    const auto plain = statistics (errors ("plain.flac"));
    EXPECT_LE (plain[2], 0.5);
    EXPECT_NEAR (plain[1], 1.0 / 12.0, 0.01);
    const auto dithered = statistics (errors ("dithered.flac"));
    EXPECT_NEAR (dithered[0], 0.0, 0.01);
    EXPECT_NEAR (dithered[1], 0.25, 0.01);
    EXPECT_LT (dithered[2], 1.5);
    EXPECT_EQ (readWholeFile (folder / "dithered.flac"), readWholeFile (folder / "again.flac"));

    ASSERT_EQ (runTool ({ "in.wav", "-o", "float.wav", "--bypass", "--dither" }, folder.path).exitCode, 0);
    EXPECT_EQ (readSoundFile (folder / "float.wav").channels, sine);
}
} // namespace
