// Every file quillmar-render writes opens in other programs (ffprobe, sox,
// flac) as what it is, with every frame and no more, and the same render
// always gives the same bytes; RF64 and Wave64 files are read, and a WAV
// that outgrows 4 GiB is written as RF64.

#include "Faults.h"
#include "IndependentMeters.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
using namespace quillmar::testing;
namespace fs = std::filesystem;

constexpr int kRate = 48000;

std::string probe (const std::string& path, const std::string& entries)
{
    return commandOutput ("ffprobe -v error -show_entries " + entries + " -of default=noprint_wrappers=1 '" + path + "' 2>&1");
}

// sox's own reading of the file: its length in samples, and whatever it
// complains about.
std::string soxInfo (const std::string& path)
{
    return commandOutput ("sox --i -s '" + path + "' 2>&1");
}

struct ReadCase
{
    const char* name;
    int format;
    bool cutShort; // the file loses its last 1000 frames, its header still counting them
};

void PrintTo (const ReadCase& c, std::ostream* os) { *os << c.name; }

class LargeFormats : public ::testing::TestWithParam<ReadCase> {};

TEST_P (LargeFormats, AreReadWithTheFramesTheirHeadersPromise)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto signal = finerThanFloat (programme (2, kRate, kRate));
    writeSoundFile (folder / "in.audio", signal, kRate, c.format);
    const int frameBytes = 2 * ((c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE ? 8 : 3);
    if (c.cutShort)
        fs::resize_file (folder / "in.audio", fs::file_size (folder / "in.audio") - 1000 * frameBytes);

    const auto result = runTool ({ "in.audio", "-o", "out.wav", "--bypass", "--report", "json" }, folder.path);
    EXPECT_EQ (result.exitCode, c.cutShort ? 3 : 0) << result.err;
    EXPECT_TRUE (contains (result.out, "\"frames\": " + std::to_string (c.cutShort ? kRate - 1000 : kRate) + ", \"frames_promised\": 48000")) << result.out;
    EXPECT_EQ (contains (result.err, "in.audio: shorter than its header says (47000 of 48000 frames)"), c.cutShort) << result.err;
    auto expected = readSoundFileAs<double> (folder / "in.audio").channels;
    EXPECT_EQ (readSoundFileAs<double> (folder / "out.wav").channels, expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, LargeFormats,
                          ::testing::Values (ReadCase { "RF64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, false },
                                             ReadCase { "RF64CutShort", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, true },
                                             ReadCase { "Wave64", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, false },
                                             ReadCase { "Wave64CutShort", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Odd amounts of 8-bit and 24-bit mono data: the SSND chunk counts the data
// and not the pad byte after it, COMM the frames written; signed 8-bit
// samples are standard AIFF (not AIFC), and .aifc writes AIFC.
TEST (Containers, AiffHoldsExactlyTheFramesWrittenAndOpensEverywhere)
{
    const struct
    {
        const char* input;
        int format;
        const char* output;
        const char* form;
        const char* codec;
    } cases[] = {
        { "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "out.aiff", "AIFF", "pcm_s8" },
        { "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.aiff", "AIFF", "pcm_s24be" },
        { "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.aifc", "AIFC", "pcm_s16be" },
    };
    constexpr int kFrames = 4801;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.input) + " format " + std::to_string (c.format) + " to " + c.output);
        TemporaryFolder folder;
        auto signal = programme (1, kFrames, kRate);
        signal[0].back() = 0.5f; // a last sample that gaining a frame would hide
        writeSoundFile (folder / c.input, signal, kRate, c.format);
        const auto result = runTool ({ c.input, "-o", c.output, "--bypass" }, folder.path);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto bytes = readWholeFile (folder / c.output);
        EXPECT_EQ (bytes.substr (8, 4), c.form);
        EXPECT_TRUE (contains (probe (folder / c.output, "stream=codec_name,duration_ts"), std::string ("codec_name=") + c.codec + "\nduration_ts=4801"))
            << probe (folder / c.output, "stream=codec_name,duration_ts");
        EXPECT_EQ (soxInfo (folder / c.output), "4801\n");
        const auto out = readSoundFileAs<double> (folder / c.output);
        EXPECT_EQ (out.info.frames, kFrames);
        EXPECT_EQ (out.channels, readSoundFileAs<double> (folder / c.input).channels);

        // And read back (libsndfile's own reading of 8-bit AIFF data of odd
        // length adds a frame out of the pad byte): no frame gained.
        const auto back = runTool ({ c.output, "-o", "back.wav", "--bypass", "--report", "json" }, folder.path);
        EXPECT_TRUE (contains (back.out, "\"frames\": 4801, ")) << back.out;
    }
}

TEST (Containers, AnEmptyInputGivesEmptyFilesThatAreFilesOfTheirKind)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "empty.wav", Channels (2), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const char* output : { "empty.flac", "out.wav", "out.aiff" })
    {
        SCOPED_TRACE (output);
        const auto result = runTool ({ "empty.wav", "-o", output, "--normalize", "-16" }, folder.path);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // sox opens no empty AIFF, not even its own.
        if (std::string (output) != "out.aiff")
        {
            EXPECT_EQ (soxInfo (folder / output), "0\n");
        }
        EXPECT_TRUE (contains (probe (folder / output, "stream=channels,sample_rate"), "sample_rate=48000\nchannels=2"))
            << probe (folder / output, "stream=channels,sample_rate");
    }
    EXPECT_TRUE (contains (commandOutput ("flac -t '" + folder / "empty.flac" + "' 2>&1"), "ok"));
}

// A FLAC written as a stream leaves its length open (0 in STREAMINFO).
TEST (Containers, AStreamedFlacPromisesNothingAndWarnsOfNothing)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "stream.flac", programme (2, 8 * kRate, kRate), kRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    auto bytes = readWholeFile (folder / "stream.flac");
    ASSERT_EQ (bytes.substr (0, 4), "fLaC");
    // STREAMINFO's 36-bit total from the low half of byte 21 on, then its MD5.
    bytes[21] = static_cast<char> (bytes[21] & 0xf0);
    std::fill (bytes.begin() + 22, bytes.begin() + 42, '\0');
    std::ofstream (folder / "stream.flac", std::ios::binary) << bytes;

    const auto result = runTool ({ "stream.flac", "-o", "out.wav", "--bypass", "--report", "json" }, folder.path);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.err.empty()) << result.err;
    EXPECT_TRUE (contains (result.out, "\"frames\": 384000, \"frames_promised\": null")) << result.out;
}

