#pragma once

#include <JuceHeader.h>

#include <memory>

namespace quillmar::host
{
// The built bundle's single plug-in type, as JUCE's VST3 hosting scans it.
juce::PluginDescription scannedDescription();

// A fresh instance of the built bundle loaded through JUCE's VST3 hosting.
std::unique_ptr<juce::AudioPluginInstance> loadHostedInstance (double sampleRate = 48000.0, int blockSize = 512);
} // namespace quillmar::host
