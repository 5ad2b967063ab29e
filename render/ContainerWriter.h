#pragma once

#include "SampleEncoder.h"
#include "SoundFormat.h"

#include <render/metadata/Metadata.h>

#include <memory>
#include <string>

namespace quillmar::render
{
// Where an output goes: its temporary file, open to read and write, which
// stays open (the caller syncs it), and the folder it is in.
struct OutputTarget
{
    int descriptor = -1;
    int folder = -1;
};

// Writes one container around encoded samples, with what it carries of the
// input's metadata (render/metadata) in the container's own form. Each
// container is a file of its own in render/: RiffWriter (WAV, and RF64 past
// 4 GiB), AiffWriter (AIFF and AIFC), FlacWriter, and the delivery formats
// Mp3Writer, OggVorbisWriter and OpusWriter.
class ContainerWriter
{
public:
    virtual ~ContainerWriter() = default;

    virtual bool write (const EncodedSamples& samples, std::string& error) = 0;
    // Completes the file with the metadata it carries in their final form
    // (a bext with the written file's loudness: the same size as the
    // writer was opened with); false (with the reason) if that failed.
    virtual bool finish (const metadata::Carried& carried, std::string& error) = 0;
    // What was written, for the report: "WAV", "RF64", "AIFF", "MPEG", "Ogg"...
    virtual std::string name() const = 0;
};

// Each is given what is carried before the first sample is written.
std::unique_ptr<ContainerWriter> openRiffWriter (const OutputTarget& target, const SoundFormat& layout, const metadata::Carried& carried,
                                                 std::string& error);
std::unique_ptr<ContainerWriter> openAiffWriter (const OutputTarget& target, const SoundFormat& layout, bool aifc,
                                                 const metadata::Carried& carried, std::string& error);
std::unique_ptr<ContainerWriter> openFlacWriter (const OutputTarget& target, const SoundFormat& layout, std::string& error);
std::unique_ptr<ContainerWriter> openMp3Writer (const OutputTarget& target, const OutputFormat& format, const metadata::Carried& carried,
                                                std::string& error);
std::unique_ptr<ContainerWriter> openOggVorbisWriter (const OutputTarget& target, const OutputFormat& format,
                                                      const metadata::Carried& carried, std::string& error);
std::unique_ptr<ContainerWriter> openOpusWriter (const OutputTarget& target, const OutputFormat& format, const metadata::Carried& carried,
                                                 std::string& error);
} // namespace quillmar::render
