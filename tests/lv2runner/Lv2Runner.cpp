#include "Lv2Runner.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <stdexcept>

namespace quillmar::lv2
{
namespace
{
// Ample for every parameter message both ways, as the ports' minimum sizes ask.
constexpr size_t kAtomBufferBytes = 64 * 1024;

struct Node
{
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};
} // namespace

struct World::Impl
{
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};

    LV2_URID map (const char* uri)
    {
        const auto [it, added] = ids.emplace (uri, static_cast<LV2_URID> (uris.size() + 1));
        if (added)
            uris.push_back (uri);
        return it->second;
    }

    const char* unmap (LV2_URID urid) const
    {
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }
};

World::World (const std::string& bundlePath) : pimpl (std::make_unique<Impl>())
{
    auto& w = *pimpl;
    w.mapData = { pimpl.get(), [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<Impl*> (self)->map (uri); } };
    w.unmapData = { pimpl.get(), [] (LV2_URID_Unmap_Handle self, LV2_URID urid) { return static_cast<Impl*> (self)->unmap (urid); } };

    w.world = lilv_world_new();
    // Only this bundle: an installed copy elsewhere must not answer for it.
    const std::string uri = "file://" + bundlePath + (bundlePath.back() == '/' ? "" : "/");
    Node bundle (lilv_new_uri (w.world, uri.c_str()));
    lilv_world_load_bundle (w.world, bundle.node);

    const auto* plugins = lilv_world_get_all_plugins (w.world);
    if (lilv_plugins_size (plugins) != 1)
    {
        lilv_world_free (w.world);
        throw std::runtime_error ("the bundle should hold exactly one LV2 plug-in");
    }
    w.plugin = lilv_plugins_get (plugins, lilv_plugins_begin (plugins));
}

World::~World()
{
    lilv_world_free (pimpl->world);
}

std::string World::pluginUri() const
{
    return lilv_node_as_uri (lilv_plugin_get_uri (pimpl->plugin));
}

std::string World::binaryPath() const
{
    char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (pimpl->plugin)), nullptr);
    const std::string binary = path != nullptr ? path : "";
    lilv_free (path);
    return binary;
}

struct Instance::Impl
{
    struct ControlPort
    {
        std::string symbol;
        uint32_t index;
        float value;
        bool enables;
    };

    explicit Impl (World::Impl& w) : world (w) {}

    World::Impl& world;
    LilvInstance* instance = nullptr;
    int maxBlock = 0;
    std::vector<uint32_t> audioInputs, audioOutputs;
    std::vector<ControlPort> controls;
    std::vector<std::pair<std::string, float>> queued, sent;
    std::vector<uint64_t> atomIn = std::vector<uint64_t> (kAtomBufferBytes / sizeof (uint64_t));
    std::vector<uint64_t> atomOut = atomIn;
    int32_t minBlockLength = 0, maxBlockLength = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;

    void sendQueued();
    void readSent();
};

