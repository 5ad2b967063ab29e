// Every kind of bad input gets one line on standard error naming the file
// and the problem, a non-zero exit, and leaves every file as it was. Input
// that can be rendered but not as asked (a short file or sidechain) is
// rendered with one line saying so; input that only used to go wrong
// renders without a word.

#include "Faults.h"
#include "SoundFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

namespace
{
using namespace quillmar::testing;
namespace fs = std::filesystem;

// The rate of every generated file, so 4 * kRate frames is four seconds.
constexpr int kRate = 48000;

// Every file in the folder with its bytes, but for the runner's own captures.
std::map<std::string, std::string> snapshot (const TemporaryFolder& folder)
{
    // Skips names starting with ".tool-" and anything that is not a regular file, such as folders
    // and pipes, so those never count as changes.
    std::map<std::string, std::string> files;
    for (const auto& name : folder.names())
        if (name.rfind (".tool-", 0) != 0 && fs::is_regular_file (folder / name))
            files[name] = readWholeFile (folder / name);
    return files;
}

// The names of files added, removed or changed between two snapshots.
std::string differences (const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
{
    // Gives text such as " old.wav (changed) out.wav (created)". Removed and changed names come
    // first, in map order, followed by the created ones.
    std::string names;
    for (const auto& [name, bytes] : before)
        if (after.count (name) == 0 || after.at (name) != bytes)
            names += " " + name + (after.count (name) == 0 ? " (removed)" : " (changed)");
    for (const auto& [name, bytes] : after)
        if (before.count (name) == 0)
            names += " " + name + " (created)";
    return names;
}

struct BadInputCase
{
    // One row of the table. Brace initialisation fills what, args, prepare, file, problem and run
    // in that order, and the builder methods below set the rest.
    const char* what;
    std::vector<std::string> args;
    std::function<void (const TemporaryFolder&)> prepare = {};
    std::string file = {}, problem = {}; // both must appear in the one line; none: standard error stays empty
    ToolRunOptions run = {};
    const char* writes = nullptr; // a case that goes on writes this output
    int status = -1;              // the exit status; -1: 0 when it writes, anything else when not
    enum Interrupt
    {
        // Any value other than never makes the test expect exit status 130 within a second of the
        // interrupt.
        never,
        onceRendering, // the temporary file exists
        onceWritten    // the temporary file holds every sample: the render waits on the disk
    } interrupt = never;
    const char* appearsMidRender = nullptr; // another program writes this file while the render runs
    std::function<void (const TemporaryFolder&, const ToolResult&)> check = {};

    // Each builder changes one field of a copy, so a const table row can chain several of them.
    BadInputCase writing (const char* output) const { return with ([&] (auto& c) { c.writes = output; }); }
    BadInputCase exitingWith (int s) const { return with ([&] (auto& c) { c.status = s; }); }
    // Each call adds a fault.
    BadInputCase faulting (const std::string& fault) const
    {
        return with ([&] (auto& c) {
            // An empty environment means no earlier fault, so withFault builds it from this fault.
            // Otherwise only the new variable is appended, as in the row that chains two faults.
            if (c.run.environment.empty())
                c.run.environment = withFault (fault);
            else
                c.run.environment.push_back (fault);
        });
    }
    BadInputCase interrupting (Interrupt when) const { return with ([when] (auto& c) { c.interrupt = when; }); }
    BadInputCase withOutputAppearing (const char* name) const { return with ([&] (auto& c) { c.appearsMidRender = name; }); }
    BadInputCase checking (std::function<void (const TemporaryFolder&, const ToolResult&)> f) const
    {
        return with ([&] (auto& c) { c.check = f; });
    }

private:
    template <typename Change>
    BadInputCase with (Change change) const
    {
        auto copy = *this;
        change (copy);
        return copy;
    }
};

ToolRunOptions waitingAtMost (double seconds)
{
    // Sets how long runTool waits, so a run that blocks shows as timedOut rather than hanging the
    // suite.
    ToolRunOptions options;
    options.timeoutSeconds = seconds;
    return options;
}

// gtest prints a parameter through this, so a failure names the case by its description.
void PrintTo (const BadInputCase& c, std::ostream* os) { *os << c.what; }

void writeText (const std::string& path, const std::string& text)
{
    std::ofstream (path) << text;
}

void makeFifo (const std::string& path)
{
    // Makes a named pipe readable and writable by the owner only. ASSERT_EQ in a void helper ends
    // only this helper.
    ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);
}

// FLAC or MP3 frames with 400 bytes of noise over them at 60 % of the file:
// the decoder loses sync there (and FLAC's finds it again further on).
void writeDamaged (const std::string& path, int format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
{
    // Writes four seconds of stereo, then overwrites 400 bytes from 60 % of the file size with the
    // values i * 37 + 11; for a 100000-byte file that is bytes 60000 to 60399.
    writeSoundFile (path, programme (2, 4 * kRate, kRate), kRate, format);
    auto bytes = readWholeFile (path);
    const size_t at = bytes.size() * 6 / 10;
    for (size_t i = 0; i < 400; ++i)
        bytes[at + i] = static_cast<char> (i * 37 + 11);
    // Written back whole in binary mode, so only the overwritten bytes differ.
    std::ofstream (path, std::ios::binary) << bytes;
}

// An Ogg Vorbis file of four seconds without its last 40 %, ending inside a page.
void writeCutOgg (const std::string& path)
{
    writeSoundFile (path, programme (2, 4 * kRate, kRate), kRate, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    // Truncated to 60 % of its size, so the stream stops partway through.
    fs::resize_file (path, fs::file_size (path) * 6 / 10);
}

// A WAV file whose last 24000 frames are gone while its header still counts them.
void writeCutWav (const std::string& path)
{
    writeSoundFile (path, programme (2, kRate, kRate), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // 24000 frames of two 16-bit channels are 24000 * 4 = 96000 bytes, so 24000 of the header's
    // 48000 frames remain.
    fs::resize_file (path, fs::file_size (path) - 24000 * 4);
}

bool isUtf8 (const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        // The lead byte sets the length: below 0x80 gives 1, 0xc2 to 0xdf gives 2, 0xe0 to 0xef
        // gives 3, and 0xf0 to 0xf4 gives 4. Any other lead byte, or a sequence running past the
        // end, fails.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // Every byte after the lead must have the bit pattern 10xxxxxx.
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char> (text[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// A float file with a NaN and an infinity in it.
void writeNonFinite (const std::string& path)
{
    auto signal = programme (2, 4 * kRate, kRate);
    // A NaN in channel 0 at one second and negative infinity in channel 1 at two seconds: the two
    // samples the matching row reports.
    signal[0][kRate] = std::numeric_limits<float>::quiet_NaN();
    signal[1][2 * kRate] = -std::numeric_limits<float>::infinity();
    writeSoundFile (path, signal, kRate);
}

// The number after `"name": ` in the report.
double reportedNumber (const std::string& report, const std::string& name, const std::string& section)
{
    // Finds the section first, then the name after it, and parses from just past the quote, name,
    // quote, colon and space (name.size() + 4). Whether section or name is missing, the result is
    // -1e9, which no real figure matches.
    const auto at = report.find ("\"" + name + "\": ", report.find (section));
    return at == std::string::npos ? -1e9 : std::stod (report.substr (at + name.size() + 4));
}

// Folders a user without privileges may enter, and read from (and write
// to, unless `writable` is false): for the cases run as nobody.
void openTo (const std::string& path, bool writable = true)
{
    // When writable, everyone may do anything. Otherwise group and others may read and enter but
    // not write.
    fs::permissions (path, writable ? fs::perms::all : fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                                         | fs::perms::others_read | fs::perms::others_exec);
}

ToolRunOptions withoutPrivileges()
{
    ToolRunOptions options;
    // The run drops privileges, so permission checks hold even when the suite itself runs as root.
    options.withoutPrivileges = true;
    return options;
}

// A file a float cannot carry, passed through untouched.
BadInputCase bypassKeepsEveryBitOf (const char* what, int format)
{
    // The input's samples are finer than a float carries. Comparing input and output as doubles
    // would show any passage through float as a difference.
    return BadInputCase { what, { "fine.wav", "-o", "out.wav", "--bypass" },
                          [format] (auto& f) { writeSoundFile (f / "fine.wav", finerThanFloat (programme (2, kRate, kRate)), kRate, format); } }
        .writing ("out.wav")
        .checking ([] (auto& f, auto&) {
            EXPECT_EQ (readSoundFileAs<double> (f / "out.wav").channels, readSoundFileAs<double> (f / "fine.wav").channels);
        });
}

const std::vector<BadInputCase>& cases()
{
    // 251 letters plus ".wav" make 255 bytes.
    static const std::string longName = std::string (251, 'n') + ".wav"; // 255 bytes, the most a name may have
    // Built once and kept, so ValuesIn and the test names read the same vector. A row without
    // writing and without exitingWith must fail with a non-zero status and write nothing.
    static const std::vector<BadInputCase> table = {
        { "missing input", { "missing.wav", "-o", "out.wav" }, {}, "missing.wav", "no such file" },
        { "a folder as input", { "takes", "-o", "out.wav" }, [] (auto& f) { fs::create_directory (f / "takes"); }, "takes", "is a folder" },
        { "not audio", { "notes.wav", "-o", "out.wav" }, [] (auto& f) { writeText (f / "notes.wav", "not a sound\n"); }, "notes.wav",
          "not an audio file" },
        { "unsupported input format", { "take.au", "-o", "out.wav" },
          [] (auto& f) { writeSoundFile (f / "take.au", programme (1, 4800, kRate), kRate, SF_FORMAT_AU | SF_FORMAT_PCM_16); },
          "take.au", "unsupported format" },
        { "unsupported output format", { "in.wav", "-o", "out.m4a" }, {}, "out.m4a", "unsupported format" },
        { "more than two channels", { "surround.wav", "-o", "out.wav" },
          [] (auto& f) { writeSoundFile (f / "surround.wav", programme (3, 4800, kRate), kRate); }, "surround.wav", "has 3 channels" },
        { "sidechain at another rate", { "in.wav", "-o", "out.wav", "--sidechain", "sc.wav" },
          [] (auto& f) { writeSoundFile (f / "sc.wav", programme (1, 44100, 44100), 44100); }, "sc.wav",
          "sample rate 44100 Hz differs" },
        BadInputCase { "sidechain shorter than the input", { "in.wav", "-o", "out.wav", "--sidechain", "sc.wav" },
                       [] (auto& f) { writeSoundFile (f / "sc.wav", programme (2, kRate / 2, kRate), kRate); }, "sc.wav",
                       "padding the sidechain with silence" }
            .writing ("out.wav")
            .checking ([] (auto& f, auto&) { EXPECT_EQ (readSoundFile (f / "out.wav").info.frames, kRate) << "the output keeps the input's length"; }),
        { "level out of range", { "in.wav", "-o", "out.wav", "--level", "-12.5" }, {}, "--level", "out of range (-12 to 0 dB)" },
        { "sense out of range", { "in.wav", "-o", "out.wav", "--sense", "-29" }, {}, "--sense", "out of range (-60 to -30 dB)" },
        { "amount out of range", { "in.wav", "-o", "out.wav", "--amount", "100.5" }, {}, "--amount", "out of range (0 to 100 %)" },
        { "sidechain amount out of range", { "in.wav", "-o", "out.wav", "--sidechain-amount=-1" }, {}, "--sidechain-amount",
          "out of range (0 to 100 %)" },
        { "level not a number", { "in.wav", "-o", "out.wav", "--level", "nan" }, {}, "--level", "not a number" },
        { "block of no frames", { "in.wav", "-o", "out.wav", "--block", "0" }, {}, "--block", "out of range" },
        { "too many jobs", { "in.wav", "-o", "out.wav", "--jobs", "65" }, {}, "--jobs", "out of range" },
        { "loudness target out of range", { "in.wav", "-o", "out.wav", "--normalize", "3" }, {}, "--normalize", "out of range (-70 to 0 LUFS)" },
        { "true-peak ceiling without a target", { "in.wav", "-o", "out.wav", "--true-peak", "-2" }, {}, "--true-peak",
          "only applies with --normalize" },
        { "output exists", { "in.wav", "-o", "old.wav" }, [] (auto& f) { writeText (f / "old.wav", "keep me"); }, "old.wav",
          "exists; add --force" },
        { "output is a device", { "in.wav", "-o", "/dev/null", "--force" }, {}, "/dev/null", "is not a regular file" },
        { "output is the input", { "in.wav", "-o", "./in.wav", "--force" }, {}, "in.wav", "is also an input" },
        // A plot's folder that cannot be written is found before anything is rendered.
        { "plot folder not writable", { "in.wav", "-o", "out.wav", "--plot", "plots/plot.png" },
          [] (auto& f) {
              // The test folder is opened to everyone so the unprivileged run can work in it;
              // plots can be entered and read but not written.
              openTo (f.path);
              fs::create_directory (f / "plots");
              openTo (f / "plots", false);
          },
          "plots/plot.png", "cannot be created: Permission denied", withoutPrivileges() },
        { "8-bit samples under a low ceiling", { "in8.wav", "-o", "out.wav", "--normalize", "-40", "--true-peak", "-40" },
          [] (auto& f) { writeSoundFile (f / "in8.wav", programme (1, kRate, kRate), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_U8); }, "out.wav",
          "8-bit samples cannot keep the true peak under -40.0 dBTP: their rounding alone can add up to -33.1 dBFS to it; set --true-peak -27.0 "
          "or higher, or write a wider sample type" },
        { "output folder holds the input", { "in.wav", "-O", ".", "--force" }, {}, "in.wav", "is also an input" },
        { "plot is the input", { "in.wav", "-o", "out.wav", "--plot", "in.wav", "--force" }, {}, "in.wav", "is also an input" },
        { "full disk", { "in.wav", "-o", "out.wav" }, {}, "out.wav", "write failed: File too large", { 64 * 1024 } },
        { "full disk under an MP3", { "in.wav", "-o", "out.mp3" }, {}, "out.mp3", "write failed: File too large", { 4096 } },
        { "full disk under an Opus", { "in.wav", "-o", "out.opus" }, {}, "out.opus", "write failed: File too large", { 4096 } },
        BadInputCase { "interrupt", { "long.wav", "-o", "out.wav", "--block", "8" },
                       [] (auto& f) { writeSoundFile (f / "long.wav", programme (2, 120 * kRate, kRate), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16); },
                       "out.wav", "interrupted; not written" }
            .interrupting (BadInputCase::onceRendering),

        // Decoding: damage is an error, a file cut short is rendered as far as it goes.
        { "damaged FLAC", { "bad.flac", "-o", "out.wav" }, [] (auto& f) { writeDamaged (f / "bad.flac"); }, "bad.flac",
          "damaged (" },
        { "damaged FLAC as sidechain", { "take.wav", "-o", "out.wav", "--sidechain", "sc.flac" },
          [] (auto& f) {
              // Only the sidechain is damaged; the main input is sound.
              writeDamaged (f / "sc.flac");
              writeSoundFile (f / "take.wav", programme (2, 4 * kRate, kRate), kRate);
          },
          "sc.flac", "damaged (" },
        BadInputCase { "WAV cut short", { "cut.wav", "-o", "out.wav", "--report", "json", "--bypass" },
                       [] (auto& f) { writeCutWav (f / "cut.wav"); }, "cut.wav",
                       "shorter than its header says (24000 of 48000 frames); rendered what is there" }
            .writing ("out.wav")
            .exitingWith (3)
            .checking ([] (auto& f, auto& result) {
                // 48000 promised frames minus the 24000 cut off.
                EXPECT_EQ (readSoundFile (f / "out.wav").info.frames, 24000);
                EXPECT_TRUE (contains (result.out, "\"frames\": 24000, \"frames_promised\": 48000")) << result.out;
            }),

        { "damaged MP3", { "bad.mp3", "-o", "out.wav" }, [] (auto& f) { writeDamaged (f / "bad.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III); },
          "bad.mp3", "damaged (the MPEG decoder lost sync at frame " },
        BadInputCase { "Ogg cut short", { "cut.ogg", "-o", "out.wav", "--strip-metadata" }, [] (auto& f) { writeCutOgg (f / "cut.ogg"); }, "cut.ogg",
                       "its stream ends without its last page, cut short (" }
            .writing ("out.wav")
            .exitingWith (3)
            .checking ([] (auto& f, auto& result) {
                // Cut at 60 % of four seconds, the output must lie between one and three seconds.
                // The exact count taken from the file must also appear in the warning.
                const auto frames = readSoundFile (f / "out.wav").info.frames;
                EXPECT_GT (frames, kRate);
                EXPECT_LT (frames, 3 * kRate);
                EXPECT_TRUE (contains (result.err, "cut short (" + std::to_string (frames) + " frames); rendered what is there")) << result.err;
            }),

        // What the delivery formats cannot hold is refused before anything runs.
        { "Opus at 44.1 kHz", { "cd.wav", "-o", "out.opus" },
          [] (auto& f) { writeSoundFile (f / "cd.wav", programme (2, 44100, 44100), 44100); }, "out.opus",
          "Opus holds 8, 12, 16, 24 and 48 kHz, not 44.1 kHz; resample the input to one of them first" },
        { "MP3 at a bitrate MPEG does not have", { "in.wav", "-o", "out.mp3", "--bitrate", "100" }, {}, "out.mp3",
          "MP3 at 48 kHz takes 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320 kbps" },
        { "Ogg Vorbis at a bitrate it cannot keep", { "in.wav", "-o", "out.ogg", "--bitrate", "20" }, {}, "out.ogg",
          "Ogg Vorbis stereo at 48 kHz takes a constant 45 to 500 kbps" },
        BadInputCase { "a bitrate for a WAV", { "in.wav", "-o", "out.wav", "--bitrate", "128" }, {}, "--bitrate",
                       "only applies to .mp3, .ogg and .opus outputs" }
            .exitingWith (2),
        BadInputCase { "a bitrate and a quality", { "in.wav", "-o", "out.mp3", "--bitrate", "128", "--quality", "5" }, {}, "--bitrate and --quality",
                       "give one of them" }
            .exitingWith (2),

        // Sample rates are checked before anything runs, with or without a report.
        { "odd sample rate with a report", { "slow.wav", "in.wav", "-O", "out", "--report", "json" },
          [] (auto& f) {
              // Thirty frames at 15 Hz, below the accepted range.
              writeSoundFile (f / "slow.wav", programme (1, 30, 15), 15);
              fs::create_directory (f / "out");
          },
          "slow.wav", "sample rate 15 Hz is outside the 8000 to 768000 Hz quillmar-render takes" },
        // A job that throws is that file's error; the others go on.
        BadInputCase { "a job that fails with an exception", { "cd.wav", "in.wav", "-O", "out", "--report", "json" },
                       [] (auto& f) {
                           // The fault makes the loudness measurement fail at 44100 Hz. So cd.wav
                           // fails while in.wav at 48000 Hz is still written, giving exit status
                           // 1.
                           writeSoundFile (f / "cd.wav", programme (2, 44100, 44100), 44100);
                           fs::create_directory (f / "out");
                       },
                       "out/cd.wav", "cannot start the loudness measurement; not written" }
            .faulting ("QUILLMAR_FAULT_LOUDNESS_RATE=44100")
            .writing ("out/in.wav")
            .exitingWith (1)
            .checking ([] (auto&, auto& result) {
                // Each job's entry in the JSON report records whether it was written and its
                // error.
                EXPECT_TRUE (contains (result.out, "{\"input\": \"in.wav\", \"output\": \"out/in.wav\", \"plot\": null,\n   \"written\": true, \"error\": null"))
                    << result.out;
                EXPECT_TRUE (contains (result.out, "{\"input\": \"cd.wav\", \"output\": \"out/cd.wav\", \"plot\": null,\n   \"written\": false, "
                                                   "\"error\": \"out/cd.wav: cannot start the loudness measurement; not written\""))
                    << result.out;
            }),

        // Only regular files are read: a pipe would block for ever.
        { "a pipe as input", { "pipe.wav", "-o", "out.wav" }, [] (auto& f) { makeFifo (f / "pipe.wav"); }, "pipe.wav",
          "is not a regular file", waitingAtMost (20.0) },
        { "a pipe as sidechain", { "in.wav", "-o", "out.wav", "--sidechain", "sc.wav" }, [] (auto& f) { makeFifo (f / "sc.wav"); },
          "sc.wav", "is not a regular file", waitingAtMost (20.0) },
        // An interrupt ends the program within a second, whatever it waits on.
        BadInputCase { "interrupt while the disk hangs", { "in.wav", "-o", "out.wav" }, {}, "out.wav", "interrupted; not written" }
            .faulting ("QUILLMAR_FAULT_FSYNC=stall")
            .interrupting (BadInputCase::onceWritten),
        // Without --force nothing is ever replaced, even a file that appears late.
        BadInputCase { "output appears while rendering", { "in.wav", "-o", "out.wav" }, {}, "out.wav",
                       "appeared while rendering; not replaced (add --force to replace it)" }
            .faulting ("QUILLMAR_FAULT_FSYNC=500")
            .withOutputAppearing ("out.wav"),

        // Written, with a warning (exit status 3) for what the file holds that was not asked for.
        BadInputCase { "samples that are not numbers", { "nan.wav", "-o", "out.wav", "--report", "json" },
                       [] (auto& f) {
                           writeNonFinite (f / "nan.wav");
                           // The same programme with zeros where nan.wav holds its two non-finite
                           // samples, rendered separately as the reference.
                           auto clean = programme (2, 4 * kRate, kRate);
                           clean[0][kRate] = clean[1][2 * kRate] = 0.0f;
                           writeSoundFile (f / "clean.wav", clean, kRate);
                       },
                       "nan.wav", "2 samples are not a number (NaN or infinite); rendered as silence" }
            .writing ("out.wav")
            .exitingWith (3)
            .checking ([] (auto& f, auto& result) {
                EXPECT_TRUE (contains (result.out, "\"nonfinite_samples\": 2, ")) << result.out;
                // The input's figures are those of the input with silence there.
                const auto clean = runTool ({ "clean.wav", "-o", "clean-out.wav", "--report", "json" }, f.path);
                // The "before" figures must match the zeroed reference exactly.
                for (const char* figure : { "integrated_lufs", "loudness_range_lu", "true_peak_dbtp" })
                {
                    EXPECT_DOUBLE_EQ (reportedNumber (result.out, figure, "\"before\""), reportedNumber (clean.out, figure, "\"before\""))
                        << figure;
                }
                EXPECT_EQ (readSoundFile (f / "out.wav").channels, readSoundFile (f / "clean-out.wav").channels);
                fs::remove (f / "clean-out.wav");
            }),
        BadInputCase { "a ride over full scale into 24 bits", { "in24.wav", "-o", "out.wav", "--report", "json" },
                       [] (auto& f) {
                           // same.wav holds the 24-bit input's samples in the default format, so
                           // rendering it to float keeps whatever rises over full scale.
                           writeSoundFile (f / "in24.wav", programme (2, kRate, kRate), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
                           writeSoundFile (f / "same.wav", readSoundFile (f / "in24.wav").channels, kRate);
                       },
                       "out.wav", " samples clipped, up to " }
            .writing ("out.wav")
            .exitingWith (3)
            .checking ([] (auto& f, auto& result) {
                // The same samples rendered into float keep what went over full scale.
                ASSERT_EQ (runTool ({ "same.wav", "-o", "float.wav" }, f.path).exitCode, 0);
                // Counts samples that, scaled by 8388608 and rounded, leave -8388608 to 8388607.
                // For example, 1.0001 becomes 8389447 and counts.
                int64_t over = 0;
                for (const auto& channel : readSoundFileAs<double> (f / "float.wav").channels)
                    for (double v : channel)
                        over += std::nearbyint (v * 8388608.0) > 8388607.0 || std::nearbyint (v * 8388608.0) < -8388608.0 ? 1 : 0;
                fs::remove (f / "float.wav");
                EXPECT_GT (over, 0);
                // The warning and the report must give this same count.
                EXPECT_TRUE (contains (result.err, "out.wav: " + std::to_string (over) + " samples clipped, up to ")) << result.err;
                EXPECT_TRUE (contains (result.out, "\"clipped_samples\": " + std::to_string (over) + ",")) << result.out;
            }),

        // Where neither RENAME_NOREPLACE nor hard links exist (some FUSE
        // mounts), the output still appears whole, and never replaces a file.
        BadInputCase { "no way to move without replacing", { "in.wav", "-o", "out.wav" }, {} }
            .faulting ("QUILLMAR_FAULT_NO_NOREPLACE=1")
            .writing ("out.wav"),
        BadInputCase { "output appears while rendering, no way to move without replacing", { "in.wav", "-o", "out.wav" }, {}, "out.wav",
                       "appeared while rendering; not replaced (add --force to replace it)" }
            .faulting ("QUILLMAR_FAULT_NO_NOREPLACE=1")
            .faulting ("QUILLMAR_FAULT_FSYNC=500")
            .withOutputAppearing ("out.wav"),

        // Renders that used to go wrong.
        BadInputCase { "a name that is not UTF-8, in the JSON report", { "take-\xff\xfe.wav", "-o", "out.wav", "--report", "json" },
                       [] (auto& f) { fs::copy_file (f / "in.wav", f / "take-\xff\xfe.wav"); } }
            .writing ("out.wav")
            .checking ([] (auto&, auto& result) {
                EXPECT_TRUE (isUtf8 (result.out)) << result.out;
                EXPECT_TRUE (contains (result.out, "\"input\": \"take-\xef\xbf\xbd\xef\xbf\xbd.wav\"")) << result.out;
                EXPECT_TRUE (contains (result.out, "\"input_hex\": \"74616b652dfffe2e776176\"")) << result.out;
            }),
        bypassKeepsEveryBitOf ("--bypass on 32-bit integer samples", SF_FORMAT_WAV | SF_FORMAT_PCM_32),
        bypassKeepsEveryBitOf ("--bypass on 64-bit float samples", SF_FORMAT_WAV | SF_FORMAT_DOUBLE),
        BadInputCase { "the longest output name", { "in.wav", "-o", longName }, {} }.writing (longName.c_str()),
    };
    return table;
}

// The size of the renderer's temporary file, -1 while there is none.
std::intmax_t temporaryFileSize (const TemporaryFolder& folder)
{
    // Looks for the first name starting with ".quillmar-render-". If reading its size fails, it
    // still counts as present, with size 0.
    for (const auto& name : folder.names())
        if (name.find (".quillmar-render-") == 0)
        {
            std::error_code ec;
            const auto size = fs::file_size (folder / name, ec);
            return ec ? 0 : static_cast<std::intmax_t> (size);
        }
    return -1;
}

bool hasTemporaryFile (const TemporaryFolder& folder) { return temporaryFileSize (folder) >= 0; }

// The content written by the writer in the middle of a render; the final comparison requires it
// unchanged.
constexpr const char* kOtherProgramsFile = "another program's take";

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P (BadInput, IsOneLineNamingTheFileAndLeavesEveryOtherFileAlone)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    // Every case starts with one second of stereo in.wav, which prepare may add to or overwrite.
    writeSoundFile (folder / "in.wav", programme (2, kRate, kRate), kRate);
    if (c.prepare)
        c.prepare (folder);
    // Taken after prepare, so only what the tool does can differ.
    auto before = snapshot (folder);

    auto run = c.run;
    if (c.interrupt == BadInputCase::onceRendering)
        run.interruptWhen = [&folder] { return hasTemporaryFile (folder); };
    if (c.interrupt == BadInputCase::onceWritten)
        run.interruptWhen = [&folder] { return temporaryFileSize (folder) >= 2 * kRate * 4; };
    if (c.appearsMidRender != nullptr)
    {
        // Returns false until the temporary file exists, then writes the other program's file and
        // returns true.
        run.duringRun = [&folder, &c] {
            if (! hasTemporaryFile (folder))
                return false;
            writeText (folder / c.appearsMidRender, kOtherProgramsFile);
            return true;
        };
        // Adding it to before makes the final comparison require that file with exactly this
        // content.
        before[c.appearsMidRender] = kOtherProgramsFile; // and nothing replaces it
    }
    const auto result = runTool (c.args, folder.path, run);
    ASSERT_FALSE (result.timedOut) << "still running after " << run.timeoutSeconds << " s";

    const auto lines = std::count (result.err.begin(), result.err.end(), '\n');
    // Exactly one line when a file is named, and none otherwise.
    EXPECT_EQ (lines, c.file.empty() ? 0 : 1) << result.err;
    EXPECT_TRUE (contains (result.err, c.file)) << result.err;
    EXPECT_TRUE (contains (result.err, c.problem)) << result.err;
    // Standard output stays empty unless a report was asked for.
    if (std::find (c.args.begin(), c.args.end(), "--report") == c.args.end())
    {
        EXPECT_TRUE (result.out.empty()) << result.out;
    }
    EXPECT_FALSE (hasTemporaryFile (folder));
    if (c.interrupt != BadInputCase::never)
    {
        EXPECT_EQ (result.exitCode, 130);
        EXPECT_LT (result.secondsFromInterruptToExit, 1.0);
    }

    if (c.status >= 0 || c.writes != nullptr)
    {
        // An explicit status is checked as given; writing alone leaves -1, which std::max turns
        // into 0. For example, exitingWith(3) expects 3.
        EXPECT_EQ (result.exitCode, std::max (c.status, 0));
    }
    else
    {
        // Neither writes nor a status: any non-zero exit passes.
        EXPECT_NE (result.exitCode, 0);
    }
    auto after = snapshot (folder);
    if (c.writes != nullptr)
    {
        // The output must exist as a regular file and is then left out of the comparison.
        ASSERT_TRUE (fs::is_regular_file (folder / c.writes));
        after.erase (c.writes);
    }
    if (c.check)
        c.check (folder, result);
    EXPECT_TRUE (after == before) << "no other file may be created, changed or removed:" << differences (before, after);
}

// "WAV cut short" as WAVCutShort.
std::string testName (const char* what)
{
    // Drops every character that is not a letter or digit and upper-cases the character after each
    // dropped one. For example, "a name that is not UTF-8, in the JSON report" becomes
    // "ANameThatIsNotUTF8InTheJSONReport". The results must differ across rows for gtest to accept
    // them.
    std::string name;
    bool upper = true;
    for (const char* c = what; *c != '\0'; ++c)
    {
        if (! std::isalnum (static_cast<unsigned char> (*c)))
        {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char> (std::toupper (static_cast<unsigned char> (*c))) : *c;
        upper = false;
    }
    return name;
}

// Each instance is named from its row's description.
INSTANTIATE_TEST_SUITE_P (Cases, BadInput, ::testing::ValuesIn (cases()), [] (const auto& info) { return testName (info.param.what); });
} // namespace

namespace
{
// The move makes the name; syncing the folder after it makes the name last.
TEST (SafeOutput, SyncsTheFolderAfterTheMove)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "in.wav", programme (2, kRate, kRate), kRate);
    for (const char* force : { "", "--force" })
    {
        SCOPED_TRACE (force);
        ToolRunOptions run;
        // The fault variable names calls.log, which the test reads after the run.
        run.environment = withFault ("QUILLMAR_FAULT_LOG=" + folder / "calls.log");
        std::vector<std::string> args { "in.wav", "-o", "out.wav", "--bypass" };
        // The empty string stands for running without --force.
        if (*force != '\0')
            args.push_back (force);
        ASSERT_EQ (runTool (args, folder.path, run).exitCode, 0);
        const auto calls = readWholeFile (folder / "calls.log");
        // Removed so the second pass reads only its own calls.
        fs::remove (folder / "calls.log");
        // The three lines add up to 11 + 5 + 13 = 29 bytes, so the log must end with the file's
        // sync, then the move, then the folder's sync.
        EXPECT_TRUE (calls.size() >= 29 && calls.substr (calls.size() - 29) == "fsync file\nmove\nfsync folder\n") << calls;
    }
}
} // namespace
