// Every kind of bad input gets one line on standard error naming the file
// and the problem, a non-zero exit, and leaves every file as it was.

#include "SoundFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace
{
using namespace quillmar::testing;
namespace fs = std::filesystem;

constexpr int kRate = 48000;

// Every file in the folder with its bytes, but for the runner's own captures.
std::map<std::string, std::string> snapshot (const TemporaryFolder& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& name : folder.names())
        if (name.rfind (".tool-", 0) != 0 && fs::is_regular_file (folder / name))
            files[name] = readWholeFile (folder / name);
    return files;
}

struct BadInputCase
{
    const char* what;
    std::vector<std::string> args;
    std::function<void (const TemporaryFolder&)> prepare;
    std::string file, problem; // both must appear in the one line
    ToolRunOptions run = {};
    const char* writes = nullptr; // a case that succeeds with a note writes this
};

void writeText (const std::string& path, const std::string& text)
{
    std::ofstream (path) << text;
}

const std::vector<BadInputCase>& cases()
{
    static const std::vector<BadInputCase> table = {
        { "missing input", { "missing.wav", "-o", "out.wav" }, {}, "missing.wav", "no such file" },
        { "a folder as input", { "takes", "-o", "out.wav" }, [] (auto& f) { fs::create_directory (f / "takes"); }, "takes", "is a folder" },
        { "not audio", { "notes.wav", "-o", "out.wav" }, [] (auto& f) { writeText (f / "notes.wav", "not a sound\n"); }, "notes.wav",
          "not an audio file" },
        { "unsupported input format", { "take.au", "-o", "out.wav" },
          [] (auto& f) { writeSoundFile (f / "take.au", programme (1, 4800, kRate), kRate, SF_FORMAT_AU | SF_FORMAT_PCM_16); },
          "take.au", "unsupported format" },
        { "unsupported output format", { "in.wav", "-o", "out.mp3" }, {}, "out.mp3", "unsupported format" },
        { "more than two channels", { "surround.wav", "-o", "out.wav" },
          [] (auto& f) { writeSoundFile (f / "surround.wav", programme (3, 4800, kRate), kRate); }, "surround.wav", "has 3 channels" },
        { "sidechain at another rate", { "in.wav", "-o", "out.wav", "--sidechain", "sc.wav" },
          [] (auto& f) { writeSoundFile (f / "sc.wav", programme (1, 44100, 44100), 44100); }, "sc.wav",
          "sample rate 44100 Hz differs" },
        { "sidechain shorter than the input", { "in.wav", "-o", "out.wav", "--sidechain", "sc.wav" },
          [] (auto& f) { writeSoundFile (f / "sc.wav", programme (2, kRate / 2, kRate), kRate); }, "sc.wav",
          "padding the sidechain with silence", {}, "out.wav" },
        { "level out of range", { "in.wav", "-o", "out.wav", "--level", "-12.5" }, {}, "--level", "out of range (-12 to 0 dB)" },
        { "sense out of range", { "in.wav", "-o", "out.wav", "--sense", "-29" }, {}, "--sense", "out of range (-60 to -30 dB)" },
        { "amount out of range", { "in.wav", "-o", "out.wav", "--amount", "100.5" }, {}, "--amount", "out of range (0 to 100 %)" },
        { "sidechain amount out of range", { "in.wav", "-o", "out.wav", "--sidechain-amount=-1" }, {}, "--sidechain-amount",
          "out of range (0 to 100 %)" },
        { "level not a number", { "in.wav", "-o", "out.wav", "--level", "nan" }, {}, "--level", "not a number" },
        { "block of no frames", { "in.wav", "-o", "out.wav", "--block", "0" }, {}, "--block", "out of range" },
        { "too many jobs", { "in.wav", "-o", "out.wav", "--jobs", "65" }, {}, "--jobs", "out of range" },
        { "output exists", { "in.wav", "-o", "old.wav" }, [] (auto& f) { writeText (f / "old.wav", "keep me"); }, "old.wav",
          "exists; add --force" },
        { "output is a device", { "in.wav", "-o", "/dev/null", "--force" }, {}, "/dev/null", "is not a regular file" },
        { "output is the input", { "in.wav", "-o", "./in.wav", "--force" }, {}, "in.wav", "is also an input" },
        { "output folder holds the input", { "in.wav", "-O", ".", "--force" }, {}, "in.wav", "is also an input" },
        { "plot is the input", { "in.wav", "-o", "out.wav", "--plot", "in.wav", "--force" }, {}, "in.wav", "is also an input" },
        { "full disk", { "in.wav", "-o", "out.wav" }, {}, "out.wav", "write failed: File too large", { 64 * 1024, {} } },
        { "interrupt", { "long.wav", "-o", "out.wav", "--block", "8" },
          [] (auto& f) { writeSoundFile (f / "long.wav", programme (2, 120 * kRate, kRate), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16); },
          "out.wav", "interrupted; not written" },
    };
    return table;
}

bool hasTemporaryFile (const TemporaryFolder& folder)
{
    const auto names = folder.names();
    return std::any_of (names.begin(), names.end(), [] (const std::string& n) { return n.find (".quillmar-render-") == 0; });
}

TEST (BadInput, EachCaseIsOneLineNamingTheFileAndLeavesEveryFileAlone)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.what);
        TemporaryFolder folder;
        writeSoundFile (folder / "in.wav", programme (2, kRate, kRate), kRate);
        if (c.prepare)
            c.prepare (folder);
        const auto before = snapshot (folder);

        auto run = c.run;
        if (std::string (c.what) == "interrupt")
            run.interruptWhen = [&folder] { return hasTemporaryFile (folder); };
        const auto result = runTool (c.args, folder.path, run);

        const auto lines = std::count (result.err.begin(), result.err.end(), '\n');
        EXPECT_EQ (lines, 1) << result.err;
        EXPECT_NE (result.err.find (c.file), std::string::npos) << result.err;
        EXPECT_NE (result.err.find (c.problem), std::string::npos) << result.err;
        EXPECT_TRUE (result.out.empty()) << result.out;
        EXPECT_FALSE (hasTemporaryFile (folder));

        auto after = snapshot (folder);
        if (c.writes != nullptr)
        {
            EXPECT_EQ (result.exitCode, 0);
            ASSERT_EQ (after.count (c.writes), 1u);
            EXPECT_EQ (readSoundFile (folder / c.writes).info.frames, kRate) << "the output keeps the input's length";
            after.erase (c.writes);
        }
        else
            EXPECT_NE (result.exitCode, 0);
        EXPECT_EQ (after, before) << "no file may be created, changed or removed";
    }
}
} // namespace
