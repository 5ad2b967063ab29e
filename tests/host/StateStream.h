#pragma once

// The state stream a host keeps for the plug-in, built layer by layer: the
// 16-byte header, the VST 2 bank header of an opaque chunk, and the chunk
// holding the processor's block and the framework's private data.

#include <cstdint>
#include <string>
#include <vector>

namespace quillmar::host
{
using Bytes = std::vector<uint8_t>;

struct StateStreamLayout
{
    static constexpr size_t headerSize = 16;
    static constexpr size_t bankHeaderSize = 160;
    static constexpr size_t chunkStart = headerSize + bankHeaderSize;
    static constexpr size_t bankSizeOffset = headerSize + 4;
    static constexpr size_t chunkSizeOffset = chunkStart - 4;
};

// The private data part: eight zero bytes, the serialised tree, the tree's
// length as a little-endian 64-bit number and the 15-character marker.
Bytes privateDataPart (const Bytes& tree);

// The framework's private tree with its one "Bypass" property.
Bytes privateTree (bool bypassed);

// A whole stream around a processor block and a private tree.
Bytes hostStream (const Bytes& processorBlock, const Bytes& tree, bool bypassed = false);

// The processor's block in the binary XML wrapping.
Bytes processorBlock (const std::string& xmlText);

// A stream holding a VST 2 bank of programs instead of the opaque chunk the
// plug-in writes, with whatever program count a damaged project claims.
Bytes programBankStream (uint32_t numPrograms, const Bytes& programs);

// One program of such a bank: the 56-byte header with its magic ("FxCk" for
// parameter values, "FPCh" for an opaque chunk) and parameter count, then the
// body as given.
Bytes bankProgram (const char* magic, uint32_t numParameters, const Bytes& body);

void appendBigEndian32 (Bytes& bytes, uint32_t value);

uint32_t readBigEndian32 (const Bytes& bytes, size_t offset);
void writeBigEndian32 (Bytes& bytes, size_t offset, uint32_t value);
} // namespace quillmar::host
