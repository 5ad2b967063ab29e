#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <string>

namespace quillmar::render
{
// One Ogg logical stream written page by page into an output file from its
// start, by position. Its serial number is a constant: the same rendering
// always gives the same bytes (an output holds one stream, which is all the
// number has to tell apart).
class OggPages
{
public:
    explicit OggPages (int descriptor);
    ~OggPages();

    OggPages (const OggPages&) = delete;
    OggPages& operator= (const OggPages&) = delete;

    // A packet into the stream; full pages go out as they fill. `endPage`
    // ends the page with this packet, as each header wants a page of its
    // own (and the last packet). False with the reason where writing failed.
    bool add (ogg_packet& packet, bool endPage, std::string& error);

private:
    bool write (const ogg_page& page, std::string& error);

    ogg_stream_state stream;
    int descriptor;
    int64_t position = 0;
};

// A packet of `bytes` at `data`, the way the encoders hand them on.
ogg_packet oggPacket (unsigned char* data, long bytes, int64_t granule, int64_t number, bool first = false, bool last = false);
} // namespace quillmar::render
