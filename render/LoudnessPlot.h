#pragma once

#include "RenderJob.h"

#include <string>

namespace quillmar::render
{
// Draws the short-term loudness of one job before and after, with the target
// level (and the --normalize target), into a PNG written safely to job.plot;
// `replace`: as --force; `mark` is set just before the PNG is moved into
// place. False with the reason.
bool writeLoudnessPlot (const Job& job, const JobResult& result, bool replace, CommitMark& mark, std::string& error);
} // namespace quillmar::render
