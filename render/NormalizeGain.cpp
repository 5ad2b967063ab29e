#include "NormalizeGain.h"

#include <algorithm>
#include <cmath>

namespace quillmar::render
{
NormalizeGain::NormalizeGain (const Normalize& asked, double renderedLufs, double renderedTruePeakDbtp, double truePeakSlack)
{
    state.on = true;
    state.targetLufs = asked.targetLufs;
    state.truePeakCeilingDbtp = asked.truePeakCeilingDbtp;
    state.measurable = std::isfinite (renderedLufs) && std::isfinite (renderedTruePeakDbtp);

    // The gain that brings the true peak to the ceiling less the slack; the
    // slack never takes more than half the ceiling.
    const double room = std::max (1.0 - truePeakSlack, 0.5);
    largestGainDb = asked.truePeakCeilingDbtp + 20.0 * std::log10 (room) - renderedTruePeakDbtp;
    if (state.measurable)
        aimAt (asked.targetLufs - renderedLufs);
}

void NormalizeGain::aimAt (double gainDb)
{
    state.limitedByTruePeak = gainDb > largestGainDb;
    state.gainDb = std::min (gainDb, largestGainDb);
}

double NormalizeGain::linear() const
{
    return std::pow (10.0, state.gainDb / 20.0);
}

bool NormalizeGain::correct (double writtenLufs)
{
    ++writes;
    if (! state.measurable || state.limitedByTruePeak || writes >= kMostWrites || ! std::isfinite (writtenLufs)
        || std::abs (writtenLufs - state.targetLufs) <= kToleranceLu)
        return false;
    aimAt (state.gainDb + state.targetLufs - writtenLufs);
    return true;
}
} // namespace quillmar::render
