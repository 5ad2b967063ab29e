// Writes the bundle's Turtle description from the port tables the plug-in
// itself reads: manifest.ttl, dsp.ttl and ui.ttl.
//   quillmar_lv2_turtle BUNDLE_FOLDER BINARY_NAME

#include "Ports.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
using namespace quillmar::lv2;

const std::string kBaseUri = QUILLMAR_LV2_URI;
const std::string kUiUri = kBaseUri + ":UI";

// A variant's plug-in URI, which also prefixes its port groups as URI:group_symbol.
std::string uriOf (const Variant& variant)
{
    return kBaseUri + variant.uriSuffix;
}

// One lv2:Plugin entry per variant, all in the same binary and described further in dsp.ttl, then
// a single X11 UI entry that every variant shares; the binary name is written as given, relative
// to the bundle.
std::string manifest (const std::string& binary)
{
    std::ostringstream ttl;
    ttl << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n";
    for (const auto& variant : kVariants)
        ttl << "\n<" << uriOf (variant) << ">\n"
            << "    a lv2:Plugin ;\n"
               "    lv2:binary <" << binary << "> ;\n"
               "    rdfs:seeAlso <dsp.ttl> .\n";
    ttl << "\n<" << kUiUri << ">\n"
        << "    a ui:X11UI ;\n"
           "    lv2:binary <" << binary << "> ;\n"
           "    rdfs:seeAlso <ui.ttl> .\n";
    return ttl.str();
}

// The main input, the sidechain and the output: a port group each, where
// the plug-in has such ports.
struct Group
{
    const char* symbol;
    const char* name;
    bool input, sideChain;

    // Only the sidechain group follows sideChainChannels; the input and output groups both take
    // the variant's main channel count.
    int channelsOf (const Variant& variant) const { return sideChain ? variant.sideChainChannels : variant.channels; }
};
// Order matters: writeAudioPorts numbers input ports in this order, so the main input comes before
// the sidechain, and dsp() names kGroups[0] and kGroups[2] as main input and output by position.
constexpr Group kGroups[] { { "input_group_1", "Input", true, false },
                            { "input_group_2", "Sidechain", true, true },
                            { "output_group_1", "Output", false, false } };

const char* groupKind (int channels)
{
    return channels == 1 ? "MonoGroup" : "StereoGroup";
}

void writeGroups (std::ostream& ttl, const Variant& variant)
{
    const auto uri = uriOf (variant);
    for (const auto& group : kGroups)
    {
        const int channels = group.channelsOf (variant);
        if (channels == 0)
            continue;
        ttl << "\n<" << uri << ":" << group.symbol << ">\n"
            << "    a pg:" << (group.input ? "InputGroup" : "OutputGroup") << " , pg:" << groupKind (channels) << " ;\n"
            << "    lv2:symbol \"" << group.symbol << "\" ;\n";
        if (group.sideChain)
            ttl << "    pg:sideChainOf <" << uri << ":" << kGroups[0].symbol << "> ;\n";
        ttl << "    lv2:name \"" << group.name << "\" .\n";
    }
}

// Input ports are numbered from 0 across the main input and then the sidechain, and outputs start
// at firstOutputPort(); with a stereo input and a stereo sidechain that gives audio_in_1 to
// audio_in_4 at indices 0 to 3. Every port ends with " , ", leaving the list open for
// writeControlPorts.
void writeAudioPorts (std::ostream& ttl, const Variant& variant)
{
    static const char* const stereoChannels[][2] { { "Left", "left" }, { "Right", "right" } };
    int inputs = 0, outputs = 0;
    for (const auto& group : kGroups)
    {
        const int channels = group.channelsOf (variant);
        for (int ch = 0; ch < channels; ++ch)
        {
            const int index = group.input ? inputs : variant.firstOutputPort() + outputs;
            const auto symbol = group.input ? "audio_in_" + std::to_string (++inputs) : "audio_out_" + std::to_string (++outputs);
            // A mono port takes the group's bare name and pg:center; a stereo one adds Left or
            // Right and pg:left or pg:right, as in "Sidechain Right".
            const auto* channelName = channels == 1 ? "" : stereoChannels[ch][0];
            const auto* designation = channels == 1 ? "center" : stereoChannels[ch][1];
            ttl << "[\n"
                   "        a lv2:AudioPort , lv2:" << (group.input ? "InputPort" : "OutputPort") << " ;\n"
                << "        lv2:index " << index << " ;\n"
                << "        lv2:symbol \"" << symbol << "\" ;\n"
                << "        lv2:name \"" << group.name << (*channelName != 0 ? " " : "") << channelName << "\" ;\n"
                << "        pg:group <" << uriOf (variant) << ":" << group.symbol << "> ;\n"
                << "        lv2:designation pg:" << designation << " ;\n";
            // Hosts route a sidechain by this; one that connects nothing there gives silence.
            if (group.sideChain)
                ttl << "        lv2:portProperty lv2:isSideChain , lv2:connectionOptional ;\n";
            ttl << "    ] , ";
        }
    }
}

