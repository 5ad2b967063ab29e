#include "Plan.h"

#include <filesystem>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>

namespace quillmar::render
{
namespace fs = std::filesystem;

namespace
{
bool sameFile (const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::equivalent (a, b, ec) && ! ec;
}

// Spelled the same once made absolute: catches two jobs aiming at one new file.
std::string normalised (const std::string& path)
{
    std::error_code ec;
    const auto absolute = fs::weakly_canonical (fs::absolute (path, ec), ec);
    return ec ? path : absolute.string();
}

std::string seconds (const SoundFormat& f)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision (1) << static_cast<double> (f.frames) / f.sampleRate << " s";
    return text.str();
}

std::string plotPathFor (const Options& options, const std::string& input)
{
    if (options.plot.empty() || options.inputs.size() == 1)
        return options.plot;
    const fs::path plot (options.plot);
    const auto name = plot.stem().string() + "-" + fs::path (input).stem().string() + plot.extension().string();
    return (plot.parent_path() / name).string();
}

class Checker
{
public:
    Checker (const Options& o, Plan& p) : options (o), plan (p) {}

    void checkOutputFolder()
    {
        if (options.outputFolder.empty())
            return;
        std::error_code ec;
        if (! fs::is_directory (options.outputFolder, ec))
            fail (options.outputFolder, fs::exists (options.outputFolder, ec) ? "not a folder" : "no such folder");
    }

    std::unique_ptr<SoundReader> openSideChain()
    {
        if (options.sideChain.empty())
            return nullptr;
        std::string error;
        auto reader = SoundReader::open (options.sideChain, error);
        if (reader == nullptr)
            fail (options.sideChain, error);
        return reader;
    }

    void addJob (const std::string& input, const SoundReader* sideChain)
    {
        std::string error;
        const auto reader = SoundReader::open (input, error);
        if (reader == nullptr)
        {
            fail (input, error);
            return;
        }

        Job job;
        job.input = input;
        job.inputFormat = reader->format();
        job.output = options.output.empty() ? (fs::path (options.outputFolder) / fs::path (input).filename()).string()
                                            : options.output;
        job.plot = plotPathFor (options, input);

        if (sideChain != nullptr)
            checkSideChain (job, sideChain->format());

        // One problem per output: where it goes first, then what it holds.
        if (checkTarget (job.output))
        {
            std::string note;
            if (! outputFormatFor (job.output, job.inputFormat, job.outputFormat, error, note))
                fail (job.output, error);
            else if (! note.empty())
                plan.notes.push_back (job.output + ": " + note);
        }

        if (! job.plot.empty())
            checkTarget (job.plot);
        plan.jobs.push_back (job);
    }

private:
    void checkSideChain (const Job& job, const SoundFormat& sc)
    {
        if (sc.sampleRate != job.inputFormat.sampleRate)
            fail (options.sideChain, "sample rate " + std::to_string (sc.sampleRate) + " Hz differs from " + job.input
                                         + "'s " + std::to_string (job.inputFormat.sampleRate) + " Hz; resample it first");
        else if (sc.frames < job.inputFormat.frames)
            plan.notes.push_back (options.sideChain + ": shorter than " + job.input + " (" + seconds (sc) + " against "
                                  + seconds (job.inputFormat) + "); padding the sidechain with silence");
    }

    // An output must not be an input, the sidechain or another job's output,
    // and must not exist unless --force.
    bool checkTarget (const std::string& target)
    {
        for (const auto& input : options.inputs)
            if (sameFile (target, input))
                return fail (target, "is also an input; choose another output");
        if (! options.sideChain.empty() && sameFile (target, options.sideChain))
            return fail (target, "is the sidechain input; choose another output");
        if (! claimed.insert (normalised (target)).second)
            return fail (target, "would be written twice; give the inputs different names");

        std::error_code ec;
        const auto status = fs::status (target, ec);
        if (fs::is_directory (status))
            return fail (target, "is a folder");
        if (fs::exists (status) && ! fs::is_regular_file (status))
            return fail (target, "is not a regular file; choose another output"); // e.g. /dev/null: never renamed over
        if (fs::exists (status) && ! options.force)
            return fail (target, "exists; add --force to replace it");
        if (! fs::is_directory (fs::path (normalised (target)).parent_path(), ec))
            return fail (target, "no such folder");
        return true;
    }

    bool fail (const std::string& file, const std::string& problem)
    {
        plan.errors.push_back (file + ": " + problem);
        return false;
    }

    const Options& options;
    Plan& plan;
    std::set<std::string> claimed;
};
} // namespace

Plan planJobs (const Options& options)
{
    Plan plan;
    Checker checker (options, plan);
    checker.checkOutputFolder();
    const auto sideChain = checker.openSideChain();
    if (! plan.errors.empty())
        return plan;
    for (const auto& input : options.inputs)
        checker.addJob (input, sideChain.get());
    return plan;
}
} // namespace quillmar::render
