/*
 * Pairs a container writer chosen by the output's Container with a SampleEncoder that rounds
 * samples into the output's sample type. open builds the container before the SoundWriter, so a
 * failed open yields no writer. Each write encodes one block and hands it straight to the
 * container, and close has the container finish with the carried metadata.
 */
#include "SoundWriter.h"

namespace quillmar::render
{
SoundWriter::SoundWriter (std::unique_ptr<ContainerWriter> c, const OutputFormat& format, bool dither)
    : container (std::move (c)), encoder (format.layout.format, format.layout.channels, dither)
{
}

// WAV and AIFF writers get the layout and carried metadata, FLAC the layout alone, and the lossy
// writers the whole OutputFormat including its encoding.
std::unique_ptr<SoundWriter> SoundWriter::open (const OutputTarget& target, const OutputFormat& format, bool dither,
                                                const metadata::Carried& carried, std::string& error)
{
    std::unique_ptr<ContainerWriter> container;
    switch (format.container)
    {
        case Container::riff: container = openRiffWriter (target, format.layout, carried, error); break;
        case Container::aiff:
        case Container::aifc: container = openAiffWriter (target, format.layout, format.container == Container::aifc, carried, error); break;
        case Container::flac: container = openFlacWriter (target, format.layout, error); break;
        case Container::mp3: container = openMp3Writer (target, format, carried, error); break;
        case Container::oggVorbis: container = openOggVorbisWriter (target, format, carried, error); break;
        case Container::opus: container = openOpusWriter (target, format, carried, error); break;
    }
    // The opener has already filled error.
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

bool SoundWriter::close (const metadata::Carried& carried, std::string& error)
{
    return container->finish (carried, error);
}
} // namespace quillmar::render
