#pragma once

#include "SoundFormat.h"

#include <cstdint>
#include <memory>
#include <string>

typedef struct mpg123_handle_struct mpg123_handle;

namespace quillmar::render
{
// MPEG audio (MP3, and MP2 and MP1 too) decoded with libmpg123 to floats,
// gapless: the encoder's delay and padding that a LAME Info tag states are
// trimmed, so an MP3 decodes to the length it was encoded from. It says
// nothing on standard error, and it stops at damage instead of skipping
// over it: the audio there is lost, which the reader reports.
class MpegDecoder
{
public:
    // Reads the open file (which stays open) from its start, by position,
    // so the descriptor's own offset is left alone. Null with the reason.
    static std::unique_ptr<MpegDecoder> open (int descriptor, std::string& error);
    ~MpegDecoder();

    // format().frames: the length an Info tag states, or libmpg123's
    // estimate from the file's size; framesStated(): the Info tag's, 0
    // without one.
    const SoundFormat& format() const { return layout; }
    int64_t framesStated() const { return stated; }

    // Up to `count` interleaved frames; 0 at the end or at damage.
    int read (float* interleaved, int count);

    // The decoder's complaint, once it stopped at damage; empty otherwise.
    const std::string& failure() const { return complaint; }
    // The bytes of the file the decoder has not read yet.
    uint64_t bytesLeft() const;

    // Where the file is read from, for libmpg123's callbacks.
    struct Source
    {
        int descriptor;
        int64_t position = 0;
    };

private:
    MpegDecoder (mpg123_handle* handle, int descriptor);

    mpg123_handle* handle;
    Source source;
    SoundFormat layout;
    int64_t stated = 0;
    std::string complaint;
    bool ended = false;
};

// Whether the open file starts as MPEG audio does: a frame header, after an
// ID3v2 tag if there is one.
bool startsAsMpegAudio (int descriptor);
} // namespace quillmar::render
