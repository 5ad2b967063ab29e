#pragma once

#include <cstdint>
#include <string>

namespace quillmar::render
{
// A file's layout as libsndfile describes it (format = major type | sample type).
struct SoundFormat
{
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0; // as the header states it; 0 where it does not say
};

// The container an output is written in: RIFF is WAV, or RF64 once the file
// outgrows what WAV's 32-bit sizes hold; AIFF holds integer samples, AIFC
// (AIFF-C) floating point too.
enum class Container
{
    riff,
    aiff,
    aifc,
    flac
};

struct OutputFormat
{
    Container container = Container::riff;
    SoundFormat layout; // the sample type in layout.format; WAVE_FORMAT_EXTENSIBLE kept from the input
};

// The sample rates quillmar-render takes. Below 8 kHz (telephone speech) the
// detector's 800 Hz band edge nears Nyquist and the loudness filter's
// 1.7 kHz shelf passes it; such rates in a header almost always mean a broken
// file. 768 kHz is the highest rate audio interfaces and hosts run at.
constexpr int kLowestSampleRate = 8000;
constexpr int kHighestSampleRate = 768000;

int majorOf (int format);
int subtypeOf (int format);

// Bits of an integer sample type, 0 for floating point, -1 for anything else.
int integerBits (int format);
int bytesPerSample (int format);

// 32-bit integer and 64-bit float samples carry more than a float holds: such
// files go through the processor's double-precision callback.
bool needsDoublePrecision (int format);

// The output format for a file name's extension, keeping the input's sample
// type where the container can hold it. Empty reason on success; a note
// (e.g. a narrower sample type) goes to `note`.
bool outputFormatFor (const std::string& path, const SoundFormat& input, OutputFormat& output, std::string& error,
                      std::string& note);

// "WAV", "RF64", "AIFF", "FLAC" and "16-bit", "32-bit float"... for messages and reports.
std::string containerName (int format);
std::string containerName (Container container);
std::string sampleTypeName (int format);
} // namespace quillmar::render
