#pragma once

#include "Options.h"

namespace quillmar::render
{
// What --normalize did, as the report shows it.
struct NormalizeResult
{
    bool on = false;
    double targetLufs = 0.0, truePeakCeilingDbtp = 0.0;
    double gainDb = 0.0;
    bool limitedByTruePeak = false;
    bool measurable = true; // false: silent, or nothing above the -70 LUFS gate; no gain
};

// The constant gain after the processor. The first guess is the target less
// the rendering's loudness; the written output is then measured again, and
// the gain corrected while it misses, because the -70 LUFS gate lets blocks
// of quiet material in or out as the gain moves them. Whatever the target,
// the gain stops where the true peak, after the output format's rounding,
// would pass the ceiling.
class NormalizeGain
{
public:
    // `truePeakSlack`: how far the true peak of the written samples can lie
    // above the rendering's true peak times the gain, as a share of the ceiling.
    NormalizeGain (const Normalize& asked, double renderedLufs, double renderedTruePeakDbtp, double truePeakSlack);

    double linear() const;

    // After writing with linear(): true when the gain changed and the
    // output is to be written again.
    bool correct (double writtenLufs);

    const NormalizeResult& result() const { return state; }

    // Close enough: far below the 0.1 LU anyone could hear or a meter shows.
    static constexpr double kToleranceLu = 0.01;
    static constexpr int kMostWrites = 4;

private:
    void aimAt (double gainDb);

    NormalizeResult state;
    double largestGainDb;
    int writes = 0;
};
} // namespace quillmar::render
