#pragma once

#include "RenderJob.h"

#include <string>
#include <vector>

namespace quillmar::render
{
// The loudness report of the finished jobs, in input order.
std::string textReport (const std::vector<Job>& jobs, const std::vector<JobResult>& results);
std::string jsonReport (const std::vector<Job>& jobs, const std::vector<JobResult>& results);
} // namespace quillmar::render
