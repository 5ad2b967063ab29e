#pragma once

#include "TestSignal.h"

#include <JuceHeader.h>

namespace quillmar::host
{
// The test signal rendered through the built VST3 bundle, hosted by JUCE, in
// blocks of kRenderBlockSize with the given main and sidechain layouts. Only
// the main output's channels are returned.
Channels renderThroughVst3 (const juce::AudioChannelSet& main, const juce::AudioChannelSet& sideChain,
                            const ParameterChanges& changes);
} // namespace quillmar::host
