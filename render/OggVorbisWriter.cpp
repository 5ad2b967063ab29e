// Ogg Vorbis, encoded with libvorbisenc. Vorbis decoders drop what the first
// block overlaps and end at the last page's granule position, so a file
// plays back exactly the samples that were encoded.

#include "ContainerWriter.h"
#include "DeliveryEncoding.h"
#include "OggPages.h"

#include <vorbis/vorbisenc.h>

namespace quillmar::render
{
namespace
{
class OggVorbisWriter : public ContainerWriter
{
public:
    explicit OggVorbisWriter (int descriptor) : pages (descriptor)
    {
        vorbis_info_init (&info);
        vorbis_comment_init (&comments);
    }

    ~OggVorbisWriter() override
    {
        if (started)
        {
            vorbis_block_clear (&block);
            vorbis_dsp_clear (&state);
        }
        vorbis_comment_clear (&comments);
        vorbis_info_clear (&info);
    }

    bool start (const OutputFormat& format, const metadata::Carried& carried, std::string& error)
    {
        if (setUpVorbis (info, format.layout.channels, format.layout.sampleRate, format.encoding) != 0)
        {
            error = "cannot be written: the Vorbis encoder cannot start";
            return false;
        }
        for (const auto& comment : carried.vorbisComments)
            vorbis_comment_add (&comments, comment.c_str());
        vorbis_analysis_init (&state, &info);
        vorbis_block_init (&state, &block);
        started = true;

        // The identification header stands on the first page alone, the
        // comment and setup headers on the next.
        ogg_packet identification, comment, setup;
        vorbis_analysis_headerout (&state, &comments, &identification, &comment, &setup);
        return pages.add (identification, true, error) && pages.add (comment, false, error) && pages.add (setup, true, error);
    }

    bool write (const EncodedSamples& samples, std::string& error) override
    {
        if (samples.frames == 0)
            return true; // to libvorbis, no samples means the end
        float** channels = vorbis_analysis_buffer (&state, samples.frames);
        for (int ch = 0; ch < info.channels; ++ch)
            for (int i = 0; i < samples.frames; ++i)
                channels[ch][i] = samples.floats[i * info.channels + ch];
        vorbis_analysis_wrote (&state, samples.frames);
        return packOut (error);
    }

    bool finish (const metadata::Carried&, std::string& error) override
    {
        vorbis_analysis_wrote (&state, 0);
        return packOut (error);
    }

    std::string name() const override { return "Ogg"; }

private:
    // Every block the encoder has ready, as packets; the last one (which
    // libvorbis marks as the end of the stream) ends its page.
    bool packOut (std::string& error)
    {
        ogg_packet packet;
        while (vorbis_analysis_blockout (&state, &block) == 1)
        {
            vorbis_analysis (&block, nullptr);
            vorbis_bitrate_addblock (&block);
            while (vorbis_bitrate_flushpacket (&state, &packet) == 1)
                if (! pages.add (packet, packet.e_o_s != 0, error))
                    return false;
        }
        return true;
    }

    OggPages pages;
    vorbis_info info;
    vorbis_comment comments;
    vorbis_dsp_state state;
    vorbis_block block;
    bool started = false;
};
} // namespace

std::unique_ptr<ContainerWriter> openOggVorbisWriter (const OutputTarget& target, const OutputFormat& format,
                                                      const metadata::Carried& carried, std::string& error)
{
    auto writer = std::make_unique<OggVorbisWriter> (target.descriptor);
    if (! writer->start (format, carried, error))
        return nullptr;
    return writer;
}
} // namespace quillmar::render
