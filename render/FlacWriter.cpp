// FLAC through libsndfile (and the libFLAC encoder under it); the blocks
// carried from the input are added through libFLAC's metadata interface
// once the stream is complete.

#include "ContainerWriter.h"
#include "SndfileError.h"

#include <sndfile.h>

namespace quillmar::render
{
namespace
{
class FlacWriter : public ContainerWriter
{
public:
    FlacWriter (SNDFILE* f, const OutputTarget& t) : file (f), target (t) {}
    ~FlacWriter() override
    {
        if (file != nullptr)
            sf_close (file);
    }

    bool write (const EncodedSamples& samples, std::string& error) override
    {
        if (sf_writef_int (file, samples.integers, samples.frames) == samples.frames)
            return true;
        error = "write failed: " + plainReason (sf_strerror (file));
        return false;
    }

    bool finish (const metadata::Carried& carried, std::string& error) override
    {
        const int code = sf_close (file);
        file = nullptr;
        if (code != 0)
        {
            error = "write failed: " + plainReason (sf_error_number (code));
            return false;
        }
        return metadata::addFlacBlocks (target.descriptor, target.folder, carried, error);
    }

    std::string name() const override { return "FLAC"; }

private:
    SNDFILE* file;
    OutputTarget target;
};
} // namespace

std::unique_ptr<ContainerWriter> openFlacWriter (const OutputTarget& target, const SoundFormat& layout, std::string& error)
{
    SF_INFO info {};
    info.format = layout.format;
    info.channels = layout.channels;
    info.samplerate = layout.sampleRate;
    SNDFILE* file = sf_open_fd (target.descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
    {
        error = "cannot be written: " + plainReason (sf_strerror (nullptr));
        return nullptr;
    }
    // The encoder starts, and writes the stream's header, at once: a file of
    // no frames is then a valid, empty FLAC stream instead of no bytes at all.
    sf_command (file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    return std::make_unique<FlacWriter> (file, target);
}
} // namespace quillmar::render
