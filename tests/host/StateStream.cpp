/*
 * Builds state streams byte by byte in the layout the tests expect a host to hold: a 16-byte
 * wrapper header, a bank header, then either one opaque chunk or a list of programs. Header fields
 * are big-endian 32-bit words, while the lengths inside the processor block and the private data
 * part are little-endian. hostStream and programBankStream assemble whole streams from the pieces
 * made by processorBlock, privateTree, privateDataPart and bankProgram. readBigEndian32 and
 * writeBigEndian32 let tests check or damage a field at a known offset.
 */
#include "StateStream.h"

#include <JuceHeader.h>

#include <algorithm>

namespace quillmar::host
{
namespace
{
// Writes the low numBytes bytes of value, least significant first; for example 0x0102 with four
// bytes gives 02 01 00 00.
void appendLittleEndian (Bytes& bytes, uint64_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back (static_cast<uint8_t> (value >> (8 * i)));
}

// Copies the characters with no terminating zero, so the marker in privateDataPart takes exactly
// its 15 bytes.
void appendText (Bytes& bytes, const std::string& text)
{
    bytes.insert (bytes.end(), text.begin(), text.end());
}

// Packs the first four characters big-endian, so appendBigEndian32 writes them back in reading
// order. Each goes through uint8_t first, so a byte above 127 cannot sign-extend over the higher
// bits. The code must hold at least four characters.
uint32_t fourCharacters (const char* code)
{
    return (uint32_t (uint8_t (code[0])) << 24) | (uint32_t (uint8_t (code[1])) << 16)
         | (uint32_t (uint8_t (code[2])) << 8) | uint32_t (uint8_t (code[3]));
}

// Four words, or 16 bytes, which is StateStreamLayout::headerSize; only the last word varies, 1
// when bypassed and 0 otherwise.
void appendWrapperHeader (Bytes& stream, bool bypassed)
{
    appendBigEndian32 (stream, fourCharacters ("VstW"));
    appendBigEndian32 (stream, 8);
    appendBigEndian32 (stream, 1);
    appendBigEndian32 (stream, bypassed ? 1 : 0);
}

// The VST 2 bank header up to its 128 bytes of current program and reserve;
// the byte size counts everything after the size field.
void appendBankHeader (Bytes& stream, const char* magic, size_t byteSize, uint32_t numPrograms)
{
    // Seven words plus 128 zero bytes make 156 bytes; the chunk-size word that hostStream adds
    // brings this to the 160 of bankHeaderSize.
    appendBigEndian32 (stream, fourCharacters ("CcnK"));
    appendBigEndian32 (stream, static_cast<uint32_t> (byteSize));
    appendBigEndian32 (stream, fourCharacters (magic));
    appendBigEndian32 (stream, 2);
    appendBigEndian32 (stream, fourCharacters ("Ruzu"));
    appendBigEndian32 (stream, 0x00010100);
    appendBigEndian32 (stream, numPrograms);
    stream.insert (stream.end(), 128, 0);
}
} // namespace

// Most significant byte first; 0x3f000000 gives 3f 00 00 00.
void appendBigEndian32 (Bytes& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back (static_cast<uint8_t> (value >> shift));
}

// Uses at(), so an offset within three bytes of the end throws std::out_of_range instead of
// reading past the data.
uint32_t readBigEndian32 (const Bytes& bytes, size_t offset)
{
    return (uint32_t (bytes.at (offset)) << 24) | (uint32_t (bytes.at (offset + 1)) << 16)
         | (uint32_t (bytes.at (offset + 2)) << 8) | uint32_t (bytes.at (offset + 3));
}

// Overwrites four existing bytes in place and never grows the vector; at() throws if any of them
// is missing.
void writeBigEndian32 (Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at (offset + size_t (i)) = static_cast<uint8_t> (value >> (24 - 8 * i));
}

// Returns the bytes JUCE's ValueTree::writeToStream gives for a JUCEPrivateData tree with its one
// Bypass property.
Bytes privateTree (bool bypassed)
{
    juce::ValueTree tree ("JUCEPrivateData");
    tree.setProperty ("Bypass", bypassed, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto* data = static_cast<const uint8_t*> (out.getData());
    return Bytes (data, data + out.getDataSize());
}

Bytes privateDataPart (const Bytes& tree)
{
    // Sizing the part as 8 plus the tree leaves the first eight bytes zero, with the tree copied
    // behind them; a 30-byte tree gives 8 + 30 + 8 + 15 = 61 bytes.
    Bytes part (8 + tree.size(), 0);
    std::copy (tree.begin(), tree.end(), part.begin() + 8);
    appendLittleEndian (part, tree.size(), 8);
    appendText (part, "JUCEPrivateData");
    return part;
}

Bytes processorBlock (const std::string& xmlText)
{
    Bytes block;
    appendLittleEndian (block, 0x21324356, 4);
    // The length counts the text only, so with the zero that follows, the block is nine bytes
    // longer than the text.
    appendLittleEndian (block, xmlText.size(), 4);
    appendText (block, xmlText);
    block.push_back (0);
    return block;
}

Bytes hostStream (const Bytes& block, const Bytes& tree, bool bypassed)
{
    // The chunk is the processor block followed directly by the private data part.
    auto chunk = block;
    const auto privateData = privateDataPart (tree);
    chunk.insert (chunk.end(), privateData.begin(), privateData.end());

    Bytes stream;
    appendWrapperHeader (stream, bypassed);
    // The SDK's writer counts the opaque chunk as one program.
    appendBankHeader (stream, "FBCh", 152 + chunk.size(), 1);
    // 152 is the 20 bytes of words after the size field, the 128 reserved bytes and this 4-byte
    // word; a 100-byte chunk gives a bank size of 252 and a stream of 16 + 8 + 252 = 276 bytes,
    // and the chunk starts at chunkStart, 176.
    appendBigEndian32 (stream, static_cast<uint32_t> (chunk.size()));

    stream.insert (stream.end(), chunk.begin(), chunk.end());
    return stream;
}

Bytes programBankStream (uint32_t numPrograms, const Bytes& programs)
{
    Bytes stream;
    appendWrapperHeader (stream, false);
    // This stream has no chunk-size word, so 148 covers only the 20 bytes of words and the 128
    // reserved bytes. numPrograms is written as given, whatever the programs bytes actually hold.
    appendBankHeader (stream, "FxBk", 148 + programs.size(), numPrograms);
    stream.insert (stream.end(), programs.begin(), programs.end());
    return stream;
}

Bytes bankProgram (const char* magic, uint32_t numParameters, const Bytes& body)
{
    Bytes program;
    appendBigEndian32 (program, fourCharacters ("CcnK"));
    // Seven words and the 28-byte name make a 56-byte header; the size counts everything after its
    // own field, 56 - 8 = 48, plus the body.
    appendBigEndian32 (program, static_cast<uint32_t> (48 + body.size()));
    appendBigEndian32 (program, fourCharacters (magic));
    appendBigEndian32 (program, 1);
    appendBigEndian32 (program, fourCharacters ("Ruzu"));
    appendBigEndian32 (program, 0x00010100);
    appendBigEndian32 (program, numParameters);
    program.insert (program.end(), 28, 0); // the name
    program.insert (program.end(), body.begin(), body.end());
    return program;
}
} // namespace quillmar::host
