#pragma once

#include "SampleEncoder.h"
#include "SoundFormat.h"

#include <memory>
#include <string>

namespace quillmar::render
{
// Writes one container around encoded samples, to an open descriptor that
// stays open (the caller syncs it). Each container is a file of its own in
// render/: RiffWriter (WAV, and RF64 past 4 GiB), AiffWriter (AIFF and
// AIFC), FlacWriter.
class ContainerWriter
{
public:
    virtual ~ContainerWriter() = default;

    virtual bool write (const EncodedSamples& samples, std::string& error) = 0;
    // Completes the header; false (with the reason) if that failed.
    virtual bool finish (std::string& error) = 0;
    // What was written, for the report: "WAV", "RF64", "AIFF", ...
    virtual std::string name() const = 0;
};

std::unique_ptr<ContainerWriter> openRiffWriter (int descriptor, const SoundFormat& layout, std::string& error);
std::unique_ptr<ContainerWriter> openAiffWriter (int descriptor, const SoundFormat& layout, bool aifc, std::string& error);
std::unique_ptr<ContainerWriter> openFlacWriter (int descriptor, const SoundFormat& layout, std::string& error);
} // namespace quillmar::render
