// With --report json, standard output is one valid JSON document however
// the run ends: every input has an entry, the outputs written carry their
// figures (and plots), the others their error or "interrupted". An
// interrupted run still ends within a second, and a job that moved its
// output into place before the end is reported as written. (The
// interruptions are where the watchdog thread meets the jobs': the
// thread-checking build runs them too.)

#include "Faults.h"
#include "SanitizerBuild.h"
#include "SoundFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace
{
using namespace quillmar::testing;
namespace fs = std::filesystem;

constexpr int kRate = 48000;

// An interruption ends the program within a second; under ThreadSanitizer,
// whose own work at the end takes longer, within a few.
constexpr double kSecondsToEnd = QUILLMAR_THREAD_SANITIZER ? 5.0 : 1.0;

// Python's json module, as an independent parser: true when `text` is one
// JSON document and nothing else.
bool isOneJsonDocument (const TemporaryFolder& folder, const std::string& text)
{
    std::ofstream (folder / "report.json", std::ios::binary) << text;
    const std::string command = "python3 -c 'import json, sys; json.load(open(sys.argv[1], encoding=\"utf-8\"))' '" + folder / "report.json" + "'";
    const bool valid = std::system (command.c_str()) == 0;
    fs::remove (folder / "report.json");
    return valid;
}

// The entry of `input` in the report, up to the next entry.
std::string entryOf (const std::string& report, const std::string& input)
{
    const auto start = report.find ("{\"input\": \"" + input + "\"");
    if (start == std::string::npos)
        return {};
    return report.substr (start, report.find ("\n  {\"input\"", start + 1) - start);
}

bool hasTemporaryFile (const TemporaryFolder& folder, const std::string& subfolder = ".")
{
    for (const auto& entry : fs::directory_iterator (folder / subfolder))
        if (entry.path().filename().string().rfind (".quillmar-render-", 0) == 0)
            return true;
    return false;
}

TEST (ReportOnEveryEnd, AFailedCheckListsEveryInputWithItsError)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "in.wav", programme (2, kRate, kRate), kRate);
    fs::create_directory (folder / "out");
    const auto result = runTool ({ "missing.wav", "in.wav", "-O", "out", "--report", "json" }, folder.path);
    EXPECT_EQ (result.exitCode, 1);
    ASSERT_TRUE (isOneJsonDocument (folder, result.out)) << result.out;
    EXPECT_TRUE (contains (entryOf (result.out, "missing.wav"), "\"written\": false, \"error\": \"missing.wav: no such file\"")) << result.out;
    EXPECT_TRUE (contains (entryOf (result.out, "in.wav"), "\"written\": false, \"error\": \"out/in.wav: not written: missing.wav: no such file\""))
        << result.out;

    // A command line it cannot read at all is said in the document too.
    const auto wrong = runTool ({ "in.wav", "-o", "x.wav", "--level", "loud", "--report", "json" }, folder.path);
    EXPECT_EQ (wrong.exitCode, 2);
    ASSERT_TRUE (isOneJsonDocument (folder, wrong.out)) << wrong.out;
    EXPECT_TRUE (contains (wrong.out, "\"error\": \"--level loud: not a number\"")) << wrong.out;
}

// A damaged FLAC among good files: its entry carries the damage.
TEST (ReportOnEveryEnd, ADamagedFileHasItsEntry)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "good.wav", programme (2, kRate, kRate), kRate);
    writeSoundFile (folder / "bad.flac", programme (2, 4 * kRate, kRate), kRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    auto bytes = readWholeFile (folder / "bad.flac");
    for (size_t i = 0; i < 400; ++i)
        bytes[bytes.size() * 6 / 10 + i] = static_cast<char> (i * 37 + 11);
    std::ofstream (folder / "bad.flac", std::ios::binary) << bytes;
    fs::create_directory (folder / "out");

    const auto result = runTool ({ "bad.flac", "good.wav", "-O", "out", "--report", "json", "--bypass" }, folder.path);
    EXPECT_EQ (result.exitCode, 1);
    ASSERT_TRUE (isOneJsonDocument (folder, result.out)) << result.out;
    EXPECT_TRUE (contains (entryOf (result.out, "bad.flac"), "\"written\": false, \"error\": \"bad.flac: damaged (")) << result.out;
    EXPECT_TRUE (contains (entryOf (result.out, "good.wav"), "\"written\": true, \"error\": null")) << result.out;
}

