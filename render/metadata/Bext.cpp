/*
 * Parses a bext chunk's fixed fields from raw bytes and builds an updated copy of the chunk.
 * updateBext calls parseBext first, which checks the length and reads the version. For version 2
 * and above it overwrites the five loudness words in the copy. It then inserts a CodingHistory
 * line, built by codingHistoryLine, between the last text byte and any trailing zero padding.
 */
#include "Bext.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace quillmar::render::metadata
{
namespace
{
// The text fields take 256+32+32+10+8 = 338 bytes, so the 8-byte time reference starts there and
// the 2-byte version at 346; the 64 bytes from 348 to 412 are not read.
constexpr size_t kTimeReferenceAt = 338, kVersionAt = 346, kLoudnessAt = 412;

// Stops at the first zero inside the field, or takes the whole field if it has none, so a full
// 10-character date needs no terminator; callers keep at+size within the chunk.
std::string fieldText (const Bytes& chunk, size_t at, size_t size)
{
    const auto* begin = chunk.data() + at;
    return std::string (begin, std::find (begin, begin + size, 0));
}

// Hundredths, within the ranges the standard gives (-99.99 to 99.99).
int16_t hundredths (const std::optional<double>& value)
{
    if (! value || ! std::isfinite (*value))
        return kBextNotSet;
    // For example, -23.456 becomes -2345.6 and rounds to -2346, while 150 clamps to 9999; NaN or
    // infinity gives the not-set marker.
    return static_cast<int16_t> (std::lround (std::clamp (*value * 100.0, -9999.0, 9999.0)));
}

int wordLength (int format)
{
    // Subformats not listed here, 32-bit PCM and float among them, report 32 bits.
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_DOUBLE: return 64;
        default: return 32;
    }
}

// R 98's text field is free ASCII without commas, which separate the fields.
std::string asFreeText (const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == ',' ? ';' : c >= 0x20 && c < 0x7f ? c : '?';
    return out;
}
} // namespace

std::optional<Bext> parseBext (const Bytes& chunk)
{
    // This length check keeps every fixed-offset read below inside the chunk.
    if (chunk.size() < kBextFixedBytes)
        return std::nullopt;
    Bext bext;
    bext.description = fieldText (chunk, 0, 256);
    bext.originator = fieldText (chunk, 256, 32);
    bext.originatorReference = fieldText (chunk, 288, 32);
    bext.originationDate = fieldText (chunk, 320, 10);
    bext.originationTime = fieldText (chunk, 330, 8);
    bext.timeReference = le64 (chunk.data() + kTimeReferenceAt);
    bext.version = le16 (chunk.data() + kVersionAt);
    for (size_t i = 0; i < bext.loudness.size(); ++i)
        bext.loudness[i] = static_cast<int16_t> (le16 (chunk.data() + kLoudnessAt + 2 * i));
    bext.codingHistory = fieldText (chunk, kBextFixedBytes, chunk.size() - kBextFixedBytes);
    return bext;
}

std::string codingHistoryLine (const Output& output)
{
    // At 48000 Hz, 24-bit and two channels this gives "A=PCM,F=48000,W=24,M=stereo"; other channel
    // counts leave out M.
    std::string line = "A=PCM,F=" + std::to_string (output.sampleRate) + ",W=" + std::to_string (wordLength (output.format));
    if (output.channels == 1 || output.channels == 2)
        line += output.channels == 1 ? ",M=mono" : ",M=stereo";
    return line + ",T=" + asFreeText ("quillmar-render " QUILLMAR_VERSION "; " + output.processing) + "\r\n";
}

std::optional<Bytes> updateBext (const Bytes& chunk, const std::string& line, const LoudnessFigures& figures)
{
    const auto bext = parseBext (chunk);
    if (! bext)
        return std::nullopt;
    Bytes updated (chunk);
    // Chunks below version 2 have only their CodingHistory changed.
    if (bext->version >= 2)
    {
        const std::optional<double> values[] = { figures.integratedLufs, figures.rangeLu, figures.maxTruePeakDbtp,
                                                 figures.maxMomentaryLufs, figures.maxShortTermLufs };
        Bytes fields;
        for (const auto& value : values)
            appendUnsigned (fields, static_cast<uint16_t> (hundredths (value)), 2, false);
        std::copy (fields.begin(), fields.end(), updated.begin() + kLoudnessAt);
    }
    // The text ends at its last non-zero byte; zeros after it pad the chunk.
    const auto textEnd = std::find_if (updated.rbegin(), updated.rend() - kBextFixedBytes, [] (uint8_t b) { return b != 0; }).base();
    std::string insertion = line;
    // An empty history (textEnd at the fixed part's end) needs no leading line break.
    if (textEnd != updated.begin() + kBextFixedBytes && *(textEnd - 1) != '\n')
        insertion = "\r\n" + insertion; // the last line lacked its end
    // Inserting before the padding moves the zeros after the new line, so the chunk grows by the
    // insertion's length.
    updated.insert (textEnd, insertion.begin(), insertion.end());
    return updated;
}
} // namespace quillmar::render::metadata
