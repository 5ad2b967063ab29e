#pragma once

#include "SoundFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace quillmar::render
{
// Whole-file reading of WAV, RF64, Wave64, AIFF and FLAC with the sample
// rule the writer follows: integers are scaled by 2^(bits-1), so a file that
// passes through untouched is written back bit for bit.
class SoundReader
{
public:
    // Null with a one-line reason ("no such file", "not an audio file", ...).
    // Only regular files are opened: a pipe or device could block for ever.
    static std::unique_ptr<SoundReader> open (const std::string& path, std::string& error);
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
    // its header promised.
    enum class Ending
    {
        complete,
        damaged,
        shortOfHeader
    };
    Ending ending() const;
    int64_t framesRead() const { return readSoFar; }
    int64_t framesPromised() const { return promised; }
    int64_t nonFiniteSamples() const { return nonFinite; }
    std::string damage() const; // the decoder's complaint and where

private:
    SoundReader (SNDFILE* file, int descriptor, const SoundFormat& layout, int64_t promised);

    SNDFILE* file;
    int descriptor; // libsndfile's, and closed by it
    SoundFormat layout;
    int64_t promised;
    int64_t readSoFar = 0, nonFinite = 0;
    int64_t failedAt = -1, framesAfterFailure = 0, bytesLeftAtFailure = 0;
    std::string failure;
    std::vector<int32_t> integers;
    std::vector<float> floats;
    std::vector<double> doubles;
};
} // namespace quillmar::render
