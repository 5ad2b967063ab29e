#pragma once

#include "RenderJob.h"

#include <string>
#include <vector>

namespace quillmar::render
{
// What became of one job, as the report tells it.
struct JobOutcome
{
    const Job* job = nullptr;
    const JobResult* result = nullptr; // the figures, where the output was written
    std::string error;                 // the line saying what failed, or empty
};

// The settings as applied: "Level -6.000 dB, Sense -60.00 dB, Amount 100.0 %, SideChain 0.0 %".
std::string settingsLine (const AppliedSettings& settings);

// The report of every job, in input order: the text one shows the files
// written; the JSON one has an entry for every input, with its error where
// it has one, and the error of the whole run (a wrong command line), if any.
std::string textReport (const std::vector<JobOutcome>& outcomes);
std::string jsonReport (const std::vector<JobOutcome>& outcomes, const std::string& runError = {});
} // namespace quillmar::render
