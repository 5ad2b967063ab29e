#pragma once

// A small LV2 host on Debian's lilv, independent of JUCE's own hosting: it
// loads one plug-in of one bundle, offers it the URID map and, unless told
// to give less, options with the block length and bounded block length,
// sets its control ports by symbol, saves and restores state as Turtle, as a
// host's session file holds it, and opens the plug-in's UI in a window of the
// host's, recording what the UI tells the host.
//
// Nothing of lilv or the LV2 headers shows here, so code built against the
// framework's own copies of them can use it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillmar::lv2
{
class World
{
public:
    // The plug-in of the given URI, as this bundle alone describes it.
    World (const std::string& bundlePath, const std::string& pluginUri);
    ~World();

    World (const World&) = delete;
    World& operator= (const World&) = delete;

    std::string pluginUri() const;

    // The plug-in's shared library, as a path.
    std::string binaryPath() const;

    struct Impl;
    Impl& impl() const { return *pimpl; }

private:
    std::unique_ptr<Impl> pimpl;
};

// What a host gives the plug-in besides the URID map: ffmpeg and GStreamer,
// for instance, give neither.
struct HostFeatures
{
    bool options = true; // with the minimum and maximum block length
    bool boundedBlockLength = true;
};

class Instance
{
public:
    Instance (World& world, double sampleRate, int maxBlockLength, HostFeatures features = {});
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    int numAudioInputs() const;
    int numAudioOutputs() const;

    // A control input port's value, as a host's generic control or its
    // automation writes it; the plug-in reads it in the next run.
    void setControl (const std::string& symbol, float value);
    float control (const std::string& symbol) const;
    uint32_t portIndex (const std::string& symbol) const;

    // One block: a buffer per audio input and per audio output port, in port
    // order, where a null one leaves its port unconnected; at most the
    // maximum block length.
    void run (const std::vector<const float*>& inputs, const std::vector<float*>& outputs, int frames);

    // The whole state as Turtle, and back from such text.
    std::string saveState();
    void restoreState (const std::string& turtle);

    // The plug-in's own handle, which a UI with instance access reaches.
    void* handle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> pimpl;
};

// The plug-in's first UI as a host opens it: through its descriptor in the UI
// binary the bundle names, embedded in an X11 window of the host's (its ID),
// with instance access to one instance, the URID map, ui:resize, ui:touch,
// the idle interface and the options feature carrying the host's scale
// factor (ui:scaleFactor), as a HiDPI desktop sets it. The instance must
// outlive it.
class Ui
{
public:
    // What the UI told the host: a port write (a float, the control port
    // protocol), or the start or end of a gesture on a port (ui:touch).
    struct HostEvent
    {
        enum class Kind
        {
            write,
            touchBegin,
            touchEnd
        };
        Kind kind;
        uint32_t port;
        float value;
    };

    Ui (World& world, Instance& instance, unsigned long parentWindow, float scaleFactor = 1.0f);
    ~Ui();

    Ui (const Ui&) = delete;
    Ui& operator= (const Ui&) = delete;

    // The host's idle call, in which the UI handles its events.
    void idle();

    // The sizes the UI asked the host's window for through ui:resize, in order.
    const std::vector<std::pair<int, int>>& sizesRequested() const;

    // A new scale factor, through the UI's options interface, as a host whose
    // window moved to another screen sends it.
    void setScaleFactor (float scaleFactor);

    // Everything the UI told the host so far, in order.
    const std::vector<HostEvent>& events() const;
    void clearEvents();

    // The host tells the UI a control port's new value, as hosts do after
    // writing it themselves.
    void portEvent (uint32_t port, float value);

    // The host gives the UI's window another size, through the UI's
    // resize interface, as a host does that makes its window wider.
    void resize (int width, int height);

    // The UI's own X11 window.
    unsigned long window() const;

private:
    struct Impl;
    std::unique_ptr<Impl> pimpl;
};

// The text a saved state holds under the plug-in's StateString property, and
// the same state with other text there.
std::string stateStringOf (const std::string& turtle, const std::string& pluginUri);
std::string withStateString (const std::string& turtle, const std::string& pluginUri, const std::string& text);
} // namespace quillmar::lv2
