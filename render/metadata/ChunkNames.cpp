/*
 * Turns chunk ids into text for messages: an id holding any byte outside printable ASCII becomes
 * "0x" and two hex digits per byte, other ids lose trailing spaces, and a LIST chunk also shows
 * its list type.
 */
#include "ChunkNames.h"

#include <algorithm>
#include <cstdio>

namespace quillmar::render::metadata
{
namespace
{
bool printable (const std::string& text)
{
    return std::all_of (text.begin(), text.end(), [] (char c) { return c >= 0x20 && c < 0x7f; });
}
} // namespace

std::string printableId (const std::string& id)
{
    if (! printable (id))
    {
        std::string hex = "0x";
        for (const char c : id)
        {
            char digits[3];
            std::snprintf (digits, sizeof digits, "%02x", static_cast<unsigned char> (c));
            hex += digits;
        }
        return hex;
    }
    // An id of only spaces has no such character and comes back unchanged.
    const size_t last = id.find_last_not_of (' ');
    return last == std::string::npos ? id : id.substr (0, last + 1);
}

std::string chunkKind (const std::string& id, const Bytes& bytes)
{
    if (id == "LIST" && bytes.size() >= 4)
        return "LIST " + printableId (textOf (bytes.data(), 4));
    return printableId (id);
}
} // namespace quillmar::render::metadata
