#pragma once

#include "SoundFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace quillmar::render
{
class MpegDecoder;

// Whole-file reading of WAV, RF64, Wave64, AIFF, FLAC, MP3 (MPEG audio),
// Ogg Vorbis and Opus with the sample rule the writer follows: integers are
// scaled by 2^(bits-1), so a file that passes through untouched is written
// back bit for bit. The lossy formats decode to floats, as players decode
// them: MP3 through MpegDecoder, the others through libsndfile.
class SoundReader
{
public:
    // Null with a one-line reason ("no such file", "not an audio file", ...).
    // Only regular files are opened: a pipe or device could block for ever.
    static std::unique_ptr<SoundReader> open (const std::string& path, std::string& error);
    // A file just written, open (read and write) as `descriptor`, which
    // stays open, read back from its start.
    static std::unique_ptr<SoundReader> openWritten (int descriptor, std::string& error);
    ~SoundReader();

    // format().frames is what libsndfile finds in the file (0 for a stream
    // that does not say); framesPromised() what the header states (0: it does not say).
    const SoundFormat& format() const { return layout; }

    // Up to `count` frames into one array per channel (float or double); 0
    // at the end, or where the decoder gives up. A sample that is not a
    // finite number (NaN or infinite, in a floating-point file) reads as 0,
    // as the processor would take it, and is counted.
    template <typename Sample>
    int read (Sample* const* channels, int count);

    // What the reads came to, once they returned 0. Damaged: the decoder
    // failed inside the file, so audio is missing there (or it failed where
    // the header promised nothing). Short: the file ends before the frames
    // its header promised. Cut short: an Ogg stream ends without its last
    // page (Ogg promises no length).
    enum class Ending
    {
        complete,
        damaged,
        shortOfHeader,
        cutShort
    };
    Ending ending() const;
    int64_t framesRead() const { return readSoFar; }
    int64_t framesPromised() const { return promised; }
    int64_t nonFiniteSamples() const { return nonFinite; }
    std::string damage() const; // the decoder's complaint and where

private:
    SoundReader (int descriptor, bool ownsDescriptor);
    static std::unique_ptr<SoundReader> start (int descriptor, bool ownsDescriptor, std::string& error);
    // The decoder's complaint about the last read; empty where it has none.
    std::string lastFailure() const;
    uint64_t bytesLeft() const;

    int descriptor;
    bool ownsDescriptor;
    SNDFILE* file = nullptr;            // all but MPEG audio
    std::unique_ptr<MpegDecoder> mpeg;  // MPEG audio
    SoundFormat layout;
    int64_t promised = 0;
    bool streamEnds = true; // Ogg: the file holds the stream's last page
    int64_t readSoFar = 0, nonFinite = 0;
    int64_t failedAt = -1, framesAfterFailure = 0, bytesLeftAtFailure = 0;
    std::string failure;
    std::vector<int32_t> integers;
    std::vector<float> floats;
    std::vector<double> doubles;
};
} // namespace quillmar::render
