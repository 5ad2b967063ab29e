#include "SoundWriter.h"

namespace quillmar::render
{
SoundWriter::SoundWriter (std::unique_ptr<ContainerWriter> c, const OutputFormat& format, bool dither)
    : container (std::move (c)), encoder (format.layout.format, format.layout.channels, dither)
{
}

std::unique_ptr<SoundWriter> SoundWriter::open (int descriptor, const OutputFormat& format, bool dither, std::string& error)
{
    std::unique_ptr<ContainerWriter> container;
    switch (format.container)
    {
        case Container::riff: container = openRiffWriter (descriptor, format.layout, error); break;
        case Container::aiff:
        case Container::aifc: container = openAiffWriter (descriptor, format.layout, format.container == Container::aifc, error); break;
        case Container::flac: container = openFlacWriter (descriptor, format.layout, error); break;
    }
    if (container == nullptr)
        return nullptr;
    return std::unique_ptr<SoundWriter> (new SoundWriter (std::move (container), format, dither));
}

template <typename Sample>
bool SoundWriter::write (const Sample* const* channels, Sample* const* written, int count, std::string& error)
{
    return container->write (encoder.encode (channels, written, count), error);
}

template bool SoundWriter::write (const float* const*, float* const*, int, std::string&);
template bool SoundWriter::write (const double* const*, double* const*, int, std::string&);

bool SoundWriter::close (std::string& error)
{
    return container->finish (error);
}
} // namespace quillmar::render
