/*
 * Writes one Ogg logical stream into a file descriptor with pwrite at a position counter of its
 * own, which starts at 0. add hands a packet to libogg's stream state and then drains pages, each
 * one written as header followed by body. oggPacket fills libogg's packet struct from what an
 * encoder produced.
 */
#include "OggPages.h"

#include "SystemError.h"

#include <unistd.h>

namespace quillmar::render
{
namespace
{
constexpr int kSerialNumber = 0x516d7252; // "QmrR"

bool writeAt (int descriptor, const unsigned char* bytes, long size, int64_t& position, std::string& error)
{
    // Loops until the whole span is written, since pwrite may write only part of it; position
    // advances with each piece.
    for (long done = 0; done < size;)
    {
        const ssize_t n = ::pwrite (descriptor, bytes + done, static_cast<size_t> (size - done), static_cast<off_t> (position));
        // A write of 0 bytes counts as failure too, so the loop cannot spin without progress.
        if (n <= 0)
        {
            error = systemError ("write failed");
            return false;
        }
        done += n;
        position += n;
    }
    return true;
}
} // namespace

OggPages::OggPages (int d) : descriptor (d) { ogg_stream_init (&stream, kSerialNumber); }

OggPages::~OggPages() { ogg_stream_clear (&stream); }

bool OggPages::add (ogg_packet& packet, bool endPage, std::string& error)
{
    if (ogg_stream_packetin (&stream, &packet) != 0)
    {
        error = "write failed: the Ogg stream refused a packet";
        return false;
    }
    ogg_page page;
    // flush also pushes out a partly filled page, which ends the page at this packet; pageout
    // releases only pages libogg considers full, so without endPage the data may wait in the
    // stream state.
    while (endPage ? ogg_stream_flush (&stream, &page) != 0 : ogg_stream_pageout (&stream, &page) != 0)
        if (! write (page, error))
            return false;
    return true;
}

bool OggPages::write (const ogg_page& page, std::string& error)
{
    return writeAt (descriptor, page.header, page.header_len, position, error) && writeAt (descriptor, page.body, page.body_len, position, error);
}

ogg_packet oggPacket (unsigned char* data, long bytes, int64_t granule, int64_t number, bool first, bool last)
{
    ogg_packet packet {};
    packet.packet = data;
    packet.bytes = bytes;
    packet.b_o_s = first ? 1 : 0;
    packet.e_o_s = last ? 1 : 0;
    packet.granulepos = granule;
    packet.packetno = number;
    return packet;
}
} // namespace quillmar::render