Instance::Instance (World& w, double sampleRate, int maxBlockLength) : pimpl (std::make_unique<Impl> (w.impl()))
{
    auto& p = *pimpl;
    auto& world = p.world;
    p.maxBlock = maxBlockLength;
    p.maxBlockLength = maxBlockLength;

    // Blocks of any length from 0 up to the maximum, as the feature promises.
    const auto intType = world.map (LV2_ATOM__Int);
    p.options = {
        { LV2_OPTIONS_INSTANCE, 0, world.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &p.minBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, world.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &p.maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    p.mapFeature = { LV2_URID__map, &world.mapData };
    p.unmapFeature = { LV2_URID__unmap, &world.unmapData };
    p.optionsFeature = { LV2_OPTIONS__options, p.options.data() };
    p.boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    p.features = { &p.mapFeature, &p.unmapFeature, &p.optionsFeature, &p.boundedFeature, nullptr };

    p.instance = lilv_plugin_instantiate (world.plugin, sampleRate, p.features.data());
    if (p.instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    Node audio (lilv_new_uri (world.world, LV2_CORE__AudioPort));
    Node control (lilv_new_uri (world.world, LV2_CORE__ControlPort));
    Node atom (lilv_new_uri (world.world, LV2_ATOM__AtomPort));
    Node input (lilv_new_uri (world.world, LV2_CORE__InputPort));
    Node enabled (lilv_new_uri (world.world, LV2_CORE__enabled));
    Node designationKey (lilv_new_uri (world.world, LV2_CORE__designation));

    const auto numPorts = lilv_plugin_get_num_ports (world.plugin);
    p.controls.reserve (numPorts); // connected by address: no reallocation after this
    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (world.plugin, index);
        const bool isInput = lilv_port_is_a (world.plugin, port, input.node);
        if (lilv_port_is_a (world.plugin, port, audio.node))
        {
            (isInput ? p.audioInputs : p.audioOutputs).push_back (index);
        }
        else if (lilv_port_is_a (world.plugin, port, atom.node))
        {
            lilv_instance_connect_port (p.instance, index, isInput ? p.atomIn.data() : p.atomOut.data());
        }
        else if (lilv_port_is_a (world.plugin, port, control.node))
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (world.plugin, port, &defaultValue, nullptr, nullptr);
            const float value = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            Node designation (lilv_port_get (world.plugin, port, designationKey.node));
            const bool enables = designation.node != nullptr && lilv_node_equals (designation.node, enabled.node);
            p.controls.push_back ({ lilv_node_as_string (lilv_port_get_symbol (world.plugin, port)), index, value, enables });
            lilv_instance_connect_port (p.instance, index, &p.controls.back().value);
        }
        else
        {
            lilv_instance_free (p.instance);
            throw std::runtime_error ("a port of a kind this host does not know");
        }
    }

    lilv_instance_activate (p.instance);
}

Instance::~Instance()
{
    lilv_instance_deactivate (pimpl->instance);
    lilv_instance_free (pimpl->instance);
}

int Instance::numAudioInputs() const { return static_cast<int> (pimpl->audioInputs.size()); }
int Instance::numAudioOutputs() const { return static_cast<int> (pimpl->audioOutputs.size()); }

void Instance::setParameter (const std::string& parameterUri, float value)
{
    pimpl->queued.emplace_back (parameterUri, value);
}

void Instance::setBypassed (bool bypassed)
{
    for (auto& port : pimpl->controls)
        if (port.enables)
        {
            port.value = bypassed ? 0.0f : 1.0f;
            return;
        }
    throw std::runtime_error ("the plug-in has no port designated lv2:enabled");
}

const std::vector<std::pair<std::string, float>>& Instance::parametersSent() const
{
    return pimpl->sent;
}

void Instance::Impl::sendQueued()
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &world.mapData);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), kAtomBufferBytes);

    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& [uri, value] : queued)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, world.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, world.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, world.map (uri.c_str()));
        lv2_atom_forge_key (&forge, world.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    queued.clear();

    // The output port's capacity, as a host announces it before each run.
    auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
    out->type = world.map (LV2_ATOM__Chunk);
    out->size = static_cast<uint32_t> (kAtomBufferBytes - sizeof (LV2_Atom));
}

void Instance::Impl::readSent()
{
    sent.clear();
    const auto patchSet = world.map (LV2_PATCH__Set);
    const auto objectType = world.map (LV2_ATOM__Object);
    const auto property = world.map (LV2_PATCH__property);
    const auto value = world.map (LV2_PATCH__value);
    const auto uridType = world.map (LV2_ATOM__URID);
    const auto floatType = world.map (LV2_ATOM__Float);

    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
    for (const auto* event = lv2_atom_sequence_begin (&sequence->body);
         ! lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        if (event->body.type != objectType)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != patchSet)
            continue;

        const LV2_Atom* key = nullptr;
        const LV2_Atom* number = nullptr;
        lv2_atom_object_get (object, property, &key, value, &number, 0);
        if (key != nullptr && key->type == uridType && number != nullptr && number->type == floatType)
            sent.emplace_back (world.unmap (reinterpret_cast<const LV2_Atom_URID*> (key)->body),
                               reinterpret_cast<const LV2_Atom_Float*> (number)->body);
    }
}

