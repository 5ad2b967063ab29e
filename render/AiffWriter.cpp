// AIFF for integer samples, and AIFF-C (AIFC) for floating point or where the
// output is named .aifc. The frame count in COMM is the frames written, and
// the SSND chunk's size counts its data but not the pad byte that keeps an
// odd amount of data at an even length.

#include "PcmContainer.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>

namespace quillmar::render
{
namespace
{
constexpr uint64_t kLargest32 = 0xffffffffu;

// The sample rate as the 80-bit IEEE extended number COMM holds.
void extended (FieldWriter& out, int rate)
{
    int exponent = 0;
    std::frexp (static_cast<double> (rate), &exponent); // rate = m * 2^exponent, 0.5 <= m < 1
    out.u16 (static_cast<uint64_t> (16383 + exponent - 1));
    out.u64 (static_cast<uint64_t> (rate) << (64 - exponent));
}

// A Pascal string, padded to an even length.
void pascalString (FieldWriter& out, const char* text)
{
    const auto length = std::strlen (text);
    out.number (length, 1);
    out.raw (text, length);
    if ((length & 1) == 0)
        out.number (0, 1);
}

class AiffWriter : public PcmContainer
{
public:
    AiffWriter (int descriptor, const SoundFormat& layout, bool aifcContainer, const metadata::Carried& carried)
        : PcmContainer (descriptor, layout, true, carried), aifc (aifcContainer)
    {
    }

    bool open (std::string& error)
    {
        headerBytes = header (false).size();
        return start (error);
    }
    std::string name() const override { return aifc ? "AIFC" : "AIFF"; }

protected:
    // FORM's size and COMM's frame count are 32-bit.
    uint64_t dataLimit() const override { return kLargest32 - headerBytes - chunksAfterBytes(); }
    const char* tooLarge() const override { return "write failed: AIFF holds at most 4 GiB; write .wav, which becomes RF64 past 4 GiB"; }

    Bytes header (bool) const override
    {
        const int subtype = subtypeOf (layout.format);
        const bool floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;

        Bytes head;
        FieldWriter out (head, true);
        out.id ("FORM");
        out.u32 (headerBytes - 8 + dataBytes() + (pad() ? 1 : 0) + chunksAfterBytes());
        out.id (aifc ? "AIFC" : "AIFF");
        if (aifc)
        {
            out.id ("FVER");
            out.u32 (4);
            out.u32 (0xa2805140); // AIFC version 1
        }

        const char* compression = subtype == SF_FORMAT_FLOAT ? "fl32" : subtype == SF_FORMAT_DOUBLE ? "fl64" : "NONE";
        const char* compressionName = subtype == SF_FORMAT_FLOAT    ? "32-bit floating point"
                                      : subtype == SF_FORMAT_DOUBLE ? "64-bit floating point"
                                                                    : "not compressed";
        Bytes comm;
        FieldWriter fields (comm, true);
        fields.u16 (static_cast<uint64_t> (layout.channels));
        fields.u32 (static_cast<uint64_t> (frames()));
        fields.u16 (static_cast<uint64_t> (8 * bytesPerSample (layout.format)));
        extended (fields, layout.sampleRate);
        if (aifc)
        {
            fields.id (compression);
            pascalString (fields, compressionName);
        }
        out.id ("COMM");
        out.u32 (comm.size());
        out.raw (comm.data(), comm.size());
        if (floating)
            peakChunk (out);
        out.raw (chunksBefore().data(), chunksBefore().size());

        out.id ("SSND");
        out.u32 (8 + dataBytes());
        out.u32 (0); // offset
        out.u32 (0); // block size
        return head;
    }

private:
    bool aifc;
    uint64_t headerBytes = 0;
};
} // namespace

std::unique_ptr<ContainerWriter> openAiffWriter (const OutputTarget& target, const SoundFormat& layout, bool aifc,
                                                 const metadata::Carried& carried, std::string& error)
{
    auto writer = std::make_unique<AiffWriter> (target.descriptor, layout, aifc, carried);
    if (! writer->open (error))
        return nullptr;
    return writer;
}
} // namespace quillmar::render
