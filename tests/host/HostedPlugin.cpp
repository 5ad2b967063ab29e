/*
 * Scans the built VST3 bundle through JUCE's VST3 hosting and loads fresh instances from that
 * scan. Every test therefore sees the plug-in as a host would, and both functions throw
 * std::runtime_error instead of returning an unusable result.
 */
#include "HostedPlugin.h"

#include "Vst3Module.h"

#include <stdexcept>

namespace quillmar::host
{
juce::PluginDescription scannedDescription()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, builtBundlePath());
    // Exactly one type is required, so a bundle exposing several plug-ins fails here rather than
    // silently testing the first.
    if (types.size() != 1)
        throw std::runtime_error ("the bundle should hold exactly one plug-in type");
    return *types[0];
}

std::unique_ptr<juce::AudioPluginInstance> loadHostedInstance (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    // Each call rescans the bundle, so the instance is always built from the current description.
    auto instance = format.createInstanceFromDescription (scannedDescription(), sampleRate, blockSize, error);
    if (instance == nullptr)
        throw std::runtime_error (("cannot load the bundle: " + error).toStdString());
    return instance;
}
} // namespace quillmar::host
