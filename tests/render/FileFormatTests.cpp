// Files keep their container, sample type, rate and channels, and a bypassed
// render gives back every sample exactly, in every sample type of every
// supported container: 32-bit integers and 64-bit floats go through the
// processor's double-precision callback, the others through the float one.

#include "SoundFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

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
