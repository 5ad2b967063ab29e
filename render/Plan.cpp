/*
 * Checks every job before anything is written. For each input, Checker names an output (the -o
 * file, or the input's file name inside the -O folder) and a plot path, opens the input, and then
 * tests the sidechain, the target and what the output format can hold. All findings are appended
 * to the Plan it was given; the first failure recorded after a job's entry is also copied into
 * that job's jobErrors slot. planJobs checks the folder and opens the sidechain before adding any
 * job, and the claimed set spans all jobs.
 */
#include "Plan.h"

#include "DeliveryEncoding.h"
#include "SampleEncoder.h"
#include "SoundReader.h"
#include "SystemError.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <fcntl.h>

namespace quillmar::render
{
namespace fs = std::filesystem;

namespace
{
// Any error from the comparison counts as "not the same file", so a target that does not exist yet
// passes.
bool sameFile (const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::equivalent (a, b, ec) && ! ec;
}

// Spelled the same once made absolute: catches two jobs aiming at one new file.
std::string normalised (const std::string& path)
{
    std::error_code ec;
    // weakly_canonical resolves the part of the path that exists and keeps the rest, so a new
    // output still normalises; on error the path is used as given.
    const auto absolute = fs::weakly_canonical (fs::absolute (path, ec), ec);
    return ec ? path : absolute.string();
}

std::string seconds (const SoundFormat& f)
{
    std::ostringstream text;
    // For example, 96000 frames at 48000 Hz gives "2.0 s".
    text << std::fixed << std::setprecision (1) << static_cast<double> (f.frames) / f.sampleRate << " s";
    return text.str();
}

// With several inputs, one plot each, named after its output, whose name is
// already unique: --plot loud.png and the output take.wav give loud-take.wav.png.
std::string plotPathFor (const Options& options, const std::string& output)
{
    // With a single input, the --plot name is used as is, and an empty one stays empty.
    if (options.plot.empty() || options.inputs.size() == 1)
        return options.plot;
    const fs::path plot (options.plot);
    // The output's folder is dropped: plots/loud.png with out/take.wav gives
    // plots/loud-take.wav.png.
    const auto name = plot.stem().string() + "-" + fs::path (output).filename().string() + plot.extension().string();
    return (plot.parent_path() / name).string();
}

std::string oneDecimal (double value)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.1f", value);
    return text;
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
        // Once is_directory has failed, exists tells a file apart from a missing path.
        if (! fs::is_directory (options.outputFolder, ec))
            fail (options.outputFolder, fs::exists (options.outputFolder, ec) ? "not a folder" : "no such folder");
    }

    std::unique_ptr<SoundReader> openSideChain()
    {
        if (options.sideChain.empty())
            return nullptr;
        std::string error;
        auto reader = SoundReader::open (options.sideChain, error);
        // fail records the error, and the null reader makes planJobs mark every job as unchecked.
        if (reader == nullptr)
            fail (options.sideChain, error);
        return reader;
    }

    // `check`: false once the run is refused anyway (no folder, no
    // sidechain): the job is only named, for the report.
    void addJob (const std::string& input, const SoundReader* sideChain, bool check)
    {
        Job job;
        job.input = input;
        // With -o, every input aims at the same file, so checkTarget's claimed set rejects every
        // job after the first.
        job.output = options.output.empty() ? (fs::path (options.outputFolder) / fs::path (input).filename()).string()
                                            : options.output;
        job.plot = plotPathFor (options, job.output);
        plan.jobs.push_back (job);
        // Pushing an empty slot per job keeps jobErrors parallel to jobs; fail fills the last
        // slot.
        plan.jobErrors.emplace_back();
        if (! check)
            return;

        std::string error;
        const auto reader = SoundReader::open (input, error);
        if (reader == nullptr)
        {
            fail (input, error);
            return;
        }
        // inputFormat is set only once the reader opens; unchecked or unreadable jobs keep its
        // default.
        plan.jobs.back().inputFormat = reader->format();
        checkJob (plan.jobs.back(), sideChain);
    }

private:
    void checkJob (Job& job, const SoundReader* sideChain)
    {
        // A sidechain problem is recorded, but the output checks still run.
        if (sideChain != nullptr)
            checkSideChain (job, sideChain->format());

        // One problem per output: where it goes first, then what it holds.
        std::string error, note;
        // If the target is refused, the format and capacity checks are skipped, so each output
        // adds at most one line of its own.
        if (checkTarget (job.output))
        {
            if (! outputFormatFor (job.output, job.inputFormat, job.outputFormat, error, note))
                fail (job.output, error);
            else if (checkCapacity (job))
            {
                // A note is kept only for an output that passed every check.
                if (! note.empty())
                    plan.notes.push_back (job.output + ": " + note);
            }
        }
        // The plot is checked even when the output failed; jobErrors still holds the first
        // failure.
        if (! job.plot.empty())
            checkTarget (job.plot);
    }

