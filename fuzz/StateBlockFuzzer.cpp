// Feeds arbitrary bytes to the processor's state restore, as a damaged project
// file or a preset from elsewhere would, and checks what must hold after any
// input: every parameter finite and in its range, and whatever was restored
// saves, reopens and saves again to the same block.
#include <plugin/PluginProcessor.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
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
    processor.setStateInformation (data, (int) size);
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
