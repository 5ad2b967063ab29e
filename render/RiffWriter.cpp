// WAV, and RF64 (EBU Tech 3306) once the file outgrows the 32-bit sizes of
// RIFF. A JUNK chunk right after the RIFF header keeps the room a ds64
// chunk needs, so the choice is made when the file is complete: a small
// file stays plain WAV, which every program reads.

#include "PcmContainer.h"

#include <sndfile.h>

namespace quillmar::render
{
namespace
{
constexpr uint32_t kDs64Bytes = 28; // RIFF size, data size, sample count (64 bits each), table length
constexpr uint64_t kLargest32 = 0xffffffffu;

// WAVE_FORMAT_EXTENSIBLE's sub-format GUIDs end the same way.
const unsigned char kGuidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

class RiffWriter : public PcmContainer
{
public:
    RiffWriter (int descriptor, const SoundFormat& layout, const metadata::Carried& carried)
        : PcmContainer (descriptor, layout, false, carried)
    {
    }

    bool open (std::string& error)
    {
        headerBytes = header (false).size();
        return start (error);
    }
    std::string name() const override { return rf64() ? "RF64" : "WAV"; }

protected:
    // RF64's sizes are 64-bit; the data chunk's own size field only says so.
    uint64_t dataLimit() const override { return UINT64_MAX / 2; }
    const char* tooLarge() const override { return "write failed: the file outgrows RF64"; }

    Bytes header (bool final) const override
    {
        const bool floating = subtypeOf (layout.format) == SF_FORMAT_FLOAT || subtypeOf (layout.format) == SF_FORMAT_DOUBLE;
        const bool extensible = majorOf (layout.format) == SF_FORMAT_WAVEX;
        const int bytes = bytesPerSample (layout.format);
        const uint32_t fmtBytes = extensible ? 40 : floating ? 18 : 16;
        const bool fact = extensible || floating;

        Bytes head;
        FieldWriter out (head, false);
        out.id (final && rf64() ? "RF64" : "RIFF");
        out.u32 (0); // the RIFF size, filled in below
        out.id ("WAVE");

        out.id (final && rf64() ? "ds64" : "JUNK");
        out.u32 (kDs64Bytes);
        const size_t ds64At = head.size();
        out.raw (std::vector<unsigned char> (kDs64Bytes).data(), kDs64Bytes);

        out.id ("fmt ");
        out.u32 (fmtBytes);
        out.u16 (extensible ? 0xfffe : floating ? 3 : 1);
        out.u16 (static_cast<uint64_t> (layout.channels));
        out.u32 (static_cast<uint64_t> (layout.sampleRate));
        out.u32 (static_cast<uint64_t> (layout.sampleRate) * static_cast<uint64_t> (layout.channels * bytes));
        out.u16 (static_cast<uint64_t> (layout.channels * bytes));
        out.u16 (static_cast<uint64_t> (8 * bytes));
        if (extensible)
        {
            out.u16 (22);
            out.u16 (static_cast<uint64_t> (8 * bytes)); // valid bits
            out.u32 (layout.channels == 1 ? 0x4 : 0x3);  // front centre, or front left and right
            out.u32 (floating ? 3 : 1);
            out.raw (kGuidTail, sizeof kGuidTail);
        }
        else if (floating)
            out.u16 (0); // cbSize: nothing more follows
        if (fact)
        {
            out.id ("fact");
            out.u32 (4);
            out.u32 (rf64() ? kLargest32 : static_cast<uint64_t> (frames()));
        }
        if (floating)
            peakChunk (out);
        out.raw (chunksBefore().data(), chunksBefore().size());

        out.id ("data");
        out.u32 (rf64() ? kLargest32 : dataBytes());

        const uint64_t riffSize = riffBytes();
        Bytes size;
        FieldWriter (size, false).u32 (final && rf64() ? kLargest32 : riffSize);
        std::copy (size.begin(), size.end(), head.begin() + 4);
        if (final && rf64())
        {
            Bytes ds64;
            FieldWriter fields (ds64, false);
            fields.u64 (riffSize);
            fields.u64 (dataBytes());
            fields.u64 (static_cast<uint64_t> (frames()));
            fields.u32 (0);
            std::copy (ds64.begin(), ds64.end(), head.begin() + static_cast<std::ptrdiff_t> (ds64At));
        }
        return head;
    }

private:
    // Everything after the RIFF size field.
    uint64_t riffBytes() const { return headerBytes - 8 + dataBytes() + (pad() ? 1 : 0) + chunksAfterBytes(); }
    // Past 4 GiB the RIFF size no longer fits its field (and the data size
    // with it, or soon after).
    bool rf64() const { return riffBytes() > kLargest32; }

    size_t headerBytes = 0;
};
} // namespace

std::unique_ptr<ContainerWriter> openRiffWriter (const OutputTarget& target, const SoundFormat& layout, const metadata::Carried& carried,
                                                 std::string& error)
{
    auto writer = std::make_unique<RiffWriter> (target.descriptor, layout, carried);
    if (! writer->open (error))
        return nullptr;
    return writer;
}
} // namespace quillmar::render
