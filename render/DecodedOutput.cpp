/*
 * Reads an already written output back through `SoundReader` and measures what it decodes, not
 * what the encoder was given. Blocks of up to 8192 frames per channel go into the `written` slot
 * of a `MeasuringThreads` pool, which runs one meter callback for loudness and a second for the
 * reconstruction peak when one is given. The pool is finished before the reconstruction meter is
 * finished. A damaged ending is checked last, after every decoded frame has been measured.
 */
#include "DecodedOutput.h"

#include "Interrupt.h"
#include "MeasuringThreads.h"
#include "SoundReader.h"

#include <memory>
#include <vector>

namespace quillmar::render
{
bool measureDecoded (int descriptor, LoudnessMeter& meter, ReconstructionPeakMeter* reconstruction, std::string& error)
{
    const auto reader = SoundReader::openWritten (descriptor, error);
    if (reader == nullptr)
        return false;
    using Threads = MeasuringThreads<float>;
    std::vector<Threads::Meter> meters { [&meter] (const auto& s) { meter.add (s[Threads::written], s.count); } };
    if (reconstruction != nullptr)
        meters.push_back ([reconstruction] (const auto& s) { reconstruction->add (s[Threads::written], s.count); });
    const int channels = reader->format().channels;
    // The flags and each `add` call below give only the third stream; the first two slots stay
    // null.
    Threads measuring (channels, { false, false, true }, std::move (meters));

    constexpr int kFrames = 8192;
    std::vector<std::vector<float>> decoded (static_cast<size_t> (channels), std::vector<float> (kFrames));
    std::vector<float*> pointers;
    for (auto& channel : decoded)
        pointers.push_back (channel.data());
    // A read of 0 frames ends the loop, so a damaged stream also stops here and is reported after
    // measuring.
    while (const int count = reader->read (pointers.data(), kFrames))
    {
        if (interrupted())
        {
            error = "interrupted";
            return false;
        }
        measuring.add ({ nullptr, nullptr, pointers.data() }, count);
    }
    // A failure the measuring threads report takes precedence over a damaged ending.
    if (! measuring.finish (error))
        return false;
    if (reconstruction != nullptr)
        reconstruction->finish();
    if (reader->ending() == SoundReader::Ending::damaged)
    {
        error = "cannot be read back: " + reader->damage();
        return false;
    }
    return true;
}
} // namespace quillmar::render
