#pragma once

#include "Loudness.h"
#include "RenderJob.h"

#include <render/metadata/Metadata.h>

#include <string>
#include <vector>

namespace quillmar::render
{
// What one output carries of its input's metadata: read from the input as
// the job starts, given to the writer in the output's form before the first
// sample, and again, with the loudness of the file as written (where a
// version-2 bext records it), as the writer completes the file.
class JobMetadata
{
public:
    JobMetadata (const Job& job, const Options& options, const AppliedSettings& settings);

    // The written file's loudness is wanted, and must be measured.
    bool wantsLoudness() const { return wanted; }

    const metadata::Carried& carried() const { return current; }
    // The same, with the loudness of what was written.
    const metadata::Carried& withLoudness (const LoudnessSummary& written);

    // For the report; and one line for standard error per kind dropped.
    const metadata::Summary& summary() const { return current.summary; }
    std::vector<std::string> warnings (const std::string& output) const;

private:
    metadata::Metadata input;
    metadata::Output output;
    metadata::Carried current;
    bool wanted;
};
} // namespace quillmar::render