// Ctrl-C in a batch once the first file is written: that one is in the
// report with its figures and its plot is drawn; the others are interrupted.
TEST (InterruptThreads, AnInterruptedBatchReportsWhatWasWritten)
{
    TemporaryFolder folder;
    writeSoundFile (folder / "a.wav", programme (2, kRate, kRate), kRate);
    for (const char* name : { "b.wav", "c.wav" })
        writeSoundFile (folder / name, programme (2, 60 * kRate, kRate), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    fs::create_directory (folder / "out");

    ToolRunOptions run;
    run.interruptWhen = [&folder] { return fs::exists (folder / "plot-a.wav.png"); };
    const auto result = runTool ({ "a.wav", "b.wav", "c.wav", "-O", "out", "--plot", "plot.png", "--report", "json", "--bypass", "--block", "16" },
                                 folder.path, run);
    EXPECT_EQ (result.exitCode, 130);
    EXPECT_LT (result.secondsFromInterruptToExit, kSecondsToEnd);
    ASSERT_TRUE (isOneJsonDocument (folder, result.out)) << result.out;
    EXPECT_TRUE (contains (entryOf (result.out, "a.wav"), "\"written\": true, \"error\": null")) << result.out;
    EXPECT_TRUE (contains (entryOf (result.out, "a.wav"), "\"after\": {\"integrated_lufs\": -")) << result.out;
    EXPECT_TRUE (fs::exists (folder / "out/a.wav"));
    for (const char* name : { "b.wav", "c.wav" })
    {
        EXPECT_TRUE (contains (entryOf (result.out, name), std::string ("\"written\": false, \"error\": \"out/") + name + ": interrupted; not written\""))
            << result.out;
        EXPECT_TRUE (contains (result.err, std::string ("out/") + name + ": interrupted; not written")) << result.err;
        EXPECT_FALSE (fs::exists (folder / (std::string ("out/") + name)));
    }
    EXPECT_FALSE (hasTemporaryFile (folder, "out"));
}

// in.wav rendered to out.wav while the syncs of `stalled` hang, interrupted
// once `ready`: the watchdog has to end the program, within a second.
ToolResult interruptedWhileSyncing (const TemporaryFolder& folder, const std::string& stalled, std::function<bool()> ready,
                                    std::vector<std::string> more)
{
    writeSoundFile (folder / "in.wav", programme (2, kRate, kRate), kRate);
    ToolRunOptions run;
    run.environment = withFault ("QUILLMAR_FAULT_FSYNC=stall");
    run.environment.push_back ("QUILLMAR_FAULT_FSYNC_OF=" + stalled);
    run.interruptWhen = std::move (ready);
    std::vector<std::string> args { "in.wav", "-o", "out.wav", "--report", "json", "--bypass" };
    args.insert (args.end(), more.begin(), more.end());
    const auto result = runTool (args, folder.path, run);
    EXPECT_EQ (result.exitCode, 130);
    EXPECT_LT (result.secondsFromInterruptToExit, kSecondsToEnd);
    EXPECT_TRUE (isOneJsonDocument (folder, result.out)) << result.out;
    return result;
}

// The disk hangs while the plot is being written: the audio is written and
// said so, the plot is not.
TEST (InterruptThreads, AnInterruptWhileThePlotIsWrittenStillReports)
{
    TemporaryFolder folder;
    const auto result = interruptedWhileSyncing (
        folder, "plot.png", [&folder] { return fs::exists (folder / "out.wav") && hasTemporaryFile (folder); }, { "--plot", "plot.png" });
    EXPECT_TRUE (contains (result.out, "\"written\": true, \"error\": \"plot.png: interrupted; not written\"")) << result.out;
    EXPECT_TRUE (contains (result.err, "plot.png: interrupted; not written")) << result.err;
    EXPECT_FALSE (fs::exists (folder / "plot.png"));
    EXPECT_FALSE (hasTemporaryFile (folder));
}

// The output was moved into place, but its job has not said so yet (the
// folder's sync hangs): it is written, and the report says so.
TEST (InterruptThreads, AnOutputMovedIntoPlaceIsWrittenEvenWhenInterruptedJustThen)
{
    TemporaryFolder folder;
    const auto result = interruptedWhileSyncing (folder, "folders", [&folder] { return fs::exists (folder / "out.wav"); }, {});
    EXPECT_TRUE (contains (result.out, "\"written\": true, \"error\": null")) << result.out;
    EXPECT_TRUE (result.err.empty()) << result.err;
    EXPECT_TRUE (fs::exists (folder / "out.wav"));
}
} // namespace
