#pragma once

// The editor on a processor of its own, optionally on screen, with a mouse
// that sends real events through the window and a recorder of what the host
// would hear from the parameters.

#include <MessagePump.h>
#include <WindowManagerAtoms.h>
#include <XErrors.h>
#include <editor/PluginEditor.h>
#include <editor/PreferredLanguage.h>
#include <plugin/PluginProcessor.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace editortest
{
class EditorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        quillmar::test::provideWindowManagerAtoms();
        quillmar::test::failTestsOnXErrors();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    static void TearDownTestSuite() { gui.reset(); }

    // No test may depend on the machine's locale.
    void SetUp() override { quillmar::setPreferredLanguageSource ([] { return juce::String ("en-US"); }); }
    void TearDown() override { quillmar::setPreferredLanguageSource ({}); }

private:
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// A value as the host's automation sets it: stored, nobody told.
inline void hostSetValue (juce::AudioProcessorParameter* parameter, float value) { parameter->setValue (value); }

// The processor's editor as a host opens it; the editor goes before the processor.
struct OpenEditor
{
    explicit OpenEditor (std::unique_ptr<QuillmarAudioProcessor> p = std::make_unique<QuillmarAudioProcessor>(),
                         bool onScreen = false)
        : processor (std::move (p)),
          editor (dynamic_cast<QuillmarAudioProcessorEditor*> (processor->createEditor()))
    {
        if (onScreen)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
            quillmar::test::pumpMessagesUntil ([this] { return editor->isShowing(); });
        }
    }

    ~OpenEditor() { editor.reset(); }

    // One tick of the editor's timer, without waiting for it.
    void tick() { editor->timerCallback(); }

    // What the editor's own paint draws (without its controls), on a context
    // with `scale` physical pixels per editor pixel, as a host's content scale
    // or a HiDPI display gives it.
    juce::Image paintOnly (float scale = 1.0f)
    {
        auto image = canvas (scale);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paint (g);
        return image;
    }

    // The whole window, the editor and its controls, at that scale.
    juce::Image paintWindow (float scale)
    {
        auto image = canvas (scale);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, true);
        return image;
    }

    juce::Image canvas (float scale) const
    {
        return juce::Image (juce::Image::ARGB, juce::roundToInt ((float) editor->getWidth() * scale),
                            juce::roundToInt ((float) editor->getHeight() * scale), true, juce::SoftwareImageType());
    }

    std::unique_ptr<QuillmarAudioProcessor> processor;
    std::unique_ptr<QuillmarAudioProcessorEditor> editor;
};

// Everything a host hears from the parameters, in order.
class HostRecorder : private juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        begin,
        value,
        end
    };

    struct Event
    {
        Kind kind;
        int index;
        float value;
    };

    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    std::vector<Event> events;

    int count (Kind kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    // Every value lies inside a begin/end pair of its own parameter, and the pairs close.
    bool valuesInsideGestures() const
    {
        int open = 0;
        for (const auto& e : events)
        {
            if (e.kind == Kind::begin)
                ++open;
            else if (e.kind == Kind::end)
                --open;
            if (open < 0 || open > 1 || (e.kind == Kind::value && open != 1))
                return false;
        }
        return open == 0;
    }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ Kind::value, index, value });
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::begin, index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::end, index, 0.0f });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
};

// Mouse events delivered through the window's peer, as the windowing system
// delivers them: hit-testing, drags, double-clicks and the wheel all go the
// framework's own way.
class Mouse
{
public:
    explicit Mouse (juce::Component& window) : peer (*window.getPeer()) {}

    void move (juce::Point<float> p) { send (p, {}, 0); }
    void down (juce::Point<float> p, juce::ModifierKeys extra = {}) { send (p, extra.withFlags (juce::ModifierKeys::leftButtonModifier), 20); }
    void drag (juce::Point<float> p, juce::ModifierKeys extra = {}) { send (p, extra.withFlags (juce::ModifierKeys::leftButtonModifier), 20); }
    void up (juce::Point<float> p, juce::ModifierKeys extra = {}) { send (p, extra, 20); }

    void click (juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        separateFromLastClick();
        move (p);
        down (p, extra);
        up (p, extra);
    }

    void doubleClick (juce::Point<float> p)
    {
        separateFromLastClick();
        move (p);
        down (p);
        up (p);
        down (p);
        up (p);
    }

    void wheel (juce::Point<float> p, float deltaY)
    {
        time += 100;
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, time, details);
    }

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods, int millisecondsLater)
    {
        time += millisecondsLater;
        juce::ModifierKeys::currentModifiers = mods;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    // Far enough apart in time that two clicks never count as a double-click.
    void separateFromLastClick() { time += 5000; }

    juce::ComponentPeer& peer;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace editortest