// The same input and settings give the same bytes, whatever the time of
// day, and float WAV has the fmt chunk's cbSize that sox asks for.
TEST (Containers, FloatFilesAreTheSameBytesEveryTimeAndComplete)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "in.wav", programme (2, kRate, kRate), kRate);
    for (const char* output : { "out.wav", "out.aiff" })
    {
        SCOPED_TRACE (output);
        std::string previous;
        for (const char* clock : { "1000000000", "1700000000" })
        {
            ToolRunOptions run;
            run.environment = withFault (std::string ("QUILLMAR_FAULT_TIME=") + clock);
            const auto result = runTool ({ "in.wav", "-o", output, "--force", "--bypass" }, folder.path, run);
            ASSERT_EQ (result.exitCode, 0) << result.err;
            const auto bytes = readWholeFile (folder / output);
            EXPECT_TRUE (previous.empty() || bytes == previous) << "the bytes differ from one run to the next";
            previous = bytes;
        }
        EXPECT_TRUE (outputOf ("sox -V2 '" + folder / output + "' -n stat 2>&1 | grep -i -e warn -e fail").empty())
            << outputOf ("sox -V2 '" + folder / output + "' -n stat");
    }
    const auto wav = readWholeFile (folder / "out.wav");
    const auto fmt = wav.find ("fmt ");
    ASSERT_NE (fmt, std::string::npos);
    EXPECT_EQ (wav.substr (fmt + 4, 4), std::string ("\x12\0\0\0", 4)) << "18 bytes: the format, and cbSize";
    EXPECT_EQ (wav.substr (fmt + 8 + 16, 2), std::string ("\0\0", 2)) << "cbSize 0";
}

