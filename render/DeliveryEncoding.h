#pragma once

#include "Options.h"
#include "SoundFormat.h"

#include <string>

struct vorbis_info;

namespace quillmar::render
{
// What --bitrate and --quality mean to each delivery format, what each one
// gets without them, and what it cannot take.
//
//   MP3         constant: the MPEG bitrates of the sample rate; variable:
//               LAME's V(10 - quality). Default 128 kbps constant (64 for
//               mono, and below 16 kHz, where MPEG-2.5 tops out at 64).
//   Ogg Vorbis  constant: libvorbis's managed bitrate, at its limits for
//               the rate and channels; variable: Vorbis quality itself.
//               Default quality 5 (about 160 kbps for stereo at 44.1 kHz).
//   Opus        constant: 6 to 256 kbps per channel; variable: a target of
//               6 x (256 / 6)^(quality / 10) kbps per channel, so 5 gives
//               39 kbps per channel. Default quality 5.
Encoding encodingFor (Container container, const SoundFormat& layout, const Options& options);

// Why the delivery format cannot be encoded so, in one line naming what it
// takes; empty where it can.
std::string encodingProblem (Container container, const SoundFormat& layout, const Encoding& encoding);

// MP3 through libsndfile: its bitrate mode and compression level (0 best, 1 most compressed).
int mp3BitrateMode (const Encoding& encoding);
double mp3CompressionLevel (const Encoding& encoding, int sampleRate);

// Ogg Vorbis: libvorbisenc set up in `info` (vorbis_info_init'ed); 0 or its error.
int setUpVorbis (vorbis_info& info, int channels, int sampleRate, const Encoding& encoding);

// Opus: the target bitrate in bits per second for the whole stream.
int opusBitsPerSecond (const Encoding& encoding, int channels);
} // namespace quillmar::render
