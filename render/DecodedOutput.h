#pragma once

#include "Loudness.h"
#include "ReconstructionPeak.h"

#include <string>

namespace quillmar::render
{
// A delivery format's output, read back from its start through the decoder
// a player uses and measured as it plays: what the encoder made of the
// samples counts, not the samples it was given. `reconstruction` may be
// null; it is finished here. False with the reason (interrupted included).
bool measureDecoded (int descriptor, LoudnessMeter& meter, ReconstructionPeakMeter* reconstruction, std::string& error);
} // namespace quillmar::render
