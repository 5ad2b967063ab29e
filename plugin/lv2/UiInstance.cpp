// The plug-in's window for LV2 hosts: the editor every format shares, in an
// X11 window of the host's. The editor's moves go to the host as writes of
// the control ports, inside touch gestures where the host takes them; the
// host's port changes reach the editor through the processor, whose
// parameters the plug-in sets from the ports in every run.

#include "PluginInstance.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <optional>

namespace juce::detail
{
// The framework's own round of its message loop (juce_Messaging_linux.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace quillmar::lv2
{
namespace
{
// The host's UI thread runs the framework's message loop: it is the message
// thread whenever it calls the UI, and handles what is pending at each idle
// call (window events, the editor's timer, the dialogs).
void becomeMessageThread()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void handlePendingMessages()
{
    becomeMessageThread();
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

template <typename Data>
Data featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<Data> ((*f)->data);
    return nullptr;
}

// What the host offers the UI besides the plug-in and its window.
struct Host
{
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2_URID_Map* map;
    const LV2UI_Resize* resize;
    const LV2UI_Touch* touch;
};

// The scale factor among options the host gives, if it gives one.
std::optional<float> scaleFactorIn (const LV2_Options_Option* options, const LV2_URID_Map* map)
{
    if (options == nullptr || map == nullptr)
        return {};
    const auto key = map->map (map->handle, LV2_UI__scaleFactor);
    const auto floatType = map->map (map->handle, LV2_ATOM__Float);
    for (auto* option = options; option->key != 0; ++option)
        if (option->context == LV2_OPTIONS_INSTANCE && option->subject == 0 && option->key == key
            && option->type == floatType && option->size == sizeof (float) && option->value != nullptr)
        {
            const auto factor = *static_cast<const float*> (option->value);
            if (std::isfinite (factor) && factor > 0.0f)
                return factor;
        }
    return {};
}

class UiInstance final : private juce::Component, private juce::AudioProcessorListener
{
public:
    UiInstance (PluginInstance& pluginInstance, const Host& hostFeatures, void* parentWindow, float scale)
        : plugin (pluginInstance),
          host (hostFeatures),
          scaleFactor (scale),
          editor (plugin.processor().createEditor())
    {
        naturalBounds = editor->getLocalBounds();
        setSize (naturalBounds.getWidth(), naturalBounds.getHeight());
        addAndMakeVisible (*editor);
        setOpaque (true);
        addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses, parentWindow);
        setVisible (true);
        applyScaleFactor();
        plugin.processor().addListener (this);
    }

    ~UiInstance() override { plugin.processor().removeListener (this); }

    LV2UI_Widget widget() { return getWindowHandle(); }

    void idle()
    {
        handlePendingMessages();
        if (plugin.takeRestoredSettings())
            for (int control = 0; control < kNumControlPorts; ++control)
                writeSetting (control);
    }

    // The host sized its window: the editor fills it, the panel at its top
    // left, and paints the rest in the panel's surround colour.
    int resizeFromHost (int width, int height)
    {
        setSize (width, height);
        return 0;
    }

    void setScaleFactor (float scale)
    {
        scaleFactor = scale;
        applyScaleFactor();
    }

    // The host asked for the options the UI supports: the scale factor.
    void fillOptions (LV2_Options_Option* options)
    {
        if (host.map == nullptr)
            return;
        const auto key = host.map->map (host.map->handle, LV2_UI__scaleFactor);
        for (auto* option = options; option->key != 0; ++option)
            if (option->key == key)
                *option = { LV2_OPTIONS_INSTANCE, 0, key, sizeof (float),
                            host.map->map (host.map->handle, LV2_ATOM__Float), &scaleFactor };
    }

    const LV2_URID_Map* map() const { return host.map; }

private:
    void resized() override { editor->setBounds (editor->getLocalArea (this, getLocalBounds())); }

    // The window takes the physical pixels the panel covers at the scale.
    void applyScaleFactor()
    {
        editor->setScaleFactor (scaleFactor);
        const auto size = getLocalArea (editor.get(), naturalBounds);
        if (host.resize != nullptr)
            host.resize->ui_resize (host.resize->handle, size.getWidth(), size.getHeight());
        setSize (size.getWidth(), size.getHeight());
    }

    uint32_t portOf (int control) const { return (uint32_t) (plugin.variant().firstControlPort() + control); }

    void writeSetting (int control)
    {
        const float value = plugin.settingValue (control);
        if (host.write != nullptr)
            host.write (host.controller, portOf (control), sizeof (float), 0, &value);
    }

    // The editor moves the parameters on this thread. A state restored on
    // another thread is told to the host from the next idle call.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int control, float) override
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            writeSetting (control);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int control) override { touch (control, true); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int control) override { touch (control, false); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void touch (int control, bool grabbed)
    {
        if (host.touch != nullptr)
            host.touch->touch (host.touch->handle, portOf (control), grabbed);
    }

    PluginInstance& plugin;
    const Host host;
    float scaleFactor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Rectangle<int> naturalBounds;
};

UiInstance& uiOf (LV2UI_Handle handle)
{
    return *static_cast<UiInstance*> (handle);
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    auto* plugin = featureData<PluginInstance*> (features, LV2_INSTANCE_ACCESS_URI);
    auto* parent = featureData<void*> (features, LV2_UI__parent);
    if (plugin == nullptr || parent == nullptr)
        return nullptr;

    becomeMessageThread();
    const Host host { write, controller, featureData<const LV2_URID_Map*> (features, LV2_URID__map),
                      featureData<const LV2UI_Resize*> (features, LV2_UI__resize),
                      featureData<const LV2UI_Touch*> (features, LV2_UI__touch) };
    const auto scale = scaleFactorIn (featureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options), host.map);
    auto* ui = new UiInstance (*plugin, host, parent, scale.value_or (1.0f));
    *widget = ui->widget();
    return ui;
}

void cleanup (LV2UI_Handle handle)
{
    becomeMessageThread();
    delete &uiOf (handle);
}

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle h)
                                             {
                                                 uiOf (h).idle();
                                                 return 0;
                                             } };
    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle h, int width, int height)
                                       { return uiOf (h).resizeFromHost (width, height); } };
    static const LV2_Options_Interface options {
        [] (LV2_Handle h, LV2_Options_Option* asked) -> uint32_t
        {
            uiOf (h).fillOptions (asked);
            return LV2_OPTIONS_SUCCESS;
        },
        [] (LV2_Handle h, const LV2_Options_Option* given) -> uint32_t
        {
            auto& ui = uiOf (h);
            if (const auto scale = scaleFactorIn (given, ui.map()))
                ui.setScaleFactor (*scale);
            return LV2_OPTIONS_SUCCESS;
        },
    };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;
    return nullptr;
}

const std::string kUiUri = std::string (QUILLMAR_LV2_URI) + ":UI";
} // namespace
} // namespace quillmar::lv2

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    using namespace quillmar::lv2;
    static const LV2UI_Descriptor descriptor { kUiUri.c_str(), instantiate, cleanup,
                                               [] (LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {},
                                               extensionData };
    return index == 0 ? &descriptor : nullptr;
}
