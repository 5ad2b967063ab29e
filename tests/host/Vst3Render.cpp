/*
 * Hosts the bundle through JUCE, applies the requested bus layout and feeds the test signal one
 * block at a time. Each block's main output is copied into per-channel vectors. Parameter changes
 * take effect at the start of their block, before its samples are written.
 */
#include "Vst3Render.h"

#include "HostedPlugin.h"

#include <algorithm>
#include <stdexcept>

namespace quillmar::host
{
Channels renderThroughVst3 (const juce::AudioChannelSet& main, const juce::AudioChannelSet& sideChain,
                            const ParameterChanges& changes)
{
    auto instance = loadHostedInstance (kRenderSampleRate, kRenderBlockSize);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { main, sideChain };
    layout.outputBuses = { main };
    if (! instance->setBusesLayout (layout))
        throw std::runtime_error ("the bundle refused the layout");

    instance->prepareToPlay (kRenderSampleRate, kRenderBlockSize);

    const int mainChannels = main.size();
    const int sideChainChannels = sideChain.size();
    Channels out (static_cast<size_t> (mainChannels), std::vector<float> (static_cast<size_t> (kRenderFrames)));
    // Main channels come first, then sidechain channels; processBlock overwrites the main ones in
    // place with the output.
    juce::AudioBuffer<float> buffer (mainChannels + sideChainChannels, kRenderBlockSize);
    juce::MidiBuffer midi;
    const auto& params = instance->getParameters();

    for (int block = 0; block < kRenderBlocks; ++block)
    {
        // Every change for this block is sent before the buffer is filled; kHostBypass goes to the
        // host's bypass parameter, and any other index goes straight into getParameters.
        for (const auto& change : changes)
            if (change.block == block)
                (change.index == kHostBypass ? instance->getBypassParameter() : params[change.index])->setValueNotifyingHost (change.value);

        for (int i = 0; i < kRenderBlockSize; ++i)
        {
            // Frames count from the start of the render, e.g. block 2, sample 10 is frame 522, so
            // the signals run on across blocks.
            const int frame = block * kRenderBlockSize + i;
            for (int ch = 0; ch < mainChannels; ++ch)
                buffer.setSample (ch, i, mainSample (ch, frame));
            for (int ch = 0; ch < sideChainChannels; ++ch)
                buffer.setSample (mainChannels + ch, i, sideChainSample (ch, frame));
        }

        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < mainChannels; ++ch)
            std::copy_n (buffer.getReadPointer (ch), kRenderBlockSize,
                         out[static_cast<size_t> (ch)].begin() + block * kRenderBlockSize);
    }

    instance->releaseResources();
    return out;
}
} // namespace quillmar::host
