/*
 * Decodes MPEG audio from an already open descriptor through libmpg123. The library's reads and
 * seeks go to the Source callbacks, which use pread at a position of their own, so the
 * descriptor's offset is never moved. open configures the handle and fixes the output to 32-bit
 * floats at the stream's own rate and channels, then records the layout and any stated length.
 * read fills caller buffers until the stream ends or fails, and it keeps a complaint for
 * failure(). startsAsMpegAudio is a separate sniff of the file's first bytes.
 */
#include "MpegDecoder.h"

#include <mpg123.h>
#include <sndfile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillmar::render
{
namespace
{
// libmpg123 reads through these, by position, from the decoder's Source.
ssize_t readSource (void* handle, void* into, size_t bytes)
{
    auto& source = *static_cast<MpegDecoder::Source*> (handle);
    // Each read starts at source.position and moves it only by what arrived; end of file (0) and
    // errors (-1, with errno from pread) pass straight back to libmpg123.
    const ssize_t got = ::pread (source.descriptor, into, bytes, static_cast<off_t> (source.position));
    if (got > 0)
        source.position += got;
    return got;
}

off_t seekSource (void* handle, off_t offset, int whence)
{
    auto& source = *static_cast<MpegDecoder::Source*> (handle);
    struct stat status {};
    // SEEK_SET counts from 0, SEEK_CUR from the current position, and the remaining case from the
    // file size; a failed fstat makes the base -1, which is rejected below.
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source.position
                         : ::fstat (source.descriptor, &status) == 0 ? status.st_size : -1;
    // A seek before the start fails without moving: at position 100, SEEK_CUR by -150 gives -50,
    // so EINVAL and -1.
    if (base < 0 || base + offset < 0)
    {
        errno = EINVAL;
        return -1;
    }
    source.position = base + offset;
    return static_cast<off_t> (source.position);
}

int subtypeOfLayer (int layer)
{
    // Layer 1 and 2 map directly; every other value, 3 included, is taken as Layer III.
    return layer == 1 ? SF_FORMAT_MPEG_LAYER_I : layer == 2 ? SF_FORMAT_MPEG_LAYER_II : SF_FORMAT_MPEG_LAYER_III;
}
} // namespace

// The source starts at position 0, so decoding begins at the file's start whatever the
// descriptor's own offset is.
MpegDecoder::MpegDecoder (mpg123_handle* h, int descriptor) : handle (h), source { descriptor } {}

MpegDecoder::~MpegDecoder() { mpg123_delete (handle); }

std::unique_ptr<MpegDecoder> MpegDecoder::open (int descriptor, std::string& error)
{
    int code = MPG123_OK;
    mpg123_handle* handle = mpg123_new (nullptr, &code);
    if (handle == nullptr)
    {
        error = "cannot be decoded: " + std::string (mpg123_plain_strerror (code));
        return nullptr;
    }
    // The decoder exists before the handle is opened so that &decoder->source, given to the
    // callbacks, keeps its address; from here each failed return frees the handle through the
    // destructor.
    std::unique_ptr<MpegDecoder> decoder (new MpegDecoder (handle, descriptor));
    // Quiet: libmpg123 would otherwise write its notes on standard error.
    // No resync: a damaged stretch is reported, not skipped in silence.
    mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT | MPG123_NO_RESYNC | MPG123_NO_FRANKENSTEIN, 0.0);
    // Without automatic resampling the output stays at the stream's own rate, the rate recorded in
    // layout.
    mpg123_param (handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_frameinfo info {};
    // The order matters: the reader must be replaced before open_handle, getformat gives the
    // native rate and channels, and format_none followed by format allows only float32 at those
    // values, which read's sizeof(float) arithmetic relies on; mpg123_info supplies the layer.
    if (mpg123_replace_reader_handle (handle, readSource, seekSource, nullptr) != MPG123_OK
        || mpg123_open_handle (handle, &decoder->source) != MPG123_OK || mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK
        || mpg123_format_none (handle) != MPG123_OK || mpg123_format (handle, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK
        || mpg123_info (handle, &info) != MPG123_OK)
    {
        error = "not an audio file (or not one quillmar-render reads): " + std::string (mpg123_strerror (handle));
        return nullptr;
    }
    // Only an Info tag's encoder delay tells that its length is the stream's
    // own; without one libmpg123 estimates it from the file's size.
    long delay = -1;
    // If getstate fails, delay stays -1 and framesStated() becomes 0.
    mpg123_getstate (handle, MPG123_ENC_DELAY, &delay, nullptr);
    const off_t length = mpg123_length (handle);
    // A negative length, which libmpg123 returns when it cannot tell one, is kept as 0 frames.
    decoder->layout = { SF_FORMAT_MPEG | subtypeOfLayer (info.layer), channels, static_cast<int> (rate), std::max<int64_t> (length, 0) };
    decoder->stated = delay >= 0 ? decoder->layout.frames : 0;
    return decoder;
}

int MpegDecoder::read (float* interleaved, int count)
{
    // Bytes asked for: 512 stereo frames are 512 × 2 × 4 = 4096 bytes.
    const size_t wanted = static_cast<size_t> (count) * static_cast<size_t> (layout.channels) * sizeof (float);
    size_t filled = 0;
    // ended is sticky, so after the end or a failure every later call returns 0 at once.
    while (filled < wanted && ! ended)
    {
        size_t done = 0;
        const int result = mpg123_read (handle, reinterpret_cast<unsigned char*> (interleaved) + filled, wanted - filled, &done);
        filled += done;
        if (result == MPG123_DONE)
            ended = true;
        else if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
        {
            const int code = mpg123_errcode (handle);
            complaint = code == MPG123_NO_RESYNC || code == MPG123_OUT_OF_SYNC ? "the MPEG decoder lost sync" : mpg123_plain_strerror (code);
            ended = true;
        }
    }
    // Integer division drops any partial frame: 4100 bytes of stereo give 4100 / 8 = 512 frames.
    return static_cast<int> (filled / (static_cast<size_t> (layout.channels) * sizeof (float)));
}

uint64_t MpegDecoder::bytesLeft() const
{
    struct stat status {};
    // A failed fstat, or a position past the file's current size, reports 0.
    if (::fstat (source.descriptor, &status) != 0 || status.st_size < source.position)
        return 0;
    return static_cast<uint64_t> (status.st_size - source.position);
}

bool startsAsMpegAudio (int descriptor)
{
    unsigned char head[10];
    int64_t at = 0;
    if (::pread (descriptor, head, sizeof head, 0) != sizeof head)
        return false;
    if (head[0] == 'I' && head[1] == 'D' && head[2] == '3')
    {
        // The tag's size in four 7-bit bytes, and a footer where its flags say.
        at = 10 + ((head[6] & 0x7f) << 21 | (head[7] & 0x7f) << 14 | (head[8] & 0x7f) << 7 | (head[9] & 0x7f)) + ((head[5] & 0x10) != 0 ? 10 : 0);
        // The header's first four bytes overwrite head, so the checks below read the frame, not
        // the tag.
        if (::pread (descriptor, head, 4, at) != 4)
            return false;
    }
    // Eleven set bits of sync, a layer, a bitrate and a sample rate that exist.
    const int layer = (head[1] >> 1) & 3, bitrate = head[2] >> 4, rate = (head[2] >> 2) & 3;
    return head[0] == 0xff && (head[1] & 0xe0) == 0xe0 && layer != 0 && bitrate != 15 && rate != 3;
}
} // namespace quillmar::render
