#pragma once

#include "Options.h"
#include "RenderJob.h"

#include <string>
#include <vector>

namespace quillmar::render
{
// Every check that can be made before writing: inputs and sidechain readable
// and supported, outputs named, free (or --force) and distinct from every
// input. Errors are one line each, naming the file; notes (a short sidechain,
// a narrower sample type) are for standard error but do not stop the run.
struct Plan
{
    std::vector<Job> jobs;
    std::vector<std::string> errors, notes;
};

Plan planJobs (const Options& options);
} // namespace quillmar::render
