#pragma once

#include "Options.h"

#include <cmath>
#include <vector>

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
    double offTargetLu = 0.0; // the output as written less the target
    bool reached() const { return ! measurable || (! limitedByTruePeak && std::abs (offTargetLu) <= kToleranceLu); }

    // Close enough: far below the 0.1 LU anyone could hear or a meter shows.
    static constexpr double kToleranceLu = 0.01;
};

// The constant gain after the processor, found on the output as written: the
// first guess is the target less the rendering's loudness; the written
// output is measured, and while it misses, the gain is corrected. The
// -70 LUFS gate lets blocks of quiet material in or out as the gain moves
// them, so the loudness can jump with the gain: once the target lies between
// two gains, the search narrows them down, and where no gain reaches the
// target (it lies within a jump), the output is written at the gain that
// comes closest and the report says how far it is. The gain never passes
// `largestGainDb`, where the true peak would pass the ceiling.
class NormalizeGain
{
public:
    NormalizeGain (const Normalize& asked, double renderedLufs, double largestGainDb);

    double gainDb() const { return state.gainDb; }

    // After writing with gainDb() and measuring the output: true when it is
    // to be written again, with the new gainDb(). `truePeakOverDb`: how far
    // the true peak of what was written passed the ceiling. A lossy
    // encoder moves the peak, and can take it past the ceiling at a gain
    // the rendering allowed: no gain from there up is tried again.
    bool next (double writtenLufs, double truePeakOverDb = 0.0);

    const NormalizeResult& result() const { return state; }

    // The most writings a search takes (the last one the best of the others).
    static constexpr int kMostWrites = 12;
    // Gains closer than this bracket a jump of the loudness, not a slope.
    static constexpr double kNarrowestDb = 0.001;
    // Each time the peak passes the ceiling the gain stops this much more
    // short of where it did, so the search cannot creep up on the ceiling.
    static constexpr double kHoldBackStepDb = 0.02;

private:
    struct Trial
    {
        double gainDb, offLu;
    };
    bool settle (const Trial& trial);
    bool holdBack (double writtenLufs, double truePeakOverDb);

    NormalizeResult state;
    double largestGainDb;
    std::vector<Trial> trials;
    int bracketed = 0; // steps taken between a gain below the target and one above
    int writes = 0, heldBack = 0;
    bool final = false;
};
} // namespace quillmar::render
