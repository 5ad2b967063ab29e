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

// Whole-file readers and writers for WAV, AIFF and FLAC with one sample
// conversion rule both ways: integers are scaled by 2^(bits-1), so a file
// that passes through untouched is written back bit for bit.
class SoundReader
{
public:
    // Null with a one-line reason ("no such file", "not an audio file", ...).
    static std::unique_ptr<SoundReader> open (const std::string& path, std::string& error);
    ~SoundReader();

    const SoundFormat& format() const { return layout; }

    // Up to `count` frames into one array per channel; 0 at the end.
    int read (float* const* channels, int count);

private:
    SoundReader (SNDFILE* file, const SoundFormat& layout);

    SNDFILE* file;
    SoundFormat layout;
    std::vector<int32_t> integers;
    std::vector<float> floats;
};

class SoundWriter
{
public:
    // Writes to an open descriptor, which stays open (the caller syncs it).
    static std::unique_ptr<SoundWriter> open (int descriptor, const SoundFormat& layout, std::string& error);
    ~SoundWriter();

    bool write (const float* const* channels, int count, std::string& error);
    // Finishes the header; false (with the reason) if that failed.
    bool close (std::string& error);

private:
    SoundWriter (SNDFILE* file, const SoundFormat& layout);

    SNDFILE* file;
    SoundFormat layout;
    int bits;
    std::vector<int32_t> integers;
    std::vector<float> floats;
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
