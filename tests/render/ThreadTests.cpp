// The measurements run on threads of their own beside each render (and
// beside the decoding of a delivery format's output), and jobs run side by
// side: whatever the threads do, a batch reports and writes what each file
// gives alone. (The thread-checking build runs this suite too.)

#include "SoundFiles.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

namespace
{
using namespace quillmar::testing;

constexpr int kRate = 48000;

// A file's entry in a JSON report past the file names: formats, settings,
// loudness, normalisation and ride.
std::string entryFor (const std::string& report, const std::string& input)
{
    const auto named = report.find ("{\"input\": \"" + input + "\"");
    const auto start = report.find ("\"input_format\"", named);
    if (named == std::string::npos || start == std::string::npos)
        return {};
    return report.substr (start, report.find ("}}", start) - start);
}

TEST (RenderThreads, MeasuredNormalisedBatchGivesWhatEachFileGivesAlone)
{
    TemporaryFolder folder;
    // The delivery formats too, whose outputs are decoded and measured.
    const std::vector<std::string> names { "a.wav", "b.wav", "c.wav", "d.mp3", "e.ogg", "f.opus" };
    const int formats[] = { SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_DOUBLE,
                            SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_OGG | SF_FORMAT_VORBIS, SF_FORMAT_OGG | SF_FORMAT_OPUS };
    for (size_t i = 0; i < names.size(); ++i)
        writeSoundFile (folder / names[i], programme (static_cast<int> (i % 2) + 1, 5 * kRate, kRate, static_cast<unsigned> (i + 2)), kRate, formats[i]);
    std::filesystem::create_directory (folder / "batch");
    std::filesystem::create_directory (folder / "alone");
    const std::vector<std::string> settings { "--normalize", "-18", "--report", "json", "--level", "-8" };

    auto args = names;
    args.insert (args.end(), { "-O", "batch", "--jobs", "3", "--plot", "batch/plot.png" });
    args.insert (args.end(), settings.begin(), settings.end());
    // Some of the files cannot reach the target under the ceiling: written, with warnings.
    const auto batch = runTool (args, folder.path);
    ASSERT_EQ (batch.exitCode, 3) << batch.err;

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        auto single = std::vector<std::string> { name, "-O", "alone" };
        single.insert (single.end(), settings.begin(), settings.end());
        const auto alone = runTool (single, folder.path);
        ASSERT_NE (alone.exitCode, 1) << alone.err;
        const auto entry = entryFor (batch.out, name);
        ASSERT_FALSE (entry.empty()) << batch.out;
        EXPECT_EQ (entry, entryFor (alone.out, name));
        EXPECT_EQ (readSoundFileAs<double> (folder / ("batch/" + name)).channels, readSoundFileAs<double> (folder / ("alone/" + name)).channels);
    }
}
} // namespace
