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
// (AIFF-C) floating point too. MP3, Ogg Vorbis and Opus are the delivery
// formats, encoded with loss.
enum class Container
{
    riff,
    aiff,
    aifc,
    flac,
    mp3,
    oggVorbis,
    opus
};

// How a delivery format is encoded: at a constant bitrate, or at a variable
// one that follows a quality from 0 to 10 (the best).
struct Encoding
{
    bool constantBitrate = false;
    int kbps = 0;         // the constant bitrate, in the whole stream (all channels)
    double quality = 0.0; // the variable bitrate's
};

struct OutputFormat
{
    Container container = Container::riff;
    SoundFormat layout; // the sample type in layout.format; WAVE_FORMAT_EXTENSIBLE kept from the input
    Encoding encoding;  // the delivery formats'
};

// The sample rates quillmar-render takes. Below 8 kHz (telephone speech) the
// detector's 800 Hz band edge nears Nyquist and the loudness filter's
// 1.7 kHz shelf passes it; such rates in a header almost always mean a broken
// file. 768 kHz is the highest rate audio interfaces and hosts run at.
constexpr int kLowestSampleRate = 8000;
constexpr int kHighestSampleRate = 768000;

int majorOf (int format);
int subtypeOf (int format);

// MP3 (MPEG audio), Ogg Vorbis and Opus: decoded to floating point, encoded with loss.
bool isLossy (int format);
bool isLossy (Container container);

// Bits of an integer sample type, 0 for floating point (a lossy format
// decodes to it), -1 for anything else.
int integerBits (int format);
int bytesPerSample (int format);

// 32-bit integer and 64-bit float samples carry more than a float holds: such
// files go through the processor's double-precision callback.
bool needsDoublePrecision (int format);

// Whether a file name's extension is a delivery format's (.mp3, .ogg, .opus).
bool namesDeliveryFormat (const std::string& path);

// The output format for a file name's extension, keeping the input's sample
// type where the container can hold it. Empty reason on success; a note
// (e.g. a narrower sample type) goes to `note`.
bool outputFormatFor (const std::string& path, const SoundFormat& input, OutputFormat& output, std::string& error,
                      std::string& note);

// "WAV", "RF64", "AIFF", "FLAC", "MPEG", "Ogg" and "16-bit", "32-bit float",
// "Layer III", "Vorbis", "Opus"... for messages and reports.
std::string containerName (int format);
std::string containerName (Container container);
std::string sampleTypeName (int format);
} // namespace quillmar::render
