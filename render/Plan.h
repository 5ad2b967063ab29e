#pragma once

#include "Options.h"
#include "RenderJob.h"

#include <string>
#include <vector>

namespace quillmar::render
{
// Every check that can be made before writing: inputs and sidechain readable
// and supported, outputs and plots named, free (or --force), in folders that
// can be written and distinct from every input, and each output able to
// hold what is asked of it. Errors are one line each, naming the file; notes
// (a short sidechain, a narrower sample type) are for standard error but do
// not stop the run.
struct Plan
{
    std::vector<Job> jobs;                    // one per input, in order, those that failed their checks too
    std::vector<std::string> jobErrors;       // per job: its first problem, or empty
    std::vector<std::string> errors, notes;   // every line, in order
};

Plan planJobs (const Options& options);
} // namespace quillmar::render