// An RF64 file of more than 4 GiB (64-bit float stereo, the most bytes per
// frame), sparse on disk: zeros but for its last second. The output, as
// large, is RF64 (and sparse too: silence is skipped, not written); ffprobe
// and libsndfile read all of it. (sox reads such a file through to size it,
// which takes a minute and a half.)
TEST (Containers, AWavPast4GiBIsWrittenAsRf64)
{
    TemporaryFolder folder;
    struct statvfs space {};
    ASSERT_EQ (::statvfs (folder.path.c_str(), &space), 0);
    const double freeBytes = static_cast<double> (space.f_bavail) * static_cast<double> (space.f_frsize);
    if (freeBytes < 6e9)
        GTEST_SKIP() << "needs 4.3 GB free in " << folder.path << "; " << freeBytes / 1e9 << " GB there";

    constexpr int64_t kFrames = (int64_t (1) << 28) + kRate; // 4 GiB of data, and a second more
    constexpr int64_t kDataBytes = kFrames * 16;
    std::string header;
    const auto put = [&header] (uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header += static_cast<char> (value >> (8 * i));
    };
    header += "RF64";
    put (0xffffffffu, 4);
    header += "WAVEds64";
    put (28, 4);
    put (4 + 36 + 26 + 8 + kDataBytes, 8);
    put (kDataBytes, 8);
    put (kFrames, 8);
    put (0, 4);
    header += "fmt ";
    put (18, 4);
    put (3, 2); // IEEE float
    put (2, 2);
    put (kRate, 4);
    put (kRate * 16, 4);
    put (16, 2);
    put (64, 2);
    put (0, 2);
    header += "data";
    put (0xffffffffu, 4);

    std::vector<double> lastSecond (2 * kRate);
    for (int i = 0; i < kRate; ++i)
        lastSecond[2 * i] = lastSecond[2 * i + 1] = 0.5 * std::sin (2.0 * M_PI * 441.0 * i / kRate);
    {
        const int fd = ::open ((folder / "long.wav").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::pwrite (fd, header.data(), header.size(), 0), static_cast<ssize_t> (header.size()));
        const auto at = static_cast<off_t> (header.size() + (kFrames - kRate) * 16);
        ASSERT_EQ (::pwrite (fd, lastSecond.data(), lastSecond.size() * 8, at), static_cast<ssize_t> (lastSecond.size() * 8));
        ::close (fd);
    }

    const auto started = std::chrono::steady_clock::now();
    ToolRunOptions patient;
    patient.timeoutSeconds = 900.0;
    const auto result = runTool ({ "long.wav", "-o", "out.wav", "--bypass" }, folder.path, patient);
    std::printf ("rendering 4.3 GB took %.1f s\n", std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    fs::remove (folder / "long.wav");
    ASSERT_EQ (result.exitCode, 0) << result.err;

    char head[4] {};
    {
        const int fd = ::open ((folder / "out.wav").c_str(), O_RDONLY);
        ASSERT_EQ (::read (fd, head, 4), 4);
        ::close (fd);
    }
    EXPECT_EQ (std::string (head, 4), "RF64");
    EXPECT_TRUE (contains (probe (folder / "out.wav", "stream=duration_ts"), "duration_ts=" + std::to_string (kFrames)))
        << probe (folder / "out.wav", "stream=duration_ts");

    SF_INFO info {};
    SNDFILE* file = sf_open ((folder / "out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (info.frames, kFrames);
    std::vector<double> tail (2 * kRate);
    sf_seek (file, kFrames - kRate, SEEK_SET);
    EXPECT_EQ (sf_readf_double (file, tail.data(), kRate), kRate);
    sf_close (file);
    EXPECT_EQ (tail, lastSecond);
}
} // namespace