    // AIFF's sizes are 32-bit; a delivery format's encoder takes only some
    // bitrates; and rounding to a coarse sample type can move the true peak
    // by more than a low ceiling leaves room for.
    bool checkCapacity (Job& job)
    {
        auto& out = job.outputFormat;
        const double bytes = static_cast<double> (job.inputFormat.frames) * out.layout.channels * bytesPerSample (out.layout.format);
        // For example, stereo 24-bit needs 6 bytes a frame, so anything past about 715.8 million
        // frames (about 4.1 hours at 48 kHz) is refused.
        if ((out.container == Container::aiff || out.container == Container::aifc) && bytes > 4294967295.0 - 4096.0)
            return fail (job.output, "AIFF holds at most 4 GiB; write .wav, which becomes RF64 past 4 GiB");
        if (isLossy (out.container))
        {
            out.encoding = encodingFor (out.container, out.layout, options);
            if (const auto problem = encodingProblem (out.container, out.layout, out.encoding); ! problem.empty())
                return fail (job.output, problem);
        }
        // Only integer sample types are checked; floating-point formats report 0 integer bits.
        if (! options.normalize.on || integerBits (out.layout.format) == 0)
            return true;
        // A ceiling of -1 dBTP gives about 0.891, so the check passes while the slack is at most
        // about 0.446.
        const double ceiling = std::pow (10.0, options.normalize.truePeakCeilingDbtp / 20.0);
        const double slack = truePeakRoundingSlack (out.layout.format, options.dither);
        if (slack <= ceiling / 2.0)
            return true;
        // Holding it would cost more than half the ceiling (6 dB) to rounding alone.
        return fail (job.output, sampleTypeName (out.layout.format) + " samples cannot keep the true peak under "
                                     + oneDecimal (options.normalize.truePeakCeilingDbtp) + " dBTP: their rounding"
                                     + (options.dither ? " and dither" : "") + " alone can add up to "
                                     + oneDecimal (20.0 * std::log10 (slack)) + " dBFS to it; set --true-peak "
                                     + oneDecimal (std::ceil (20.0 * std::log10 (2.0 * slack) * 10.0) / 10.0)
                                     + " or higher, or write a wider sample type");
    }

    void checkSideChain (const Job& job, const SoundFormat& sc)
    {
        // Only a different rate fails; a shorter sidechain gets a note, and a longer one passes
        // silently.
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
        // The insert fails when an earlier output or plot, of any job, already normalised to the
        // same path.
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
        // Normalising first gives a bare file name the working folder as its parent, instead of an
        // empty path.
        const auto folder = fs::path (normalised (target)).parent_path();
        if (! fs::is_directory (folder, ec))
            return fail (target, "no such folder");
        // AT_EACCESS tests with the effective IDs; creating a file needs both write and search
        // permission on the folder.
        if (::faccessat (AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            return fail (target, systemError ("cannot be created"));
        return true;
    }

    // The line for standard error, and the job's own problem for the report.
    bool fail (const std::string& file, const std::string& problem)
    {
        plan.errors.push_back (file + ": " + problem);
        // Only the first failure per job is copied. Failures recorded before any job exists go to
        // errors alone.
        if (! plan.jobErrors.empty() && plan.jobErrors.back().empty())
            plan.jobErrors.back() = plan.errors.back();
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
    // This is read after the folder and sidechain checks, so either failure leaves every job named
    // but unchecked.
    const bool checkable = plan.errors.empty();
    for (const auto& input : options.inputs)
        checker.addJob (input, sideChain.get(), checkable);
    return plan;
}
} // namespace quillmar::render
