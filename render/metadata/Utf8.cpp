/*
 * Converts text to UTF-8 and checks it. `appendUtf8` encodes one code point and `isUtf8` checks
 * for strict well-formed UTF-8. `asUtf8` keeps valid text as it is and otherwise re-encodes every
 * byte as a code point from 0 to 255.
 */
#include "Utf8.h"

namespace quillmar::render::metadata
{
void appendUtf8 (std::string& to, uint32_t codePoint)
{
    // Values above U+10FFFF and the surrogates U+D800 to U+DFFF become U+FFFD.
    if (codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint < 0xe000))
        codePoint = 0xfffd;
    // U+00E9 takes the two-byte branch: 0xc0 | 0x03 = 0xc3, then 0x80 | 0x29 = 0xa9.
    if (codePoint < 0x80)
        to += static_cast<char> (codePoint);
    else if (codePoint < 0x800)
        to += { static_cast<char> (0xc0 | codePoint >> 6), static_cast<char> (0x80 | (codePoint & 0x3f)) };
    else if (codePoint < 0x10000)
        to += { static_cast<char> (0xe0 | codePoint >> 12), static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f)),
                static_cast<char> (0x80 | (codePoint & 0x3f)) };
    else
        to += { static_cast<char> (0xf0 | codePoint >> 18), static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f)),
                static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f)), static_cast<char> (0x80 | (codePoint & 0x3f)) };
}

bool isUtf8 (const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        // Lead bytes 0xc0 and 0xc1 can only start overlong forms. Leads of 0xf5 and above would
        // exceed U+10FFFF. Continuation bytes alone (0x80 to 0xbf) give length 0.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3 : lead >= 0xf0 && lead < 0xf5 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // The mask keeps the lead byte's payload bits: 0x1f for length 2, 0x0f for 3, 0x07 for 4.
        uint32_t codePoint = length == 1 ? lead : lead & (0x7f >> length);
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char> (text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = codePoint << 6 | (next & 0x3f);
        }
        // Rejects overlong forms: e0 80 80 decodes to 0, which is below the 0x800 minimum for
        // three bytes.
        const uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint < 0xe000))
            return false;
        i += length;
    }
    return true;
}

std::string asUtf8 (const std::string& text)
{
    if (isUtf8 (text))
        return text;
    std::string out;
    // On any invalid sequence, the whole text is treated as ISO 8859-1, including parts that were
    // valid UTF-8. For example, byte 0xe9 becomes c3 a9.
    for (const char c : text)
        appendUtf8 (out, static_cast<unsigned char> (c));
    return out;
}
} // namespace quillmar::render::metadata
