/*
 * Reads ID3v2 tags of versions 2.2 to 2.4 into the mapped tags, and writes version 2.4 tags.
 * Reading checks the header, undoes whole-tag unsynchronisation and skips an extended header. It
 * then walks frames until padding or a non-id, maps each id through tagFor and decodes its text to
 * UTF-8, and a TagCollector merges the values and unmapped ids into the Metadata. Writing builds
 * one UTF-8 frame per non-empty tag.
 */
#include "Id3.h"

#include "TextTags.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>

namespace quillmar::render::metadata
{
namespace
{
constexpr size_t kHeaderBytes = 10;

enum Encoding : uint8_t
{
    latin1 = 0,
    utf16 = 1, // with a byte order mark
    utf16BigEndian = 2,
    utf8 = 3,
};

// Each byte holds 7 bits, high byte first: 00 00 02 01 gives 2 << 7 | 1 = 257.
uint32_t synchsafe (const uint8_t* p)
{
    return static_cast<uint32_t> (p[0] & 0x7f) << 21 | static_cast<uint32_t> (p[1] & 0x7f) << 14 | static_cast<uint32_t> (p[2] & 0x7f) << 7 | (p[3] & 0x7f);
}

void appendSynchsafe (Bytes& to, size_t value)
{
    for (int shift = 21; shift >= 0; shift -= 7)
        to.push_back (static_cast<uint8_t> ((value >> shift) & 0x7f));
}

// Unsynchronisation put a zero byte after every 0xff; this takes them out.
Bytes resynchronised (const uint8_t* p, size_t size)
{
    Bytes out;
    out.reserve (size);
    // Drops a zero only right after 0xff: ff 00 e0 gives ff e0, and ff 00 00 gives ff 00.
    for (size_t i = 0; i < size; ++i)
        if (! (i > 0 && p[i] == 0 && p[i - 1] == 0xff))
            out.push_back (p[i]);
    return out;
}

size_t unitBytes (uint8_t encoding) { return encoding == utf16 || encoding == utf16BigEndian ? 2 : 1; }

// Where the text starting at `from` ends: at its terminator or the end.
size_t textEnd (const Bytes& data, size_t from, uint8_t encoding)
{
    const size_t unit = unitBytes (encoding);
    // Steps a whole unit at a time from `from`, so in UTF-16 only an aligned 00 00 ends the text:
    // 41 00 00 00 from 0 ends at 2.
    for (size_t i = from; i + unit <= data.size(); i += unit)
        if (data[i] == 0 && (unit == 1 || data[i + 1] == 0))
            return i;
    return data.size();
}

std::string decode (const Bytes& data, size_t from, size_t to, uint8_t encoding)
{
    std::string out;
    if (encoding == latin1)
        for (size_t i = from; i < to; ++i)
            appendUtf8 (out, data[i]);
    else if (encoding == utf8)
        out.assign (data.begin() + static_cast<std::ptrdiff_t> (from), data.begin() + static_cast<std::ptrdiff_t> (to));
    else
    {
        // Encoding 2 is big-endian; encoding 1 follows its byte order mark and without one is read
        // little-endian.
        bool bigEndian = encoding == utf16BigEndian;
        const bool bigEndianMark = from + 2 <= to && data[from] == 0xfe && data[from + 1] == 0xff;
        const bool littleEndianMark = from + 2 <= to && data[from] == 0xff && data[from + 1] == 0xfe;
        if (encoding == utf16 && (bigEndianMark || littleEndianMark))
        {
            bigEndian = bigEndianMark;
            from += 2;
        }
        for (size_t i = from; i + 2 <= to; i += 2)
        {
            uint32_t unit = bigEndian ? data[i] << 8 | data[i + 1] : data[i + 1] << 8 | data[i];
            // A high surrogate followed by a low one makes one code point: d83d de00 gives 0x10000
            // + (0x3d << 10) + 0x200 = 0x1f600; an unpaired unit is appended as it stands.
            if (unit >= 0xd800 && unit < 0xdc00 && i + 4 <= to)
            {
                const uint32_t low = bigEndian ? data[i + 2] << 8 | data[i + 3] : data[i + 3] << 8 | data[i + 2];
                if (low >= 0xdc00 && low < 0xe000)
                {
                    unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                    i += 2;
                }
            }
            appendUtf8 (out, unit);
        }
    }
    return isUtf8 (out) ? out : asUtf8 (out);
}

// A text frame's values (version 2.4 separates several by terminators), joined.
std::string textFrame (const Bytes& data)
{
    if (data.empty())
        return {};
    const uint8_t encoding = data[0];
    std::string joined;
    // Each value ends at a terminator and the next starts one unit after it; empty values are
    // skipped, so UTF-8 "Rock\0\0Pop" gives "Rock; Pop".
    for (size_t at = 1; at < data.size();)
    {
        const size_t end = textEnd (data, at, encoding);
        const std::string value = decode (data, at, end, encoding);
        if (! value.empty())
            joined += (joined.empty() ? "" : "; ") + value;
        at = end + unitBytes (encoding);
    }
    return joined;
}

// A comment frame: encoding, language, a short description and the text.
// Only the one without a description is the comment; the others are data
// players keep there (iTunNORM...).
bool commentFrame (const Bytes& data, std::string& text)
{
    if (data.size() < 4)
        return false;
    const uint8_t encoding = data[0];
    const size_t descriptionEnd = textEnd (data, 4, encoding);
    if (! decode (data, 4, descriptionEnd, encoding).empty())
        return false;
    // Without a description terminator, start is clamped to the end and the text is empty.
    const size_t start = std::min (descriptionEnd + unitBytes (encoding), data.size());
    text = decode (data, start, textEnd (data, start, encoding), encoding);
    return true;
}

bool isFrameId (const uint8_t* p, size_t size)
{
    return std::all_of (p, p + size, [] (uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

struct FrameLayout
{
    size_t idBytes, headerBytes;
    TagSystem system;
};
} // namespace

size_t id3TagSize (const uint8_t* header)
{
    // Zero for anything but "ID3" with version 2 to 4 and four size bytes whose top bits are
    // clear.
    if (std::memcmp (header, "ID3", 3) != 0 || header[3] < 2 || header[3] > 4 || (header[6] | header[7] | header[8] | header[9]) & 0x80)
        return 0;
    // A version 2.4 footer (flag 0x10) adds another 10 bytes: size bytes 00 00 02 01 give 10 + 257
    // = 267, or 277 with it.
    return kHeaderBytes + synchsafe (header + 6) + ((header[3] == 4 && (header[5] & 0x10)) ? kHeaderBytes : 0);
}

void readId3Tags (const uint8_t* tag, size_t size, Metadata& into)
{
    if (size < kHeaderBytes || id3TagSize (tag) == 0)
        return;
    const int version = tag[3];
    const uint8_t flags = tag[5];
    TagCollector collector ("ID3 frames");
    const size_t bodyBytes = std::min<size_t> (synchsafe (tag + 6), size - kHeaderBytes);
    // Version 2.2 compressed whole tags in a way never specified.
    if (version == 2 && (flags & 0x40))
    {
        collector.unmapped ("(a compressed tag)");
        collector.mergeInto (into);
        return;
    }

    // Before 2.4, unsynchronisation applies to the whole body; in 2.4 it is undone per frame,
    // below.
    const Bytes body = version < 4 && (flags & 0x80) ? resynchronised (tag + kHeaderBytes, bodyBytes)
                                                     : Bytes (tag + kHeaderBytes, tag + kHeaderBytes + bodyBytes);
    const FrameLayout layout = version == 2 ? FrameLayout { 3, 6, TagSystem::id3v22 } : FrameLayout { 4, 10, TagSystem::id3 };
    size_t at = 0;
    // An extended header is skipped: its 2.3 size leaves out its own four size bytes, while the
    // 2.4 synchsafe size counts them.
    if (version > 2 && (flags & 0x40) && body.size() >= 4)
        at = version == 3 ? 4 + size_t { be32 (body.data()) } : size_t { synchsafe (body.data()) };

    // The frames end where the padding (zeros), or anything that is no frame id, begins.
    while (at + layout.headerBytes <= body.size() && isFrameId (body.data() + at, layout.idBytes))
    {
        const std::string id = textOf (body.data() + at, layout.idBytes);
        const uint8_t* sizeBytes = body.data() + at + layout.idBytes;
        const size_t frameBytes = version == 2 ? readUnsigned (sizeBytes, 3, true) : version == 3 ? be32 (sizeBytes) : synchsafe (sizeBytes);
        const unsigned frameFlags = version == 2 ? 0 : readUnsigned (body.data() + at + 8, 2, true);
        const size_t start = at + layout.headerBytes;
        // The loop condition keeps start within the body, so this subtraction cannot wrap; a frame
        // running past the body ends the walk.
        if (frameBytes > body.size() - start)
            break;
        at = start + frameBytes;

        // Flags by version: compressed or encrypted frames are not read;
        // a group byte and a data length come before the data.
        const bool unreadable = version == 3 ? (frameFlags & 0xc0) != 0 : version == 4 && (frameFlags & 0x0c) != 0;
        const size_t skip = version == 3 ? ((frameFlags & 0x20) ? 1 : 0) : version == 4 ? ((frameFlags & 0x40) ? 1 : 0) + ((frameFlags & 0x01) ? 4 : 0) : 0;
        const auto tagOfFrame = tagFor (layout.system, id);
        if (! tagOfFrame || unreadable || skip > frameBytes)
        {
            collector.unmapped (id);
            continue;
        }
        const bool unsynchronised = version == 4 && ((frameFlags & 0x02) || (flags & 0x80));
        const Bytes data = unsynchronised ? resynchronised (body.data() + start + skip, frameBytes - skip)
                                          : Bytes (body.data() + start + skip, body.data() + start + frameBytes);
        std::string text;
        // Only comment frames go through commentFrame; one it rejects, too short or with a
        // description, is listed as unmapped.
        if (*tagOfFrame != Tag::comment)
            collector.add (*tagOfFrame, textFrame (data));
        else if (commentFrame (data, text))
            collector.add (Tag::comment, text);
        else
            collector.unmapped (id + " with a description");
    }
    collector.mergeInto (into);
}

Bytes id3Tag (const Tags& tags)
{
    Bytes frames;
    for (size_t i = 0; i < kTagCount; ++i)
    {
        if (tags[i].empty())
            continue;
        const auto tag = static_cast<Tag> (i);
        Bytes data { utf8 };
        if (tag == Tag::comment)
            data.insert (data.end(), { 'u', 'n', 'd', 0 }); // undetermined language, no description
        appendText (data, tags[i]);
        // The frame header: its 2.4 id, a synchsafe size and two zero flag bytes.
        appendText (frames, fieldFor (TagSystem::id3, tag));
        appendSynchsafe (frames, data.size());
        appendUnsigned (frames, 0, 2, true);
        frames.insert (frames.end(), data.begin(), data.end());
    }
    // Version 4, revision 0, no flags, then the synchsafe size of the frames; no padding follows.
    Bytes tag { 'I', 'D', '3', 4, 0, 0 };
    appendSynchsafe (tag, frames.size());
    tag.insert (tag.end(), frames.begin(), frames.end());
    return tag;
}
} // namespace quillmar::render::metadata