void Instance::run (const std::vector<const float*>& inputs, const std::vector<float*>& outputs, int frames)
{
    auto& p = *pimpl;
    if (inputs.size() != p.audioInputs.size() || outputs.size() != p.audioOutputs.size() || frames < 0 || frames > p.maxBlock)
        throw std::invalid_argument ("buffers do not match the plug-in's audio ports or block length");

    for (size_t i = 0; i < inputs.size(); ++i)
        lilv_instance_connect_port (p.instance, p.audioInputs[i], const_cast<float*> (inputs[i]));
    for (size_t i = 0; i < outputs.size(); ++i)
        lilv_instance_connect_port (p.instance, p.audioOutputs[i], outputs[i]);

    p.sendQueued();
    lilv_instance_run (p.instance, static_cast<uint32_t> (frames));
    p.readSent();
}

std::string Instance::saveState()
{
    auto& p = *pimpl;
    const auto getValue = [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& me = *static_cast<Impl*> (self);
        for (const auto& port : me.controls)
            if (port.symbol == symbol)
            {
                *size = sizeof (float);
                *type = me.world.map (LV2_ATOM__Float);
                return &port.value;
            }
        *size = 0;
        *type = 0;
        return nullptr;
    };

    auto* state = lilv_state_new_from_instance (p.world.plugin, p.instance, &p.world.mapData,
                                                nullptr, nullptr, nullptr, nullptr, getValue, &p,
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, p.features.data());
    if (state == nullptr)
        throw std::runtime_error ("the plug-in's state could not be saved");

    char* text = lilv_state_to_string (p.world.world, &p.world.mapData, &p.world.unmapData,
                                       state, "urn:quillmar:test-state", nullptr);
    std::string turtle = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return turtle;
}

void Instance::restoreState (const std::string& turtle)
{
    auto& p = *pimpl;
    auto* state = lilv_state_new_from_string (p.world.world, &p.world.mapData, turtle.c_str());
    if (state == nullptr)
        throw std::runtime_error ("the saved state is not Turtle lilv can read");

    const auto setValue = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& me = *static_cast<Impl*> (self);
        if (size != sizeof (float) || type != me.world.map (LV2_ATOM__Float))
            return;
        for (auto& port : me.controls)
            if (port.symbol == symbol)
                std::memcpy (&port.value, value, sizeof (float));
    };

    lilv_state_restore (state, p.instance, setValue, &p, 0, p.features.data());
    lilv_state_free (state);
}

void* Instance::handle() const
{
    return lilv_instance_get_handle (pimpl->instance);
}

namespace
{
// Where the quoted text of the StateString property starts and ends.
std::pair<size_t, size_t> stateStringSpan (const std::string& turtle, const std::string& pluginUri)
{
    const auto key = turtle.find ("<" + pluginUri + ":StateString>");
    const auto open = key == std::string::npos ? key : turtle.find ('"', key);
    const auto close = open == std::string::npos ? open : turtle.find ('"', open + 1);
    if (close == std::string::npos)
        throw std::runtime_error ("the saved state holds no StateString");
    return { open + 1, close };
}
} // namespace

std::string stateStringOf (const std::string& turtle, const std::string& pluginUri)
{
    const auto [begin, end] = stateStringSpan (turtle, pluginUri);
    return turtle.substr (begin, end - begin);
}

std::string withStateString (const std::string& turtle, const std::string& pluginUri, const std::string& text)
{
    const auto [begin, end] = stateStringSpan (turtle, pluginUri);
    return turtle.substr (0, begin) + text + turtle.substr (end);
}

struct Ui::Impl
{
    World::Impl& world;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    float scaleFactor = 1.0f;
    std::vector<std::pair<int, int>> sizes;
    LV2UI_Resize resize {};
    std::vector<LV2_Options_Option> options;
    LV2_Feature instanceFeature {}, parentFeature {}, mapFeature {}, resizeFeature {}, idleFeature {}, optionsFeature {};
    std::vector<const LV2_Feature*> features;

    explicit Impl (World::Impl& w) : world (w) {}

