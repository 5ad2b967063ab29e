#pragma once

#include "ContainerWriter.h"
#include "SampleEncoder.h"
#include "SoundFormat.h"

#include <memory>
#include <string>

namespace quillmar::render
{
// Writes a whole output: the samples rounded into the output's sample type
// (see SampleEncoder), in the output's container with the metadata carried
// from the input, to an open descriptor that stays open (the caller syncs it).
class SoundWriter
{
public:
    static std::unique_ptr<SoundWriter> open (const OutputTarget& target, const OutputFormat& format, bool dither,
                                              const metadata::Carried& carried, std::string& error);

    // `written` (if not null) receives the samples as the file holds them,
    // for every figure about the output.
    template <typename Sample>
    bool write (const Sample* const* channels, Sample* const* written, int count, std::string& error);
    // Completes the file with the carried metadata in their final form;
    // false (with the reason) if that failed.
    bool close (const metadata::Carried& carried, std::string& error);

    const Clipping& clipping() const { return encoder.clipping(); }
    // The container as written ("RF64" where a WAV outgrew 4 GiB).
    std::string containerName() const { return container->name(); }

private:
    SoundWriter (std::unique_ptr<ContainerWriter> container, const OutputFormat& format, bool dither);

    std::unique_ptr<ContainerWriter> container;
    SampleEncoder encoder;
};
} // namespace quillmar::render
