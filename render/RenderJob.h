#pragma once

#include "Loudness.h"
#include "Options.h"
#include "SoundFile.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace quillmar::render
{
// One input checked and paired with its outputs before anything is written.
struct Job
{
    std::string input, output, plot;
    SoundFormat inputFormat, outputFormat;
};

// The settings as the processor's parameters hold them after snapping.
struct AppliedSettings
{
    float level = 0.0f, sense = 0.0f, amount = 0.0f, sideChain = 0.0f; // normalised 0..1
    bool enabled = true;

    double levelDb() const { return 12.0 * level - 12.0; }
    double senseDb() const { return 30.0 * sense - 60.0; }
    double amountPercent() const { return 100.0 * amount; }
    double sideChainPercent() const { return 100.0 * sideChain; }
};

struct RideSummary
{
    bool measured = false;
    double smallestDb = 0.0, largestDb = 0.0, meanDb = 0.0;
};

struct JobResult
{
    bool done = false;
    int64_t frames = 0;
    AppliedSettings settings;
    LoudnessSummary before, after;
    RideSummary ride;
    std::vector<float> shortTermBefore, shortTermAfter;
};

// Levels one file through a fresh processor, in host-sized blocks, into a
// temporary file renamed over the output at the end. `measure` adds the
// loudness and ride measurements. False with a one-line reason (without the
// file name) on failure or interruption; nothing is left behind then.
bool renderJob (const Job& job, const Options& options, bool measure, std::atomic<int64_t>& framesDone,
                JobResult& result, std::string& error);
} // namespace quillmar::render
