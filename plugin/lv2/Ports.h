#pragma once

// The LV2 bundle's two plug-ins and their ports. Each has its main input, its
// sidechain and its output as audio ports, mono or stereo, then the five
// settings as control input ports in the units the editor shows. The plug-in,
// its UI and the Turtle description all read these tables.

#include <algorithm>
#include <iterator>
#include <string_view>

namespace quillmar::lv2
{
// One setting. Its port value maps linearly onto the parameter's normalised
// 0..1; Enable, a toggle, is on from the middle upward, as the parameter is.
struct ControlPort
{
    const char* symbol;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* unit; // in the LV2 units vocabulary, or none
    bool isEnable;    // a toggle, and the host's own bypass switch (lv2:enabled)

    // The parameter's normalised value for a finite value in the port's
    // units: the port's own, and quillmar-render's settings.
    double normalised (double value) const
    {
        if (isEnable)
            return value >= 0.5 ? 1.0 : 0.0;
        return std::clamp ((value - minimum) / ((double) maximum - minimum), 0.0, 1.0);
    }

    float portValue (double normalisedValue) const
    {
        return (float) (minimum + normalisedValue * ((double) maximum - minimum));
    }
};

// In the processor's parameter order: Enable, Level, Sense, Amount, SideChain.
inline constexpr ControlPort kControlPorts[] {
    { "enabled", "Enable", 0.0f, 1.0f, 1.0f, nullptr, true },
    { "level", "Level", -12.0f, 0.0f, -6.0f, "db", false },
    { "sense", "Sense", -60.0f, -30.0f, -60.0f, "db", false },
    { "amount", "Amount", 0.0f, 100.0f, 100.0f, "pc", false },
    { "sidechain", "SideChain", 0.0f, 100.0f, 0.0f, "pc", false },
};
inline constexpr int kNumControlPorts = (int) std::size (kControlPorts);

// A setting's port by its symbol ("level"), which must be one of the table's.
inline const ControlPort& controlPort (std::string_view symbol)
{
    return *std::find_if (std::begin (kControlPorts), std::end (kControlPorts),
                          [symbol] (const ControlPort& port) { return symbol == port.symbol; });
}

// A plug-in of the bundle. Its ports, in index order: the main inputs, the
// sidechain inputs, the outputs, then the controls.
struct Variant
{
    const char* uriSuffix; // after the bundle's base URI
    const char* name;
    int channels;          // of the main input and the output
    int sideChainChannels;

    constexpr int numAudioInputs() const { return channels + sideChainChannels; }
    constexpr int firstOutputPort() const { return numAudioInputs(); }
    constexpr int firstControlPort() const { return firstOutputPort() + channels; }
    constexpr int numPorts() const { return firstControlPort() + kNumControlPorts; }
};

// A microphone is mono, and mono processing is not stereo processing with a
// silent right channel: the mono plug-in is one of its own, with its own URI.
// It has no sidechain, as a microphone's chain needs none, and so it has as
// many inputs as outputs, which GStreamer's LV2 element needs.
inline constexpr Variant kVariants[] {
    { "", "Quillmar", 2, 2 },
    { "-mono", "Quillmar Mono", 1, 0 },
};
} // namespace quillmar::lv2
