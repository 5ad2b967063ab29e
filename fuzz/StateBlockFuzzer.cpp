// Feeds arbitrary bytes to the processor's state restore, as a damaged project
// file or a preset from elsewhere would, and checks what must hold after any
// input: no allocation beyond a small multiple of the block, every parameter
// finite and in its range, and whatever was restored saves, reopens and saves
// again to the same block.
#include "AllocationProbe.h"

#include <plugin/PluginProcessor.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
// Copies of the block, and the framework's bookkeeping on top: its global pool
// of attribute names grows with every new name the run has seen, by a few
// hundred kilobytes over minutes, however small the block.
size_t allocationAllowance (size_t blockSize)
{
    return 8 * blockSize + 1024 * 1024;
}

void requireSane (const QuillmarAudioProcessor& processor, const char* stage)
{
    for (auto* p : processor.getParameters())
    {
        const auto v = p->getValue();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
        {
            std::fprintf (stderr, "%s: %s holds %g\n", stage,
                          p->getName (100).toRawUTF8(), (double) v);
            std::abort();
        }
    }
}

// The switch is saved as on or off, so its stored 0.7 reopens as 1; what
// must not change is the block a reopened instance saves.
void requireSameBlock (const juce::MemoryBlock& saved, const juce::MemoryBlock& savedAgain)
{
    if (saved != savedAgain)
    {
        std::fprintf (stderr, "round trip: saved %s\nthen saved %s\n",
                      saved.toString().toRawUTF8(), savedAgain.toString().toRawUTF8());
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    QuillmarAudioProcessor processor;
    quillmar::host::resetAllocationProbe();
    processor.setStateInformation (data, (int) size);
    if (quillmar::host::largestAllocationSinceReset() > allocationAllowance (size))
    {
        std::fprintf (stderr, "a block of %zu bytes made an allocation of %zu bytes\n",
                      size, quillmar::host::largestAllocationSinceReset());
        std::abort();
    }
    requireSane (processor, "first restore");

    // The values now in place are the fallbacks of a second pass.
    processor.setStateInformation (data, (int) size);
    requireSane (processor, "second restore");

    juce::MemoryBlock saved, savedAgain;
    processor.getStateInformation (saved);
    QuillmarAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    reopened.getStateInformation (savedAgain);
    requireSameBlock (saved, savedAgain);
    return 0;
}
