/*
 * Header fields built and read byte by byte in a chosen order, so the output does not depend on
 * the machine's own byte order. FieldWriter appends to a vector it holds by reference, which must
 * outlive it; readNumber reads a field back the same way.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace quillmar::render
{
using Bytes = std::vector<unsigned char>;

// Fields of a file header in its byte order: little-endian for RIFF,
// big-endian for AIFF.
class FieldWriter
{
public:
    FieldWriter (Bytes& target, bool bigEndianFields) : out (target), bigEndian (bigEndianFields) {}

    // Keeps the low `bytes` bytes: 0x1234 as two bytes is 12 34 big-endian and 34 12
    // little-endian, and any higher bits are dropped.
    void number (uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back (static_cast<unsigned char> (value >> (8 * (bigEndian ? bytes - 1 - i : i))));
    }
    void u16 (uint64_t value) { number (value, 2); }
    void u32 (uint64_t value) { number (value, 4); }
    void u64 (uint64_t value) { number (value, 8); }
    void id (const char* fourCharacters) { raw (fourCharacters, 4); }
    void raw (const void* bytes, size_t size)
    {
        const auto* b = static_cast<const unsigned char*> (bytes);
        for (size_t i = 0; i < size; ++i)
            out.push_back (b[i]);
    }
    void f32 (float value)
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof bits);
        u32 (bits);
    }

private:
    Bytes& out;
    bool bigEndian;
};

inline uint64_t readNumber (const unsigned char* b, int bytes, bool bigEndian)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t> (b[i]) << (8 * (bigEndian ? bytes - 1 - i : i));
    return value;
}
} // namespace quillmar::render
