/*
 * Reads the input's metadata once per job and derives the metadata to carry into the output. If
 * the output wants loudness figures, the carried metadata is derived again after measuring.
 * `warnings` reads whichever carried set is current.
 */
#include "JobMetadata.h"

#include "Report.h"

#include <cstdio>

namespace quillmar::render
{
namespace
{
// What was done, for the bext's CodingHistory line.
std::string processing (const Options& options, const AppliedSettings& settings)
{
    std::string text = "Quillmar, " + settingsLine (settings);
    if (options.normalize.on)
    {
        char line[96];
        // Adds text such as "; normalized to -23.0 LUFS, true peak at most -1.0 dBTP".
        std::snprintf (line, sizeof line, "; normalized to %.1f LUFS, true peak at most %.1f dBTP", options.normalize.targetLufs,
                       options.normalize.truePeakCeilingDbtp);
        text += line;
    }
    return text;
}
} // namespace

JobMetadata::JobMetadata (const Job& job, const Options& options, const AppliedSettings& settings)
    : input (metadata::readMetadata (job.input))
{
    const auto& layout = job.outputFormat.layout;
    output.format = layout.format;
    output.sampleRate = layout.sampleRate;
    output.channels = layout.channels;
    output.processing = processing (options, settings);
    output.strip = options.stripMetadata;
    // Decided once, before any figures exist. This decides whether `withLoudness` ever recomputes.
    wanted = metadata::wantsLoudnessFigures (input, output);
    // Carried without loudness figures. This stays in use unless `withLoudness` replaces it.
    current = metadata::carry (input, output);
}

const metadata::Carried& JobMetadata::withLoudness (const LoudnessSummary& written)
{
    // When figures are not wanted, `written` is ignored and the first carried set is returned.
    if (wanted)
    {
        output.figures = { written.integratedLufs, written.rangeLu, written.truePeakDbtp, written.maxMomentaryLufs, written.maxShortTermLufs };
        // Carried again from the stored input metadata, so `summary` and `warnings` afterwards
        // reflect the version with figures.
        current = metadata::carry (input, output);
    }
    return current;
}

std::vector<std::string> JobMetadata::warnings (const std::string& outputName) const
{
    std::vector<std::string> lines;
    for (const auto& line : metadata::warningLines (current.summary))
        lines.push_back (outputName + ": " + line);
    return lines;
}
} // namespace quillmar::render
