// quillmar-render: levels whole files through the plug-in's own processor,
// block by block as a host does, with a loudness report and plot.

#include "Console.h"
#include "Interrupt.h"
#include "LoudnessPlot.h"
#include "Options.h"
#include "Plan.h"
#include "Report.h"
#include "SafeOutput.h"

#include <JuceHeader.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace
{
using namespace quillmar::render;

constexpr int kUsageError = 2;
constexpr int kFileError = 1;

struct Batch
{
    enum State : char
    {
        waiting,
        rendering,
        finished,
        failedJob
    };

    Batch (const Options& o, const Plan& p, Console& c, bool m)
        : options (o), plan (p), console (c), measure (m), results (p.jobs.size()), states (p.jobs.size())
    {
    }

    const Options& options;
    const Plan& plan;
    Console& console;
    bool measure;
    std::vector<JobResult> results;
    std::vector<std::atomic<State>> states;
    std::atomic<int> next { 0 }, done { 0 }, failed { 0 };
    std::atomic<int64_t> framesDone { 0 };

    void work()
    {
        for (int i = next++; i < static_cast<int> (plan.jobs.size()) && ! interrupted(); i = next++)
        {
            const auto index = static_cast<size_t> (i);
            states[index] = rendering;
            const State outcome = renderOne (index);
            states[index] = outcome;
            failed += outcome == finished ? 0 : 1;
            ++done;
        }
    }

    // Whatever goes wrong in a job, an exception included, is that file's
    // one line; the other files go on. A job an interruption stopped stays
    // "rendering": it is said at the end with those that never started.
    State renderOne (size_t index)
    {
        const auto& job = plan.jobs[index];
        std::string error;
        bool rendered = false;
        try
        {
            rendered = renderJob (job, options, measure, framesDone, results[index], error);
        }
        catch (const std::exception& e)
        {
            error = job.output + ": " + e.what() + "; not written";
        }
        catch (...)
        {
            error = job.output + ": failed; not written";
        }
        for (const auto& warning : results[index].warnings)
            console.message (warning);
        if (rendered)
            return finished;
        if (interrupted())
            return rendering;
        console.message (error);
        return failedJob;
    }

    // One line for every output an interruption left unwritten.
    void sayWhatWasNotWritten()
    {
        for (size_t i = 0; i < plan.jobs.size(); ++i)
            if (states[i] == waiting || states[i] == rendering)
                console.message (plan.jobs[i].output + ": interrupted; not written");
    }
};

// The watchdog's words while the batch runs; taken back before it goes.
struct LastWordsForBatch
{
    explicit LastWordsForBatch (Batch& batch)
    {
        setLastWords ([&batch] {
            removeTemporaryFilesNow();
            batch.sayWhatWasNotWritten();
        });
    }
    ~LastWordsForBatch() { setLastWords ({}); }
};

int run (const Options& options)
{
    Console console;
    const auto plan = planJobs (options);
    for (const auto& error : plan.errors)
        console.message (error);
    if (! plan.errors.empty())
        return kFileError;
    for (const auto& note : plan.notes)
        console.message (note);

    Batch batch (options, plan, console, options.report != ReportFormat::none || ! options.plot.empty());
    int64_t totalFrames = 0;
    for (const auto& job : plan.jobs)
        totalFrames += job.inputFormat.frames * (options.normalize.on ? 2 : 1);

    std::optional<LastWordsForBatch> lastWords (batch);
    const int files = static_cast<int> (plan.jobs.size());
    std::vector<std::thread> workers;
    for (int i = 0; i < std::min (options.jobs, files); ++i)
        workers.emplace_back ([&batch] { batch.work(); });
    while (batch.done < files && ! interrupted())
    {
        console.progress (batch.framesDone, totalFrames, batch.done, files);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    for (auto& w : workers)
        w.join();
    console.endProgress();

    if (interrupted())
    {
        lastWords.reset();
        batch.sayWhatWasNotWritten();
        return kInterruptedStatus;
    }

    for (size_t i = 0; i < plan.jobs.size(); ++i)
    {
        std::string error;
        if (batch.results[i].done && ! plan.jobs[i].plot.empty() && ! writeLoudnessPlot (plan.jobs[i], batch.results[i], options.force, error))
        {
            console.message (plan.jobs[i].plot + ": " + error);
            ++batch.failed;
        }
    }
    lastWords.reset();

    if (options.report == ReportFormat::text)
        std::fputs (textReport (plan.jobs, batch.results).c_str(), stdout);
    else if (options.report == ReportFormat::json)
        std::fputs (jsonReport (plan.jobs, batch.results).c_str(), stdout);
    if (std::fflush (stdout) != 0)
        return kFileError;
    return batch.failed > 0 ? kFileError : 0;
}
} // namespace

int main (int argc, char** argv)
{
    installSignalHandlers();

    const auto parsed = parseCommandLine (std::vector<std::string> (argv + 1, argv + argc));
    if (parsed.help)
    {
        std::fputs (usage(), stdout);
        return 0;
    }
    if (! parsed.options)
    {
        std::fprintf (stderr, "quillmar-render: %s (see quillmar-render --help)\n", parsed.error.c_str());
        return kUsageError;
    }
    // The framework's shutdown releases its font library with the plot's
    // typefaces; nothing here opens a window or needs a display.
    const juce::ScopedJuceInitialiser_GUI framework;
    return run (*parsed.options);
}
