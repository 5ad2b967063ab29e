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

// Where one job stands. The worker writes `error` and its result before it
// stores the state, and the main thread the plot's error before it stores
// plotDone, so that whoever reads a state (the watchdog too) reads them whole.
struct JobStatus
{
    enum State : char
    {
        waiting,
        rendering,
        finished,
        failed
    };
    std::atomic<State> state { waiting };
    std::string error;
    CommitMark audio, plot;
    std::atomic<bool> plotDone { false };
    std::string plotError;
};

struct Batch
{
    Batch (const Options& o, const Plan& p, Console& c, bool m)
        : options (o), plan (p), console (c), measure (m), results (p.jobs.size()), statuses (p.jobs.size())
    {
    }

    const Options& options;
    const Plan& plan;
    Console& console;
    bool measure;
    std::vector<JobResult> results;
    std::vector<JobStatus> statuses;
    std::atomic<int> next { 0 }, done { 0 };
    std::atomic<int64_t> framesDone { 0 };
    size_t plotted = 0; // the main thread's: jobs looked at for their plot

    void work()
    {
        for (int i = next++; i < static_cast<int> (plan.jobs.size()) && ! interrupted(); i = next++)
        {
            const auto index = static_cast<size_t> (i);
            statuses[index].state = JobStatus::rendering;
            statuses[index].state.store (renderOne (index), std::memory_order_release);
            ++done;
        }
    }

    // Whatever goes wrong in a job, an exception included, is that file's
    // one line; the other files go on. A job an interruption stopped stays
    // "rendering": it is said at the end with those that never started.
    JobStatus::State renderOne (size_t index)
    {
        const auto& job = plan.jobs[index];
        auto& status = statuses[index];
        bool rendered = false;
        try
        {
            rendered = renderJob (job, options, measure, framesDone, results[index], status.audio, status.error);
        }
        catch (const std::exception& e)
        {
            status.error = job.output + ": " + e.what() + "; not written";
        }
        catch (...)
        {
            status.error = job.output + ": failed; not written";
        }
        for (const auto& warning : results[index].warnings)
            console.message (warning);
        if (rendered)
            return JobStatus::finished;
        if (interrupted())
            return JobStatus::rendering;
        console.message (status.error);
        return JobStatus::failed;
    }

    // The plots of the jobs finished so far, in order, on the main thread.
    void drawPlots()
    {
        for (; plotted < plan.jobs.size(); ++plotted)
        {
            auto& status = statuses[plotted];
            const auto state = status.state.load (std::memory_order_acquire);
            if (state == JobStatus::waiting || state == JobStatus::rendering)
                return;
            const auto& job = plan.jobs[plotted];
            std::string error;
            if (state == JobStatus::finished && ! job.plot.empty() && ! writeLoudnessPlot (job, results[plotted], options.force, status.plot, error))
            {
                status.plotError = job.plot + ": " + error;
                console.message (status.plotError);
            }
            status.plotDone.store (true, std::memory_order_release);
        }
    }

    // What became of each job as far as anyone can tell now: the watchdog
    // calls this while jobs may still be running, after the temporary files
    // are gone, when a job that renamed its output but has not said so yet
    // is known by the file under the output's name.
    std::vector<JobOutcome> outcomes() const
    {
        std::vector<JobOutcome> all;
        for (size_t i = 0; i < plan.jobs.size(); ++i)
        {
            const auto& job = plan.jobs[i];
            const auto& status = statuses[i];
            JobOutcome outcome { &job, nullptr, {} };
            const auto state = status.state.load (std::memory_order_acquire);
            const bool written = state == JobStatus::finished || status.audio.landedAt (job.output);
            if (state == JobStatus::failed)
                outcome.error = status.error;
            else if (! written)
                outcome.error = job.output + ": interrupted; not written";
            else
            {
                outcome.result = &results[i];
                const bool plotted = status.plotDone.load (std::memory_order_acquire) || status.plot.landedAt (job.plot);
                if (! job.plot.empty() && ! plotted)
                    outcome.error = job.plot + ": interrupted; not written";
                else if (status.plotDone.load (std::memory_order_acquire))
                    outcome.error = status.plotError;
            }
            all.push_back (outcome);
        }
        return all;
    }

