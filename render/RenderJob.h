#pragma once

#include "Loudness.h"
#include "NormalizeGain.h"
#include "Options.h"
#include "SafeOutput.h"
#include "SoundFormat.h"

#include <render/metadata/Metadata.h>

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
    SoundFormat inputFormat;
    OutputFormat outputFormat;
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
    int64_t framesPromised = 0;   // what the input's header says it holds (0: it does not say)
    int64_t nonFiniteSamples = 0; // in the input, rendered as silence
    int64_t clippedSamples = 0;   // by the output's integer sample type
    std::string outputContainer;  // as written: "RF64" where a WAV outgrew 4 GiB
    AppliedSettings settings;
    LoudnessSummary before, after; // after: the output as written, normalised or not
    RideSummary ride;              // the processor's own gain
    NormalizeResult normalize;
    std::vector<float> shortTermBefore, shortTermAfter;
    metadata::Summary metadata;        // what the output carries of the input's metadata, and what it dropped
    std::vector<std::string> warnings; // lines for standard error, each naming its file
};

// Levels one file through a fresh processor, in host-sized blocks, into a
// temporary file moved to the output's name at the end (`mark` is set just
// before the move), with what it carries of the input's metadata. `measure`
// adds the loudness and ride measurements (of a delivery format's output as
// it decodes), `framesDone` counts the progress (twice the input's frames
// with --normalize: render, then write). False with one line naming the file on
// failure or interruption; nothing is left behind then. 32-bit integer and
// 64-bit float files go through the processor's double-precision callback,
// all others through the single-precision one.
bool renderJob (const Job& job, const Options& options, bool measure, std::atomic<int64_t>& framesDone, JobResult& result,
                CommitMark& mark, std::string& error);

// How far the output's rounding (and dither) can move its true peak, as a
// share of full scale: the gain of the widest reconstruction times the
// largest error of one sample. With --normalize it is kept clear of the ceiling.
double truePeakRoundingSlack (int format, bool dither);
} // namespace quillmar::render