    // The options array with the scale factor, ended by a zero entry.
    std::vector<LV2_Options_Option> scaleOptions (float* value)
    {
        return { { LV2_OPTIONS_INSTANCE, 0, world.map (LV2_UI__scaleFactor), sizeof (float), world.map (LV2_ATOM__Float), value },
                 { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    }
};

Ui::Ui (World& w, Instance& instance, unsigned long parentWindow, float scaleFactor)
    : pimpl (std::make_unique<Impl> (w.impl()))
{
    auto& e = *pimpl;
    auto& world = e.world;
    e.scaleFactor = scaleFactor;

    auto* uis = lilv_plugin_get_uis (world.plugin);
    if (uis == nullptr || lilv_uis_size (uis) == 0)
        throw std::runtime_error ("the plug-in has no UI");
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    const std::string bundlePath = bundle != nullptr ? bundle : "";
    e.library = binary != nullptr ? dlopen (binary, RTLD_NOW) : nullptr;
    lilv_free (binary);
    lilv_free (bundle);
    if (e.library == nullptr)
    {
        lilv_uis_free (uis);
        throw std::runtime_error ("the UI binary did not load");
    }

    const auto getDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (e.library, "lv2ui_descriptor"));
    const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
    lilv_uis_free (uis);
    for (uint32_t i = 0; getDescriptor != nullptr && e.descriptor == nullptr; ++i)
    {
        const auto* candidate = getDescriptor (i);
        if (candidate == nullptr)
            break;
        if (uiUri == candidate->URI)
            e.descriptor = candidate;
    }
    if (e.descriptor == nullptr)
    {
        dlclose (e.library);
        throw std::runtime_error ("the UI binary does not describe the UI");
    }

    e.resize = { &e, [] (LV2UI_Feature_Handle self, int width, int height)
                 {
                     static_cast<Impl*> (self)->sizes.emplace_back (width, height);
                     return 0;
                 } };
    e.options = e.scaleOptions (&e.scaleFactor);
    e.instanceFeature = { LV2_INSTANCE_ACCESS_URI, instance.handle() };
    e.parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parentWindow) };
    e.mapFeature = { LV2_URID__map, &world.mapData };
    e.resizeFeature = { LV2_UI__resize, &e.resize };
    e.idleFeature = { LV2_UI__idleInterface, nullptr };
    e.optionsFeature = { LV2_OPTIONS__options, e.options.data() };
    e.features = { &e.instanceFeature, &e.parentFeature, &e.mapFeature, &e.resizeFeature, &e.idleFeature, &e.optionsFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    e.handle = e.descriptor->instantiate (e.descriptor, lilv_node_as_uri (lilv_plugin_get_uri (world.plugin)), bundlePath.c_str(),
                                          [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, nullptr, &widget,
                                          e.features.data());
    if (e.handle == nullptr)
    {
        dlclose (e.library);
        throw std::runtime_error ("the UI did not instantiate");
    }
}

Ui::~Ui()
{
    pimpl->descriptor->cleanup (pimpl->handle);
    dlclose (pimpl->library);
}

void Ui::idle()
{
    const auto* descriptor = pimpl->descriptor;
    using Idle = const LV2UI_Idle_Interface;
    if (auto* idleInterface = descriptor->extension_data != nullptr
                                  ? static_cast<Idle*> (descriptor->extension_data (LV2_UI__idleInterface))
                                  : nullptr)
        idleInterface->idle (pimpl->handle);
}

const std::vector<std::pair<int, int>>& Ui::sizesRequested() const
{
    return pimpl->sizes;
}

void Ui::setScaleFactor (float scaleFactor)
{
    auto& e = *pimpl;
    const auto* interface = e.descriptor->extension_data != nullptr
                                ? static_cast<const LV2_Options_Interface*> (e.descriptor->extension_data (LV2_OPTIONS__interface))
                                : nullptr;
    if (interface == nullptr)
        throw std::runtime_error ("the UI has no options interface");
    e.scaleFactor = scaleFactor;
    const auto options = e.scaleOptions (&e.scaleFactor);
    interface->set (e.handle, options.data());
}
} // namespace quillmar::lv2
