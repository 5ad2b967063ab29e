/*
 * Reads and appends unsigned integers of 1 to 8 bytes in either byte order; readers take a raw
 * pointer and assume `size` bytes can be read there.
 */
#pragma once

// Little- and big-endian integers in byte arrays, read and appended.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillmar::render::metadata
{
using Bytes = std::vector<uint8_t>;

inline uint64_t readUnsigned (const uint8_t* p, int size, bool bigEndian)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint64_t> (p[bigEndian ? i : size - 1 - i]) << (8 * (size - 1 - i));
    return value;
}

inline uint16_t le16 (const uint8_t* p) { return static_cast<uint16_t> (readUnsigned (p, 2, false)); }
inline uint32_t le32 (const uint8_t* p) { return static_cast<uint32_t> (readUnsigned (p, 4, false)); }
inline uint64_t le64 (const uint8_t* p) { return readUnsigned (p, 8, false); }
inline uint32_t be32 (const uint8_t* p) { return static_cast<uint32_t> (readUnsigned (p, 4, true)); }

inline void appendUnsigned (Bytes& to, uint64_t value, int size, bool bigEndian)
{
    for (int i = 0; i < size; ++i)
        to.push_back (static_cast<uint8_t> (value >> (8 * (bigEndian ? size - 1 - i : i))));
}

inline void appendText (Bytes& to, const std::string& text) { to.insert (to.end(), text.begin(), text.end()); }

// Copies exactly `size` bytes, embedded zeros included.
inline std::string textOf (const uint8_t* p, size_t size) { return std::string (reinterpret_cast<const char*> (p), size); }
} // namespace quillmar::render::metadata
