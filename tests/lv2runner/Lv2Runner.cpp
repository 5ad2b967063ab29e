/*
 * Hosts an LV2 plug-in through lilv. World loads one bundle, finds the plug-in by URI and owns the
 * URID map that everything made from it shares. Instance instantiates the plug-in, binds control
 * inputs to its own floats, connects audio per run and saves or restores state as Turtle. Ui
 * dlopens the plug-in's first UI and records what the UI sends back. Instance and Ui keep
 * references to the World's Impl, and a Ui takes the Instance's handle, so both must outlive the
 * Ui in that order.
 */
#include "Lv2Runner.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>

namespace quillmar::lv2
{
namespace
{
// Frees a lilv node when its scope ends; used for nodes needed only within one call.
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
    // ids and uris form a two-way URID table: a URID is a 1-based position in uris, so 0 never
    // names a URI.
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};

    LV2_URID map (const char* uri)
    {
        // emplace leaves an existing entry alone, so a repeated URI keeps its first ID; a new one
        // gets size+1, e.g. the third distinct URI maps to 3.
        const auto [it, added] = ids.emplace (uri, static_cast<LV2_URID> (uris.size() + 1));
        if (added)
            uris.push_back (uri);
        return it->second;
    }

    const char* unmap (LV2_URID urid) const
    {
        // Out-of-range IDs, including 0, unmap to null.
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }
};

World::World (const std::string& bundlePath, const std::string& pluginUri) : pimpl (std::make_unique<Impl>())
{
    auto& w = *pimpl;
    // Captureless lambdas convert to the C function pointers and reach the table through the
    // handle, which points at the heap Impl.
    w.mapData = { pimpl.get(), [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<Impl*> (self)->map (uri); } };
    w.unmapData = { pimpl.get(), [] (LV2_URID_Unmap_Handle self, LV2_URID urid) { return static_cast<Impl*> (self)->unmap (urid); } };

    w.world = lilv_world_new();
    // Only this bundle: an installed copy elsewhere must not answer for it.
    const std::string bundleUri = "file://" + bundlePath + (bundlePath.back() == '/' ? "" : "/");
    Node bundle (lilv_new_uri (w.world, bundleUri.c_str()));
    lilv_world_load_bundle (w.world, bundle.node);

    Node plugin (lilv_new_uri (w.world, pluginUri.c_str()));
    // The lookup is among the plug-ins of the loaded bundle only.
    w.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w.world), plugin.node);
    if (w.plugin == nullptr)
    {
        // A throwing constructor runs no destructor, so the world is freed here.
        lilv_world_free (w.world);
        throw std::runtime_error ("the bundle holds no plug-in " + pluginUri);
    }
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
    // The library URI becomes a file path; a URI that lilv cannot parse gives an empty string.
    char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (pimpl->plugin)), nullptr);
    const std::string binary = path != nullptr ? path : "";
    lilv_free (path);
    return binary;
}

struct Instance::Impl
{
    // One input control port: its symbol, its port index, and the float the plug-in reads through
    // the connected pointer.
    struct ControlPort
    {
        std::string symbol;
        uint32_t index;
        float value;
    };

    explicit Impl (World::Impl& w) : world (w) {}

    // Templated on Self so that one lookup serves const and non-const callers with a reference of
    // matching constness; an unknown symbol throws.
    template <typename Self>
    static auto& port (Self& self, const std::string& symbol)
    {
        for (auto& port : self.controls)
            if (port.symbol == symbol)
                return port;
        throw std::invalid_argument ("the plug-in has no control port " + symbol);
    }

    World::Impl& world;
    LilvInstance* instance = nullptr;
    // maxBlock bounds run()'s frame count; maxBlockLength is the int32 that the options array
    // points at.
    int maxBlock = 0;
    std::vector<uint32_t> audioInputs, audioOutputs;
    std::vector<ControlPort> controls;
    int32_t minBlockLength = 0, maxBlockLength = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;
};

