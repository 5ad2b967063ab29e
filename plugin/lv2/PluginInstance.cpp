#include "PluginInstance.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace quillmar::lv2
{
namespace
{
// The processor runs on blocks of at most this many frames, whatever length
// the host asks for; it makes no difference to the samples.
constexpr int kMaxBlockFrames = 512;

// The saved state's key, as hosts keep it in sessions saved before the ports existed.
const std::string kStateKey = std::string (QUILLMAR_LV2_URI) + ":StateString";

juce::AudioChannelSet channelSetOf (int channels)
{
    return channels == 0   ? juce::AudioChannelSet::disabled()
           : channels == 1 ? juce::AudioChannelSet::mono()
                           : juce::AudioChannelSet::stereo();
}

std::unique_ptr<QuillmarAudioProcessor> createProcessor (const Variant& variant)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto processor = std::make_unique<QuillmarAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { channelSetOf (variant.channels), channelSetOf (variant.sideChainChannels) };
    layout.outputBuses = { channelSetOf (variant.channels) };
    processor->setBusesLayout (layout);
    return processor;
}
} // namespace

PluginInstance::PluginInstance (const Variant& variant, double rate, const LV2_URID_Map* map)
    : layout (variant),
      sampleRate (rate),
      audioProcessor (createProcessor (variant)),
      audioPorts ((size_t) variant.firstControlPort(), nullptr)
{
    // Sized the way run() sizes it: the framework's constructor reserves a
    // few bytes less than setSize() asks for the same size, which would make
    // the first full block of a run allocate.
    block.setSize (variant.numAudioInputs(), kMaxBlockFrames);

    // A host that never writes a port leaves its default there.
    for (int i = 0; i < kNumControlPorts; ++i)
        lastControlValues[(size_t) i] = kControlPorts[i].defaultValue;

    if (map != nullptr)
    {
        stateKey = map->map (map->handle, kStateKey.c_str());
        stringType = map->map (map->handle, LV2_ATOM__String);
    }

    // A host activates an instance before it runs it; one that does not
    // still finds the engine prepared.
    activate();
}

void PluginInstance::connect (uint32_t port, void* data)
{
    const auto index = (int) port;
    if (index < layout.firstControlPort())
        audioPorts[(size_t) index] = static_cast<float*> (data);
    else if (index < layout.numPorts())
        controlPorts[(size_t) (index - layout.firstControlPort())] = static_cast<const float*> (data);
}

void PluginInstance::activate()
{
    audioProcessor->setRateAndBufferSizeDetails (sampleRate, kMaxBlockFrames);
    audioProcessor->prepareToPlay (sampleRate, kMaxBlockFrames);
}

// The parameter's own setter clamps and snaps the value as a host's
// automation does, and tells nobody: the editor follows the parameters.
void PluginInstance::applyChangedControls()
{
    const auto& parameters = audioProcessor->getParameters();
    for (int i = 0; i < kNumControlPorts; ++i)
    {
        const auto* port = controlPorts[(size_t) i];
        if (port == nullptr)
            continue;

        const float value = *port;
        auto& last = lastControlValues[(size_t) i];
        if (value == last)
            continue;

        last = value;
        if (std::isfinite (value))
            parameters[i]->setValue ((float) kControlPorts[i].normalised (value));
    }
}

void PluginInstance::run (uint32_t frames)
{
    applyChangedControls();

    // Through a block of our own: an unconnected sidechain is silence, and a
    // host may give any input and output the same buffer.
    const int inputs = layout.numAudioInputs();
    for (uint32_t start = 0; start < frames; start += kMaxBlockFrames)
    {
        const int count = (int) std::min<uint32_t> (kMaxBlockFrames, frames - start);
        block.setSize (inputs, count, false, false, true);
        for (int ch = 0; ch < inputs; ++ch)
        {
            if (const auto* in = audioPorts[(size_t) ch])
                std::copy_n (in + start, count, block.getWritePointer (ch));
            else
                block.clear (ch, 0, count);
        }

        audioProcessor->processBlock (block, noMidi);

        for (int ch = 0; ch < layout.channels; ++ch)
            if (auto* out = audioPorts[(size_t) (layout.firstOutputPort() + ch)])
                std::copy_n (block.getReadPointer (ch), count, out + start);
    }
}

LV2_State_Status PluginInstance::save (LV2_State_Store_Function store, LV2_State_Handle handle) const
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    juce::MemoryBlock state;
    audioProcessor->getStateInformation (state);
    const auto text = state.toBase64Encoding();
    return store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status PluginInstance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* data = retrieve (handle, stateKey, &size, &type, &flags);
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (juce::String (static_cast<const char*> (data), size)))
        return LV2_STATE_ERR_UNKNOWN;

    audioProcessor->setStateInformation (state.getData(), (int) state.getSize());
    restoredSettings = true;
    return LV2_STATE_SUCCESS;
}

float PluginInstance::settingValue (int control) const
{
    return kControlPorts[control].portValue (audioProcessor->getParameters()[control]->getValue());
}

//==============================================================================
namespace
{
const std::string kUris[] = { std::string (QUILLMAR_LV2_URI) + kVariants[0].uriSuffix,
                              std::string (QUILLMAR_LV2_URI) + kVariants[1].uriSuffix };

const LV2_URID_Map* findMap (const LV2_Feature* const* features)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*> ((*f)->data);
    return nullptr;
}

PluginInstance& instanceOf (LV2_Handle handle)
{
    return *static_cast<PluginInstance*> (handle);
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state {
        [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle s, uint32_t, const LV2_Feature* const*)
        { return instanceOf (h).save (store, s); },
        [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle s, uint32_t, const LV2_Feature* const*)
        { return instanceOf (h).restore (retrieve, s); },
    };
    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

LV2_Handle instantiate (const LV2_Descriptor*, double, const char*, const LV2_Feature* const*);

LV2_Descriptor descriptorFor (int variant)
{
    return {
        kUris[variant].c_str(),
        instantiate,
        [] (LV2_Handle h, uint32_t port, void* data) { instanceOf (h).connect (port, data); },
        [] (LV2_Handle h) { instanceOf (h).activate(); },
        [] (LV2_Handle h, uint32_t frames) { instanceOf (h).run (frames); },
        [] (LV2_Handle) {},
        [] (LV2_Handle h) { delete &instanceOf (h); },
        extensionData,
    };
}

// In the order of kVariants.
const LV2_Descriptor kDescriptors[] = { descriptorFor (0), descriptorFor (1) };

LV2_Handle instantiate (const LV2_Descriptor* self, double rate, const char*, const LV2_Feature* const* features)
{
    return new PluginInstance (kVariants[self - kDescriptors], rate, findMap (features));
}
} // namespace
} // namespace quillmar::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    using quillmar::lv2::kDescriptors;
    return index < std::size (kDescriptors) ? &kDescriptors[index] : nullptr;
}