// Control indices start at firstControlPort(), the same base that portOf in UiInstance.cpp adds,
// so the host's writes from the UI land on these ports.
void writeControlPorts (std::ostream& ttl, const Variant& variant)
{
    for (int i = 0; i < kNumControlPorts; ++i)
    {
        const auto& port = kControlPorts[i];
        ttl << "[\n"
               "        a lv2:ControlPort , lv2:InputPort ;\n"
               "        lv2:index " << variant.firstControlPort() + i << " ;\n"
            << "        lv2:symbol \"" << port.symbol << "\" ;\n"
            << "        lv2:name \"" << port.name << "\" ;\n"
            << "        lv2:default " << port.defaultValue << " ;\n"
            << "        lv2:minimum " << port.minimum << " ;\n"
            << "        lv2:maximum " << port.maximum;
        // The enable port is marked as the plug-in's on/off switch and a toggle; every other port
        // gets a step count and a unit instead.
        if (port.isEnable)
            ttl << " ;\n        lv2:designation lv2:enabled ;\n"
                   "        lv2:portProperty lv2:toggled";
        else
            // The parameter takes a thousandth of its range at a time.
            ttl << " ;\n        pprop:rangeSteps 1001 ;\n"
                   "        units:unit units:" << port.unit;
        // Only the last control port ends with " .", closing the plug-in statement that dsp()
        // opened.
        ttl << "\n    ]" << (i + 1 < kNumControlPorts ? " , " : " .\n");
    }
}

std::string dsp()
{
    std::ostringstream ttl;
    // Fixed notation with one decimal: a floating-point bound of -24 prints as -24.0, a decimal in
    // Turtle, and finer values are rounded to one place.
    ttl.setf (std::ios::fixed);
    ttl.precision (1);
    ttl << "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n";

    for (const auto& variant : kVariants)
    {
        // Per variant: its port groups first, then the plug-in itself, whose lv2:port list the two
        // port writers complete in this order.
        writeGroups (ttl, variant);
        // The version macros are pasted in as adjacent literals, so each must expand to a string
        // literal, and the minor and micro ones to plain numbers.
        ttl << "\n<" << uriOf (variant) << ">\n"
            << "    a lv2:Plugin , lv2:DynamicsPlugin ;\n"
               "    doap:name \"" << variant.name << "\" ;\n"
            << "    doap:description \"Automatic level rider\" ;\n"
               "    doap:maintainer [\n"
               "        foaf:name \"VELMORRA\" ;\n"
               "        foaf:homepage <" QUILLMAR_WEBSITE "> ;\n"
               "        foaf:mbox <mailto:" QUILLMAR_SUPPORT_EMAIL "> ;\n"
               "    ] ;\n"
               "    doap:release [ doap:revision \"" QUILLMAR_VERSION "\" ] ;\n"
               "    lv2:minorVersion " QUILLMAR_VERSION_MINOR " ;\n"
               "    lv2:microVersion " QUILLMAR_VERSION_PATCH " ;\n"
               "    lv2:optionalFeature lv2:hardRTCapable , urid:map ;\n"
               "    lv2:extensionData state:interface ;\n"
               "    ui:ui <" << kUiUri << "> ;\n"
            << "    pg:mainInput <" << uriOf (variant) << ":" << kGroups[0].symbol << "> ;\n"
            << "    pg:mainOutput <" << uriOf (variant) << ":" << kGroups[2].symbol << "> ;\n"
            << "    lv2:port ";
        writeAudioPorts (ttl, variant);
        writeControlPorts (ttl, variant);
    }
    return ttl.str();
}

// Declares what UiInstance.cpp relies on: instantiate gives up without instance access or a parent
// window, takes resize, touch, options and the URID map only when offered, and its extensionData
// answers the three interfaces listed; scaleFactor is the option fillOptions reports.
std::string ui()
{
    return "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
           "\n<" + kUiUri + ">\n"
           "    lv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
           "    lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize , opts:options , urid:map ;\n"
           "    lv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
           "    opts:supportedOption ui:scaleFactor .\n";
}

// Truncates any earlier file and writes the bytes untranslated; checking the stream after close
// catches a failed open, write or flush alike.
bool write (const std::string& folder, const char* name, const std::string& text)
{
    std::ofstream file (folder + "/" + name, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (file)
        return true;
    std::cerr << "quillmar_lv2_turtle: cannot write " << folder << "/" << name << "\n";
    return false;
}
} // namespace

// Exits 2 on wrong usage and 1 if a file could not be written; the && chain stops at the first
// failure, so the files after it are left unwritten.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: quillmar_lv2_turtle BUNDLE_FOLDER BINARY_NAME\n";
        return 2;
    }
    const std::string folder = argv[1];
    const bool written = write (folder, "manifest.ttl", manifest (argv[2])) && write (folder, "dsp.ttl", dsp())
                         && write (folder, "ui.ttl", ui());
    return written ? 0 : 1;
}
