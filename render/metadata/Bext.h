#pragma once

// The Broadcast Wave Format's bext chunk (EBU Tech 3285): its fixed fields
// and the CodingHistory that follows them.

#include "Bytes.h"
#include "Metadata.h"

#include <array>
#include <optional>
#include <string>

namespace quillmar::render::metadata
{
struct Bext
{
    std::string description, originator, originatorReference, originationDate, originationTime;
    uint64_t timeReference = 0; // samples since midnight
    int version = 0;
    // Version 2: LoudnessValue, LoudnessRange, MaxTruePeakLevel,
    // MaxMomentaryLoudness, MaxShortTermLoudness, in hundredths (0x7fff: not set).
    std::array<int16_t, 5> loudness {};
    std::string codingHistory;
};

constexpr size_t kBextFixedBytes = 602; // up to the CodingHistory
constexpr int16_t kBextNotSet = 0x7fff;

// Empty where the chunk is shorter than its fixed fields.
std::optional<Bext> parseBext (const Bytes& chunk);

// One CodingHistory line in the EBU's form (R 98): the coding of the file
// written, and in the text field this program, its version and `processing`.
std::string codingHistoryLine (const Output& output);

// The chunk with `line` appended to its CodingHistory (after its text, before
// any zero bytes that pad it) and, in a version-2 chunk, the loudness fields
// set from `figures`. Every other byte stays as it was. Empty where the chunk
// is shorter than its fixed fields.
std::optional<Bytes> updateBext (const Bytes& chunk, const std::string& line, const LoudnessFigures& figures);
} // namespace quillmar::render::metadata
