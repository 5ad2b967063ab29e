#pragma once

#include "ByteOrder.h"
#include "ContainerWriter.h"

#include <cstdint>
#include <vector>

namespace quillmar::render
{
// What the uncompressed containers (RIFF, AIFF) share: the header before the
// data is written first with room for every field and written again, the
// same size, when the data is complete; the samples are packed in the
// container's byte order, through a buffer of their own. The chunks carried
// from the input keep their side of the data: those before it end the
// header, and those after it follow the data once it is complete.
class PcmContainer : public ContainerWriter
{
public:
    PcmContainer (int descriptor, const SoundFormat& layout, bool bigEndian, const metadata::Carried& carried);

    bool write (const EncodedSamples& samples, std::string& error) override;
    bool finish (const metadata::Carried& carried, std::string& error) override;

protected:
    // Everything before the samples: the same length whether `final` or not,
    // ending with chunksBefore().
    virtual Bytes header (bool final) const = 0;
    // The most data bytes the container can describe.
    virtual uint64_t dataLimit() const = 0;
    virtual const char* tooLarge() const = 0;

    // The header's first writing; false with the reason.
    bool start (std::string& error);

    uint64_t dataBytes() const { return written; }
    int64_t frames() const { return framesWritten; }
    bool pad() const { return (written & 1) != 0; } // chunks keep an even length
    // The carried chunks, each with its header and pad byte.
    const Bytes& chunksBefore() const { return before; }
    uint64_t chunksAfterBytes() const { return after.size(); }

    // For the PEAK chunk of floating-point files: each channel's largest
    // magnitude and the frame it first came in.
    struct ChannelPeak
    {
        float value = 0.0f;
        uint32_t frame = 0;
    };
    const std::vector<ChannelPeak>& peaks() const { return channelPeaks; }
    void peakChunk (FieldWriter& out) const;

    const SoundFormat layout;

private:
    bool flush (std::string& error);
    void pack (const EncodedSamples& samples);

    int fd;
    bool bigEndian;
    int sampleBytes;
    uint64_t written = 0;
    int64_t framesWritten = 0;
    std::vector<ChannelPeak> channelPeaks;
    Bytes buffer;
    bool endsInHole = false;
    Bytes before, after;
};
} // namespace quillmar::render
