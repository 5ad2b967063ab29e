#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace quillmar::render
{
// A file's layout as libsndfile describes it (format = major type | sample type).
struct SoundFormat
{
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;
};

// The sample rates quillmar-render takes. Below 8 kHz (telephone speech) the
// detector's 800 Hz band edge nears Nyquist and the loudness filter's
// 1.7 kHz shelf passes it; such rates in a header almost always mean a broken
// file. 768 kHz is the highest rate audio interfaces and hosts run at.
constexpr int kLowestSampleRate = 8000;
constexpr int kHighestSampleRate = 768000;

// 32-bit integer and 64-bit float samples carry more than a float holds: such
// files go through the processor's double-precision callback.
bool needsDoublePrecision (int format);

// Whole-file readers and writers for WAV, AIFF and FLAC with one sample
// conversion rule both ways: integers are scaled by 2^(bits-1), so a file
// that passes through untouched is written back bit for bit.
class SoundReader
{
public:
    // Null with a one-line reason ("no such file", "not an audio file", ...).
    // Only regular files are opened: a pipe or device could block for ever.
    static std::unique_ptr<SoundReader> open (const std::string& path, std::string& error);
    ~SoundReader();

    const SoundFormat& format() const { return layout; }

    // Up to `count` frames into one array per channel (float or double); 0
    // at the end, or where the decoder gives up.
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
    int64_t framesPromised() const { return promised; } // 0: the header does not say
    std::string damage() const;                         // the decoder's complaint and where

private:
    SoundReader (SNDFILE* file, int descriptor, const SoundFormat& layout, int64_t promised);

    SNDFILE* file;
    int descriptor; // libsndfile's, and closed by it
    SoundFormat layout;
    int64_t promised;
    int64_t readSoFar = 0;
    int64_t failedAt = -1, framesAfterFailure = 0, bytesLeftAtFailure = 0;
    std::string failure;
    std::vector<int32_t> integers;
    std::vector<float> floats;
    std::vector<double> doubles;
};

class SoundWriter
{
public:
    // Writes to an open descriptor, which stays open (the caller syncs it).
    static std::unique_ptr<SoundWriter> open (int descriptor, const SoundFormat& layout, std::string& error);
    ~SoundWriter();

    template <typename Sample>
    bool write (const Sample* const* channels, int count, std::string& error);
    // Finishes the header; false (with the reason) if that failed.
    bool close (std::string& error);

    // The largest error the sample type's rounding adds to a sample of
    // magnitude up to `level` (linear).
    static double roundingError (int format, double level);

private:
    SoundWriter (SNDFILE* file, const SoundFormat& layout);

    SNDFILE* file;
    SoundFormat layout;
    int bits;
    std::vector<int32_t> integers;
    std::vector<float> floats;
    std::vector<double> doubles;
};

// The output format for a file name's extension, keeping the input's sample
// type where the container can hold it. Empty reason on success; a note
// (e.g. a narrower sample type) goes to `note`.
bool outputFormatFor (const std::string& path, const SoundFormat& input, SoundFormat& output,
                      std::string& error, std::string& note);

// "WAV", "AIFF", "FLAC" and "16-bit", "32-bit float"... for messages and reports.
std::string containerName (int format);
std::string sampleTypeName (int format);
} // namespace quillmar::render
