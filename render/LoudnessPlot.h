#pragma once

#include "RenderJob.h"

#include <string>

namespace quillmar::render
{
// Draws the short-term loudness of one job before and after, with the target
// level, into a PNG written safely to job.plot. False with the reason.
bool writeLoudnessPlot (const Job& job, const JobResult& result, std::string& error);
} // namespace quillmar::render
