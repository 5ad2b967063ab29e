#pragma once

#include "SoundFormat.h"

#include <cstdint>

namespace quillmar::render
{
// The frame count a WAV, RF64, Wave64 or AIFF header states, read from the
// open file. libsndfile trims its own count to what the file holds, so a
// file cut short is only seen against this. 0 where the header leaves it
// open (a WAV written as a stream) or cannot be read.
int64_t headerFrames (int descriptor, const SoundFormat& layout);

// Whether an Ogg file ends as its stream does: its last whole page is the
// one that marks the end of the stream. Ogg states no length, so a file cut
// short (in a copy or a download) is only seen by this.
bool oggStreamEnds (int descriptor);
} // namespace quillmar::render