    // The lines and the report an interruption leaves.
    void sayWhatBecameOfEachJob (const std::vector<JobOutcome>& all)
    {
        for (const auto& outcome : all)
            if (outcome.error.find (": interrupted; not written") != std::string::npos)
                console.message (outcome.error);
    }
};

void printReport (const Options& options, const std::vector<JobOutcome>& outcomes)
{
    if (options.report == ReportFormat::text)
        std::fputs (textReport (outcomes).c_str(), stdout);
    else if (options.report == ReportFormat::json)
        std::fputs (jsonReport (outcomes).c_str(), stdout);
    std::fflush (stdout);
}

// Every input failed or passed its checks; none is rendered once one failed.
int refuse (const Options& options, const Plan& plan, Console& console)
{
    for (const auto& error : plan.errors)
        console.message (error);
    std::vector<JobOutcome> outcomes;
    for (size_t i = 0; i < plan.jobs.size(); ++i)
        outcomes.push_back ({ &plan.jobs[i], nullptr,
                              ! plan.jobErrors[i].empty() ? plan.jobErrors[i]
                                                          : plan.jobs[i].output + ": not written: " + plan.errors.front() });
    if (options.report == ReportFormat::json)
        std::fputs (jsonReport (outcomes).c_str(), stdout);
    std::fflush (stdout);
    return kFileError;
}

int run (const Options& options)
{
    Console console;
    const auto plan = planJobs (options);
    if (! plan.errors.empty())
        return refuse (options, plan, console);
    for (const auto& note : plan.notes)
        console.message (note);

    Batch batch (options, plan, console, options.report != ReportFormat::none || ! options.plot.empty());
    int64_t totalFrames = 0;
    for (const auto& job : plan.jobs)
        totalFrames += job.inputFormat.frames * (options.normalize.on ? 2 : 1);

    // Should the program not stop by itself in time after an interruption,
    // the watchdog removes what is unfinished and says what became of each job.
    setLastWords ([&batch, &options] {
        removeTemporaryFilesNow();
        const auto outcomes = batch.outcomes();
        batch.sayWhatBecameOfEachJob (outcomes);
        printReport (options, outcomes);
    });

    const int files = static_cast<int> (plan.jobs.size());
    std::vector<std::thread> workers;
    for (int i = 0; i < std::min (options.jobs, files); ++i)
        workers.emplace_back ([&batch] { batch.work(); });
    while (batch.done < files && ! interrupted())
    {
        console.progress (batch.framesDone, totalFrames, batch.done, files);
        batch.drawPlots();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    for (auto& w : workers)
        w.join();
    console.endProgress();
    batch.drawPlots();

    int status = 0;
    sayLastWords ([&] {
        const auto outcomes = batch.outcomes();
        if (interrupted())
            batch.sayWhatBecameOfEachJob (outcomes);
        printReport (options, outcomes);
        for (const auto& outcome : outcomes)
            status = ! outcome.error.empty() ? kFileError
                     : status == 0 && ! outcome.result->warnings.empty() ? kWrittenWithWarnings
                                                                          : status;
        if (std::ferror (stdout))
            status = kFileError;
    });
    return interrupted() ? kInterruptedStatus : status;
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
        if (parsed.jsonAsked)
            std::fputs (jsonReport ({}, parsed.error).c_str(), stdout);
        return kUsageError;
    }
    // The framework's shutdown releases its font library with the plot's
    // typefaces; nothing here opens a window or needs a display.
    const juce::ScopedJuceInitialiser_GUI framework;
    return run (*parsed.options);
}
