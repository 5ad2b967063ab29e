// Opus in Ogg (RFC 7845), encoded with libopus in 20 ms frames. The header
// states the encoder's delay as the pre-skip and the last page's granule
// position ends the stream where the input ended, so a decoder plays back
// exactly the samples that were encoded, without the delay or the padding
// of the last frame.

#include "ByteOrder.h"
#include "ContainerWriter.h"
#include "DeliveryEncoding.h"
#include "OggPages.h"

#include <opus.h>

#include <algorithm>

namespace quillmar::render
{
namespace
{
constexpr int kGranuleRate = 48000; // Ogg Opus counts in 48 kHz samples whatever the rate
constexpr int kLargestPacket = 4000;

Bytes headPacket (int channels, int preSkip, int inputRate)
{
    Bytes head;
    FieldWriter out (head, false);
    out.raw ("OpusHead", 8);
    out.number (1, 1); // version
    out.number (static_cast<uint64_t> (channels), 1);
    out.u16 (static_cast<uint64_t> (preSkip));
    out.u32 (static_cast<uint64_t> (inputRate));
    out.u16 (0);       // output gain
    out.number (0, 1); // channel mapping family 0: mono or stereo
    return head;
}

Bytes tagsPacket (const std::vector<std::string>& comments)
{
    Bytes tags;
    FieldWriter out (tags, false);
    out.raw ("OpusTags", 8);
    const std::string vendor = opus_get_version_string();
    out.u32 (vendor.size());
    out.raw (vendor.data(), vendor.size());
    out.u32 (comments.size());
    for (const auto& comment : comments)
    {
        out.u32 (comment.size());
        out.raw (comment.data(), comment.size());
    }
    return tags;
}

class OpusWriter : public ContainerWriter
{
public:
    OpusWriter (OpusEncoder* e, int descriptor, const SoundFormat& layout, int lookahead)
        : encoder (e), pages (descriptor), channels (layout.channels), frameSize (layout.sampleRate / 50),
          factor (kGranuleRate / layout.sampleRate), lookahead (lookahead), packet (kLargestPacket)
    {
        pending.reserve (static_cast<size_t> (frameSize * channels));
    }
    ~OpusWriter() override { opus_encoder_destroy (encoder); }

    bool start (const SoundFormat& layout, const metadata::Carried& carried, std::string& error)
    {
        auto head = headPacket (channels, lookahead * factor, layout.sampleRate);
        auto tags = tagsPacket (carried.vorbisComments);
        auto headPage = oggPacket (head.data(), static_cast<long> (head.size()), 0, 0, true);
        auto tagsPage = oggPacket (tags.data(), static_cast<long> (tags.size()), 0, 1);
        return pages.add (headPage, true, error) && pages.add (tagsPage, true, error);
    }

    bool write (const EncodedSamples& samples, std::string& error) override
    {
        const size_t frameSamples = static_cast<size_t> (frameSize * channels);
        for (size_t at = 0, total = static_cast<size_t> (samples.frames * channels); at < total;)
        {
            const size_t n = std::min (frameSamples - pending.size(), total - at);
            pending.insert (pending.end(), samples.floats + at, samples.floats + at + n);
            at += n;
            if (pending.size() == frameSamples && ! encode (false, error))
                return false;
        }
        inputFrames += samples.frames;
        return true;
    }

    // The encoder holds back its delay: frames of silence push the last of
    // the input through, and the last packet's granule position cuts them off.
    bool finish (const metadata::Carried&, std::string& error) override
    {
        do
        {
            pending.resize (static_cast<size_t> (frameSize * channels), 0.0f);
            if (! encode (encodedFrames + frameSize >= inputFrames + lookahead, error))
                return false;
        } while (encodedFrames < inputFrames + lookahead);
        return true;
    }

    std::string name() const override { return "Ogg"; }

private:
    bool encode (bool last, std::string& error)
    {
        const int bytes = opus_encode_float (encoder, pending.data(), frameSize, packet.data(), kLargestPacket);
        pending.clear();
        if (bytes < 0)
        {
            error = "write failed: the Opus encoder failed (" + std::string (opus_strerror (bytes)) + ")";
            return false;
        }
        encodedFrames += frameSize;
        const int64_t granule = last ? (lookahead + inputFrames) * factor : encodedFrames * factor;
        auto audio = oggPacket (packet.data(), bytes, granule, packetNumber++, false, last);
        return pages.add (audio, last, error);
    }

    OpusEncoder* encoder;
    OggPages pages;
    const int channels, frameSize, factor, lookahead; // frames at the input's rate
    std::vector<float> pending;                        // interleaved, less than a frame
    std::vector<unsigned char> packet;
    int64_t inputFrames = 0, encodedFrames = 0, packetNumber = 2;
};
} // namespace

std::unique_ptr<ContainerWriter> openOpusWriter (const OutputTarget& target, const OutputFormat& format, const metadata::Carried& carried,
                                                 std::string& error)
{
    const auto& layout = format.layout;
    int code = OPUS_OK, lookahead = 0;
    OpusEncoder* encoder = opus_encoder_create (layout.sampleRate, layout.channels, OPUS_APPLICATION_AUDIO, &code);
    if (encoder == nullptr)
    {
        error = "cannot be written: the Opus encoder cannot start (" + std::string (opus_strerror (code)) + ")";
        return nullptr;
    }
    const bool constant = format.encoding.constantBitrate;
    opus_encoder_ctl (encoder, OPUS_SET_BITRATE (opusBitsPerSecond (format.encoding, layout.channels)));
    opus_encoder_ctl (encoder, OPUS_SET_VBR (constant ? 0 : 1));
    opus_encoder_ctl (encoder, OPUS_SET_VBR_CONSTRAINT (0));
    opus_encoder_ctl (encoder, OPUS_SET_COMPLEXITY (10));
    opus_encoder_ctl (encoder, OPUS_GET_LOOKAHEAD (&lookahead));
    auto writer = std::make_unique<OpusWriter> (encoder, target.descriptor, layout, lookahead);
    if (! writer->start (layout, carried, error))
        return nullptr;
    return writer;
}
} // namespace quillmar::render
