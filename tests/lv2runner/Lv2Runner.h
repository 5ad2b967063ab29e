#pragma once

// A small LV2 host on Debian's lilv, independent of JUCE's own hosting: it
// loads one bundle, offers the features the plug-in requires (URID map,
// options with the block length, bounded block length), sets parameters
// through patch:Set messages on the control atom port, saves and restores
// state as Turtle, as a host's session file holds it, and opens the plug-in's
// UI in a window of the host's.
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
    explicit World (const std::string& bundlePath);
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

class Instance
{
public:
    Instance (World& world, double sampleRate, int maxBlockLength);
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    int numAudioInputs() const;
    int numAudioOutputs() const;

    // Sends a patch:Set of the parameter (its full URI) with the next run.
    void setParameter (const std::string& parameterUri, float value);

    // The host's bypass, through the control port designated lv2:enabled;
    // takes effect from the next run.
    void setBypassed (bool bypassed);

    // One block: a buffer per audio input and per audio output port, in port
    // order; at most the maximum block length.
    void run (const std::vector<const float*>& inputs, const std::vector<float*>& outputs, int frames);

    // The patch:Set messages the plug-in sent in the last run: parameter URI and value.
    const std::vector<std::pair<std::string, float>>& parametersSent() const;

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
// with instance access to one instance, the URID map, ui:resize, the idle
// interface and the options feature carrying the host's scale factor
// (ui:scaleFactor), as a HiDPI desktop sets it. The instance must outlive it.
class Ui
{
public:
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

private:
    struct Impl;
    std::unique_ptr<Impl> pimpl;
};

// The text a saved state holds under the plug-in's StateString property, and
// the same state with other text there.
std::string stateStringOf (const std::string& turtle, const std::string& pluginUri);
std::string withStateString (const std::string& turtle, const std::string& pluginUri, const std::string& text);
} // namespace quillmar::lv2
