#pragma once

#include "Ports.h"

#include "../PluginProcessor.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace quillmar::lv2
{
// One instance of either plug-in as a host drives it: the processor every
// format shares, fed from the host's ports in blocks of any length.
//
// A control port reaches its parameter when its value changes, so settings
// a state restored stay in force while the host's ports still hold the
// values they held before (a session saved before the ports existed).
class PluginInstance
{
public:
    // The URID map is optional; without it there is no saved state.
    PluginInstance (const Variant& variant, double sampleRate, const LV2_URID_Map* map);

    void connect (uint32_t port, void* data);
    void activate();
    void run (uint32_t frames);

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle) const;
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    const Variant& variant() const { return layout; }
    QuillmarAudioProcessor& processor() { return *audioProcessor; }

    // A setting's current value in its port's units.
    float settingValue (int control) const;

    // True once after each restore: the host's ports may still hold other
    // values than the restored settings, so an open UI tells the host.
    bool takeRestoredSettings() { return restoredSettings.exchange (false); }

private:
    void applyChangedControls();

    const Variant& layout;
    const double sampleRate;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<QuillmarAudioProcessor> audioProcessor;
    std::vector<float*> audioPorts;
    std::array<const float*, kNumControlPorts> controlPorts {};
    std::array<float, kNumControlPorts> lastControlValues {};
    juce::AudioBuffer<float> block;
    juce::MidiBuffer noMidi;
    LV2_URID stateKey = 0, stringType = 0;
    std::atomic<bool> restoredSettings { false };
};
} // namespace quillmar::lv2