Instance::Instance (World& w, double sampleRate, int maxBlockLength, HostFeatures given)
    : pimpl (std::make_unique<Impl> (w.impl()))
{
    auto& p = *pimpl;
    auto& world = p.world;
    p.maxBlock = maxBlockLength;
    p.maxBlockLength = maxBlockLength;

    // Blocks of any length from 0 up to the maximum, as the feature promises.
    const auto intType = world.map (LV2_ATOM__Int);
    // Each option's value points into Impl, so it stays valid for the instance's life; the
    // all-zero entry ends the array.
    p.options = {
        { LV2_OPTIONS_INSTANCE, 0, world.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &p.minBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, world.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &p.maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    p.mapFeature = { LV2_URID__map, &world.mapData };
    p.unmapFeature = { LV2_URID__unmap, &world.unmapData };
    p.optionsFeature = { LV2_OPTIONS__options, p.options.data() };
    p.boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Map and unmap are always offered; options and bounded block length only when HostFeatures
    // asks for them. The trailing null ends the list.
    p.features = { &p.mapFeature, &p.unmapFeature };
    if (given.options)
        p.features.push_back (&p.optionsFeature);
    if (given.boundedBlockLength)
        p.features.push_back (&p.boundedFeature);
    p.features.push_back (nullptr);

    // features lives in Impl and is passed again by saveState and restoreState.
    p.instance = lilv_plugin_instantiate (world.plugin, sampleRate, p.features.data());
    if (p.instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    Node audio (lilv_new_uri (world.world, LV2_CORE__AudioPort));
    Node control (lilv_new_uri (world.world, LV2_CORE__ControlPort));
    Node input (lilv_new_uri (world.world, LV2_CORE__InputPort));

    const auto numPorts = lilv_plugin_get_num_ports (world.plugin);
    p.controls.reserve (numPorts); // connected by address: no reallocation after this
    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (world.plugin, index);
        const bool isInput = lilv_port_is_a (world.plugin, port, input.node);
        // Audio ports of either direction are recorded by index and connected only in run().
        if (lilv_port_is_a (world.plugin, port, audio.node))
        {
            (isInput ? p.audioInputs : p.audioOutputs).push_back (index);
        }
        else if (lilv_port_is_a (world.plugin, port, control.node) && isInput)
        {
            LilvNode* defaultValue = nullptr;
            // Only the default is requested; a port without one starts at 0.
            lilv_port_get_range (world.plugin, port, &defaultValue, nullptr, nullptr);
            const float value = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            p.controls.push_back ({ lilv_node_as_string (lilv_port_get_symbol (world.plugin, port)), index, value });
            // The plug-in keeps this element's address; the reserve above covers every port, so
            // later pushes never move it.
            lilv_instance_connect_port (p.instance, index, &p.controls.back().value);
        }
        else
        {
            // Any other kind, e.g. an output control port, ends construction; the instance is
            // freed here because no destructor will run.
            lilv_instance_free (p.instance);
            throw std::runtime_error ("a port of a kind this host does not know");
        }
    }

    // Activated once here; the destructor deactivates before freeing.
    lilv_instance_activate (p.instance);
}

Instance::~Instance()
{
    lilv_instance_deactivate (pimpl->instance);
    lilv_instance_free (pimpl->instance);
}

int Instance::numAudioInputs() const { return static_cast<int> (pimpl->audioInputs.size()); }
int Instance::numAudioOutputs() const { return static_cast<int> (pimpl->audioOutputs.size()); }

void Instance::setControl (const std::string& symbol, float value)
{
    Impl::port (*pimpl, symbol).value = value;
}

float Instance::control (const std::string& symbol) const
{
    return Impl::port (*pimpl, symbol).value;
}

uint32_t Instance::portIndex (const std::string& symbol) const
{
    return Impl::port (*pimpl, symbol).index;
}

void Instance::run (const std::vector<const float*>& inputs, const std::vector<float*>& outputs, int frames)
{
    auto& p = *pimpl;
    // Buffer counts must match the port lists exactly, and frames must lie in 0..maxBlock; e.g.
    // with maxBlock 256, 0 and 256 pass and 257 throws.
    if (inputs.size() != p.audioInputs.size() || outputs.size() != p.audioOutputs.size() || frames < 0 || frames > p.maxBlock)
        throw std::invalid_argument ("buffers do not match the plug-in's audio ports or block length");

    // Audio ports are reconnected on every call, so the caller's buffers need to live only through
    // this run.
    for (size_t i = 0; i < inputs.size(); ++i)
        lilv_instance_connect_port (p.instance, p.audioInputs[i], const_cast<float*> (inputs[i]));
    for (size_t i = 0; i < outputs.size(); ++i)
        lilv_instance_connect_port (p.instance, p.audioOutputs[i], outputs[i]);

    lilv_instance_run (p.instance, static_cast<uint32_t> (frames));
}

std::string Instance::saveState()
{
    auto& p = *pimpl;
    // lilv asks for each port value by symbol. The callback hands back the stored control float
    // typed as an atom Float, or null with size 0 for an unknown symbol.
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

    // Port values come through getValue; the plug-in's own state is taken with the instance's
    // features.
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
        // A value that is not a single Float is ignored, leaving the port unchanged.
        if (size != sizeof (float) || type != me.world.map (LV2_ATOM__Float))
            return;
        for (auto& port : me.controls)
            if (port.symbol == symbol)
                std::memcpy (&port.value, value, sizeof (float));
    };

    // Port values are restored through setValue, and the plug-in's own state with the same
    // features.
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
    // Finds the StateString predicate, then the first quote after it and the next quote; e.g. for
    // a predicate followed by "abc", the span covers the three characters abc.
    const auto key = turtle.find ("<" + pluginUri + ":StateString>");
    // Each step carries npos forward, so a single check covers a missing key or a missing quote.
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
    // Both quotes and everything around them are kept; only the text between them is replaced, and
    // the new text goes in as given.
    return turtle.substr (0, begin) + text + turtle.substr (end);
}

struct Ui::Impl
{
    World::Impl& world;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    float scaleFactor = 1.0f;
    LV2UI_Widget widget = nullptr;
    // sizes and events record, in call order, what the UI asks of the host, for tests to read
    // back.
    std::vector<std::pair<int, int>> sizes;
    std::vector<HostEvent> events;
    LV2UI_Resize resize {};
    LV2UI_Touch touch {};
    std::vector<LV2_Options_Option> options;
    LV2_Feature instanceFeature {}, parentFeature {}, mapFeature {}, resizeFeature {}, touchFeature {}, idleFeature {}, optionsFeature {};
    std::vector<const LV2_Feature*> features;

    explicit Impl (World::Impl& w) : world (w) {}

    template <typename Interface>
    const Interface* extension (const char* uri) const
    {
        // A descriptor without extension_data, or one lacking the URI, throws instead of returning
        // null.
        const auto* found = descriptor->extension_data != nullptr ? descriptor->extension_data (uri) : nullptr;
        if (found == nullptr)
            throw std::runtime_error (std::string ("the UI has no ") + uri);
        return static_cast<const Interface*> (found);
    }

    // The options array with the scale factor, ended by a zero entry.
    std::vector<LV2_Options_Option> scaleOptions (float* value)
    {
        // Both the key and its type are mapped through the World's table, the same map the UI is
        // given.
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
    // Only the first UI that lilv lists is used.
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    // The paths are used or copied before lilv_free; a URI that does not parse leaves the library
    // unloaded, which throws below.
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
    // Walks descriptor indices until one's URI matches the UI that lilv found or the function
    // returns null; a missing lv2ui_descriptor leaves the descriptor null.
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

    // Each resize request is appended, not applied, and 0 reports success to the UI.
    e.resize = { &e, [] (LV2UI_Feature_Handle self, int width, int height)
                 {
                     static_cast<Impl*> (self)->sizes.emplace_back (width, height);
                     return 0;
                 } };
    // Grabs and releases become touchBegin and touchEnd events, with value 0.
    e.touch = { &e, [] (LV2UI_Feature_Handle self, uint32_t port, bool grabbed)
                {
                    static_cast<Impl*> (self)->events.push_back (
                        { grabbed ? HostEvent::Kind::touchBegin : HostEvent::Kind::touchEnd, port, 0.0f });
                } };
    // The option points at e.scaleFactor, which setScaleFactor later overwrites.
    e.options = e.scaleOptions (&e.scaleFactor);
    e.instanceFeature = { LV2_INSTANCE_ACCESS_URI, instance.handle() };
    e.parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parentWindow) };
    e.mapFeature = { LV2_URID__map, &world.mapData };
    e.resizeFeature = { LV2_UI__resize, &e.resize };
    e.touchFeature = { LV2_UI__touch, &e.touch };
    // The idle feature carries no data.
    e.idleFeature = { LV2_UI__idleInterface, nullptr };
    e.optionsFeature = { LV2_OPTIONS__options, e.options.data() };
    // The null entry ends the list; Impl owns every array and struct that these features point at.
    e.features = { &e.instanceFeature, &e.parentFeature, &e.mapFeature, &e.resizeFeature,
                   &e.touchFeature, &e.idleFeature, &e.optionsFeature, nullptr };

    // A control port takes one float (protocol 0); anything else is recorded
    // as a write of NaN, which no test takes for a setting.
    const auto write = [] (LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
    {
        float value = std::numeric_limits<float>::quiet_NaN();
        if (protocol == 0 && size == sizeof (float))
            std::memcpy (&value, data, sizeof (float));
        static_cast<Impl*> (self)->events.push_back ({ HostEvent::Kind::write, port, value });
    };
    // The UI gets the write callback with this Impl as its controller, and fills in widget.
    e.handle = e.descriptor->instantiate (e.descriptor, lilv_node_as_uri (lilv_plugin_get_uri (world.plugin)), bundlePath.c_str(),
                                          write, &e, &e.widget, e.features.data());
    if (e.handle == nullptr)
    {
        dlclose (e.library);
        throw std::runtime_error ("the UI did not instantiate");
    }
}

Ui::~Ui()
{
    // cleanup runs before dlclose, so no UI code is called after the library is unloaded.
    pimpl->descriptor->cleanup (pimpl->handle);
    dlclose (pimpl->library);
}

void Ui::idle()
{
    // The interface is looked up on each call; a UI without it throws.
    pimpl->extension<LV2UI_Idle_Interface> (LV2_UI__idleInterface)->idle (pimpl->handle);
}

const std::vector<std::pair<int, int>>& Ui::sizesRequested() const
{
    return pimpl->sizes;
}

void Ui::setScaleFactor (float scaleFactor)
{
    auto& e = *pimpl;
    const auto* interface = e.extension<LV2_Options_Interface> (LV2_OPTIONS__interface);
    // The new value is stored in Impl before the options are built, and the option points at that
    // field.
    e.scaleFactor = scaleFactor;
    const auto options = e.scaleOptions (&e.scaleFactor);
    interface->set (e.handle, options.data());
}

const std::vector<Ui::HostEvent>& Ui::events() const
{
    return pimpl->events;
}

void Ui::clearEvents()
{
    pimpl->events.clear();
}

void Ui::portEvent (uint32_t port, float value)
{
    // Sends a plain float (protocol 0) to the UI for the given port.
    pimpl->descriptor->port_event (pimpl->handle, port, sizeof (float), 0, &value);
}

void Ui::resize (int width, int height)
{
    auto& e = *pimpl;
    const auto* interface = e.extension<LV2UI_Resize> (LV2_UI__resize);
    // The UI is resized through its own resize extension; this is separate from the host-side
    // requests that sizesRequested records.
    interface->ui_resize (e.handle, width, height);
}

unsigned long Ui::window() const
{
    return reinterpret_cast<unsigned long> (pimpl->widget);
}
} // namespace quillmar::lv2
