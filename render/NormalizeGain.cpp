#include "NormalizeGain.h"

#include <algorithm>
#include <cmath>

namespace quillmar::render
{
NormalizeGain::NormalizeGain (const Normalize& asked, double renderedLufs, double largest) : largestGainDb (largest)
{
    state.on = true;
    state.targetLufs = asked.targetLufs;
    state.truePeakCeilingDbtp = asked.truePeakCeilingDbtp;
    state.measurable = std::isfinite (renderedLufs);
    if (state.measurable)
        state.gainDb = std::min (asked.targetLufs - renderedLufs, largestGainDb);
}

// Writes the output at this trial's gain as the last one.
bool NormalizeGain::settle (const Trial& trial)
{
    final = true;
    state.offTargetLu = trial.offLu;
    state.limitedByTruePeak = trial.gainDb >= largestGainDb && trial.offLu < -NormalizeResult::kToleranceLu;
    if (trial.gainDb == state.gainDb)
        return false;
    state.gainDb = trial.gainDb;
    return true;
}

// The written output passed the ceiling at this gain: the largest gain drops
// below it by as much, and the search goes on beneath it with the trials
// that kept under the ceiling.
bool NormalizeGain::holdBack (double writtenLufs, double truePeakOverDb)
{
    ++heldBack;
    largestGainDb = std::min (largestGainDb, state.gainDb - truePeakOverDb - kHoldBackStepDb * heldBack);
    trials.erase (std::remove_if (trials.begin(), trials.end(), [this] (const Trial& t) { return t.gainDb > largestGainDb; }), trials.end());
    final = false;
    const double wanted = std::isfinite (writtenLufs) ? state.gainDb - (writtenLufs - state.targetLufs) : largestGainDb;
    state.gainDb = std::min (wanted, largestGainDb);
    return true;
}

bool NormalizeGain::next (double writtenLufs, double truePeakOverDb)
{
    if (! state.measurable)
        return false;
    ++writes;
    if (truePeakOverDb > 0.0)
        return holdBack (writtenLufs, truePeakOverDb);
    if (final)
        return false;
    // A loudness lost to the gate entirely reads as far below any target.
    const Trial trial { state.gainDb, std::isfinite (writtenLufs) ? writtenLufs - state.targetLufs : -1000.0 };
    trials.push_back (trial);
    if (std::abs (trial.offLu) <= NormalizeResult::kToleranceLu || (trial.offLu < 0.0 && trial.gainDb >= largestGainDb))
        return settle (trial);

    const Trial* below = nullptr;
    const Trial* above = nullptr;
    for (const auto& t : trials)
    {
        if (t.offLu < 0.0 && (below == nullptr || t.gainDb > below->gainDb))
            below = &t;
        if (t.offLu > 0.0 && (above == nullptr || t.gainDb < above->gainDb))
            above = &t;
    }
    const auto closest = *std::min_element (trials.begin(), trials.end(),
                                            [] (const Trial& a, const Trial& b) { return std::abs (a.offLu) < std::abs (b.offLu); });
    if (writes >= kMostWrites - 1 || (below != nullptr && above != nullptr && above->gainDb - below->gainDb < kNarrowestDb))
        return settle (closest);

    double gain = 0.0;
    if (below == nullptr || above == nullptr)
        // Loudness follows the gain decibel for decibel, but for the gate.
        gain = std::min (trial.gainDb - trial.offLu, largestGainDb);
    else
    {
        // Between the two closest gains on either side: where the line
        // through them crosses the target, and every other time the middle,
        // so that a jump is closed in on as fast as a slope is.
        const bool middle = (bracketed++ & 1) != 0;
        const double share = middle ? 0.5 : std::clamp (-below->offLu / (above->offLu - below->offLu), 0.05, 0.95);
        gain = below->gainDb + (above->gainDb - below->gainDb) * share;
    }
    state.gainDb = gain;
    return true;
}
} // namespace quillmar::render
