#include "OggComments.h"

#include "TextTags.h"

#include <cstring>

namespace quillmar::render::metadata
{
namespace
{
// The comment header is small; one that claims more is not read.
constexpr uint64_t kMostCommentBytes = uint64_t { 16 } << 20;

// The first two packets of the file's first stream, from its pages: each
// page's segment table gives the lengths of its segments, and a segment
// shorter than 255 bytes ends a packet.
std::vector<Bytes> firstPackets (const FileView& file, size_t count)
{
    std::vector<Bytes> packets (1);
    Bytes header, table, segment;
    uint32_t serial = 0;
    for (uint64_t at = 0; packets.size() <= count && file.read (at, 27, header) && std::memcmp (header.data(), "OggS", 4) == 0;)
    {
        const uint32_t pageSerial = le32 (header.data() + 14);
        if (at == 0)
            serial = pageSerial;
        if (! file.read (at + 27, header[26], table))
            break;
        at += 27 + header[26];
        for (const uint8_t length : table)
        {
            if (packets.size() > count)
                break;
            if (pageSerial == serial) // not another stream's
            {
                if (! file.read (at, length, segment) || packets.back().size() + length > kMostCommentBytes)
                    return {};
                packets.back().insert (packets.back().end(), segment.begin(), segment.end());
                if (length < 255)
                    packets.emplace_back();
            }
            at += length;
        }
    }
    packets.resize (std::min (packets.size(), count));
    return packets;
}

// The comment list after the packet's signature: vendor, then each comment.
std::vector<std::string> commentsIn (const Bytes& packet, size_t signatureBytes)
{
    std::vector<std::string> comments;
    size_t at = signatureBytes;
    const auto field = [&packet, &at] (std::string& text) {
        if (at + 4 > packet.size() || le32 (packet.data() + at) > packet.size() - at - 4)
            return false;
        text = textOf (packet.data() + at + 4, le32 (packet.data() + at));
        at += 4 + text.size();
        return true;
    };
    std::string vendor, comment;
    if (! field (vendor) || at + 4 > packet.size())
        return comments;
    const uint32_t count = le32 (packet.data() + at);
    at += 4;
    for (uint32_t i = 0; i < count && field (comment); ++i)
        comments.push_back (comment);
    return comments;
}
} // namespace

bool readOggComments (const FileView& file, Metadata& into)
{
    const auto packets = firstPackets (file, 2);
    if (packets.size() < 2)
        return false;
    const auto startsWith = [] (const Bytes& packet, const std::string& signature) {
        return packet.size() >= signature.size() && std::memcmp (packet.data(), signature.data(), signature.size()) == 0;
    };
    struct Codec
    {
        Container container;
        std::string identification, comments; // the signatures of the first two packets
    };
    const Codec codecs[] = { { Container::oggVorbis, "\x01vorbis", "\x03vorbis" }, { Container::opus, "OpusHead", "OpusTags" } };
    for (const auto& codec : codecs)
        if (startsWith (packets[0], codec.identification) && startsWith (packets[1], codec.comments))
        {
            into.container = codec.container;
            readVorbisTags (commentsIn (packets[1], codec.comments.size()), into);
            return true;
        }
    return false;
}
} // namespace quillmar::render::metadata
