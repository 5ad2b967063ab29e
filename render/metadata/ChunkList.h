#pragma once

#include "Bytes.h"
#include "Metadata.h"

#include <cstdint>

namespace quillmar::render::metadata
{
// Reads parts of an open file by offset; nothing past its end.
class FileView
{
public:
    FileView (int descriptor, uint64_t size) : descriptor (descriptor), fileSize (size) {}

    uint64_t size() const { return fileSize; }
    // Exactly `count` bytes from `offset`, or false.
    bool read (uint64_t offset, uint64_t count, Bytes& to) const;

private:
    int descriptor;
    uint64_t fileSize;
};

// The chunk list of a RIFF WAVE, RF64, BW64, Wave64, AIFF or AIFC file into
// `into` (container, chunks, and what cannot be carried); false for any
// other file. However damaged the list, every size is bounded by the file
// and every step moves forward.
bool readChunkList (const FileView& file, Metadata& into);

// The chunks of one side of the audio, each with its header and pad byte.
Bytes encodeChunks (const std::vector<Chunk>& chunks, bool afterAudio, bool bigEndian);
} // namespace quillmar::render::metadata
