// The controls and the parameters, both ways, with real mouse events and the
// host's view of the parameters.

#include "EditorHarness.h"

#include <thread>

using namespace editortest;
using Kind = HostRecorder::Kind;

namespace
{
// Knob centres in editor pixels, delivered through the window's peer.
const juce::Point<float> kSense { 54.5f, 448.5f }, kAmount { 130.5f, 448.5f }, kSideChain { 206.5f, 448.5f };
const juce::Point<float> kPower { 46.0f, 36.0f };
// Parameter indices as the processor numbers them, which are the indices carried by HostRecorder
// events.
constexpr int kEnableIndex = 0, kMainIndex = 1, kSenseIndex = 2, kAmountIndex = 3, kSideChainIndex = 4;

// The fader's thumb centre for a value (slider y of the thumb's top, plus half its height).
juce::Point<float> faderThumb (double value)
{
    // Traces for 0.5: 12+122=134, then 134*212/268=106, then 106-12=94, so the centre y is
    // 87+94+32=213. For 0: 256*212/268-12 is about 190.5, which trunc makes 190. For 0.2: about
    // 151.9, which becomes 151, giving y 270.
    const auto top = std::trunc ((12.0 + (1.0 - value) * 244.0) * 212.0 / 268.0 - 12.0);
    return { 206.0f, (float) (87.0 + top + 32.0) };
}

// Counts every change callback, to show that automation updates the sliders without telling their
// listeners.
struct CountingSliderListener : juce::Slider::Listener
{
    int changes = 0;
    void sliderValueChanged (juce::Slider*) override { ++changes; }
};

struct CountingButtonListener : juce::Button::Listener
{
    int clicks = 0;
    void buttonClicked (juce::Button*) override { ++clicks; }
};

// Each test gets a fresh processor and an on-screen editor, because Mouse needs the window's peer,
// and only a window on the desktop has one.
class Binding : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        open = std::make_unique<OpenEditor> (std::make_unique<QuillmarAudioProcessor>(), true);
        host = std::make_unique<HostRecorder> (*open->processor);
        // Created last because it binds to the peer that the on-screen editor has by now.
        mouse = std::make_unique<Mouse> (*open->editor);
    }

    void TearDown() override
    {
        // Destroyed in reverse order: the Mouse refers to the editor's peer, and the recorder must
        // unregister before the processor goes.
        mouse.reset();
        host.reset();
        open.reset();
        EditorTest::TearDown();
    }

    // Parameters as a host would set them, then one tick to bring them in.
    void hostSets (juce::AudioProcessorParameter* p, float value)
    {
        // The value is stored without a gesture. The tick lets the editor pick it up, and whatever
        // was logged is dropped, so each test starts from that value with an empty log.
        hostSetValue (p, value);
        open->tick();
        host->events.clear();
    }

    QuillmarAudioProcessor& processor() { return *open->processor; }
    QuillmarAudioProcessorEditor& editor() { return *open->editor; }

    std::unique_ptr<OpenEditor> open;
    std::unique_ptr<HostRecorder> host;
    std::unique_ptr<Mouse> mouse;
};
} // namespace

TEST_F (Binding, DragOpensOneGestureWritesValuesAndClosesIt)
{
    hostSets (processor().amountParam, 0.5f);

    mouse->move (kAmount);
    mouse->down (kAmount);
    // Pressing alone opens the gesture, before any value is written.
    ASSERT_EQ (host->events.size(), 1u);
    EXPECT_EQ (host->events[0].kind, Kind::begin);
    EXPECT_EQ (host->events[0].index, kAmountIndex);

    // Right and up both turn the knob up: 250 pixels for the whole range.
    for (int step = 1; step <= 5; ++step)
        mouse->drag (kAmount + juce::Point<float> (2.0f * step, -3.0f * step));
    // The release is at the last drag position, so it writes nothing new.
    mouse->up (kAmount + juce::Point<float> (10.0f, -15.0f));

    EXPECT_EQ (host->count (Kind::begin), 1);
    EXPECT_EQ (host->count (Kind::end), 1);
    // One write per drag step and none on press or release.
    EXPECT_EQ (host->count (Kind::value), 5);
    EXPECT_EQ (host->events.back().kind, Kind::end);
    EXPECT_TRUE (host->valuesInsideGestures());
    for (const auto& e : host->events)
        EXPECT_EQ (e.index, kAmountIndex);
    // The drag ends 10 px right and 15 px up, 25 px in all. At 250 px for the whole range that is
    // 0.1, so 0.5 becomes 0.6.
    EXPECT_FLOAT_EQ (processor().amountParam->get(), 0.6f);

    open->tick();
    // The amount display shows percent, so 0.6 reads 60.
    EXPECT_DOUBLE_EQ (editor().amountDisplayValue, (double) processor().amountParam->get() * 100.0);

    // The fader is relative too: up 50 pixels from wherever it was grabbed.
    hostSets (processor().mainParam, 0.5f);
    // The thumb at 0.5 is centred at (206, 213).
    const auto grab = faderThumb (0.5);
    mouse->move (grab);
    mouse->down (grab);
    // Horizontal movement is ignored; only the vertical offset counts.
    mouse->drag (grab + juce::Point<float> (3.0f, -20.0f));
    mouse->drag (grab + juce::Point<float> (0.0f, -50.0f));
    mouse->up (grab + juce::Point<float> (0.0f, -50.0f));
    // 50 px up is 0.2 at 250 px per range, so the value goes from 0.5 to 0.7 with no jump to the
    // grab point.
    EXPECT_FLOAT_EQ (processor().mainParam->get(), 0.7f);
    // hostSets cleared the log, so these counts cover the fader gesture only.
    EXPECT_EQ (host->count (Kind::begin), 1);
    EXPECT_EQ (host->count (Kind::end), 1);
    EXPECT_TRUE (host->valuesInsideGestures());
}

TEST_F (Binding, ClicksWithoutMovementSendAPairAndNoValue)
{
    // With the thumb centred at y 213, the track points at y 330 and y 100 lie clear of it.
    hostSets (processor().mainParam, 0.5f);

    struct Case
    {
        const char* what;
        juce::Point<float> where;
        int index;
    };
    // A click on the track away from the thumb still opens and closes a gesture, but it does not
    // jump the value.
    const Case cases[] = {
        { "knob", kSense, kSenseIndex },
        { "fader thumb", faderThumb (0.5), kMainIndex },
        { "fader track away from the thumb", { 206.0f, 330.0f }, kMainIndex },
        { "fader track above the thumb", { 206.0f, 100.0f }, kMainIndex },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host->events.clear();
        mouse->click (c.where);
        ASSERT_EQ (host->events.size(), 2u);
        EXPECT_EQ (host->events[0].kind, Kind::begin);
        EXPECT_EQ (host->events[1].kind, Kind::end);
        EXPECT_EQ (host->events[0].index, c.index);
    }
    EXPECT_FLOAT_EQ (processor().mainParam->get(), 0.5f);
    EXPECT_FLOAT_EQ (processor().senseParam->get(), 0.0f);
}

TEST_F (Binding, DoubleClickAndAltClickReturnToTheDefault)
{
    struct Case
    {
        const char* what;
        juce::AudioParameterFloat* parameter;
        juce::Point<float> where;
        float defaultValue;
    };
    // LEVEL is clicked at its thumb for 0.2, because hostSets puts every parameter at 0.2 first,
    // and 0.2 differs from each default, so a write must happen.
    const Case cases[] = {
        { "LEVEL", processor().mainParam, faderThumb (0.2), 0.5f },
        { "SENSE", processor().senseParam, kSense, 0.0f },
        { "AMOUNT", processor().amountParam, kAmount, 1.0f },
        { "SIDE CHAIN", processor().sideChainParam, kSideChain, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Alt-click: exactly one pair around the one write.
        hostSets (c.parameter, 0.2f);
        mouse->click (c.where, juce::ModifierKeys::altModifier);
        ASSERT_EQ (host->events.size(), 3u);
        EXPECT_EQ (host->events[0].kind, Kind::begin);
        EXPECT_EQ (host->events[1].kind, Kind::value);
        EXPECT_FLOAT_EQ (host->events[1].value, c.defaultValue);
        EXPECT_EQ (host->events[2].kind, Kind::end);
        EXPECT_FLOAT_EQ (c.parameter->get(), c.defaultValue);

        // Double-click: each click its pair, the return's write inside one of its own.
        hostSets (c.parameter, 0.2f);
        mouse->doubleClick (c.where);
        // Two click pairs, but only the double-click's return writes a value.
        EXPECT_EQ (host->count (Kind::value), 1);
        EXPECT_EQ (host->count (Kind::begin), host->count (Kind::end));
        EXPECT_TRUE (host->valuesInsideGestures());
        EXPECT_FLOAT_EQ (c.parameter->get(), c.defaultValue);

        // At the default already: the pairs, but no write.
        host->events.clear();
        mouse->click (c.where, juce::ModifierKeys::altModifier);
        EXPECT_EQ (host->count (Kind::value), 0);
        EXPECT_EQ (host->count (Kind::begin), 1);
        EXPECT_EQ (host->count (Kind::end), 1);
    }

    open->tick();
    // SIDE CHAIN is the last case, so LEVEL stays at its default 0.5, which reads -6.0 dB.
    EXPECT_DOUBLE_EQ (editor().levelDisplayValue, -6.0);
}

TEST_F (Binding, EachWheelStepIsAPairWithItsValue)
{
    // Starting mid-range leaves room to move both up and down.
    hostSets (processor().sideChainParam, 0.5f);
    mouse->move (kSideChain);
    mouse->wheel (kSideChain, 0.1f);
    mouse->wheel (kSideChain, 0.1f);
    mouse->wheel (kSideChain, -0.3f);

    // Three wheel steps, each its own begin, value and end triple.
    ASSERT_EQ (host->events.size(), 9u);
    for (size_t i = 0; i < 9; i += 3)
    {
        EXPECT_EQ (host->events[i].kind, Kind::begin);
        EXPECT_EQ (host->events[i + 1].kind, Kind::value);
        EXPECT_EQ (host->events[i + 2].kind, Kind::end);
        EXPECT_EQ (host->events[i + 1].index, kSideChainIndex);
    }
    // Events 1, 4 and 7 are the values: two steps up, then a larger step down.
    EXPECT_GT (host->events[4].value, host->events[1].value);
    EXPECT_LT (host->events[7].value, host->events[4].value);
}

TEST_F (Binding, PowerClickSendsAPairWithTheNewStateEvenWhenUnchanged)
{
    // The enable parameter starts switched on.
    ASSERT_TRUE (editor().enableButton.getToggleState());
    mouse->click (kPower);
    EXPECT_FALSE (editor().enableButton.getToggleState());
    ASSERT_EQ (host->events.size(), 3u);
    EXPECT_EQ (host->events[0].kind, Kind::begin);
    EXPECT_EQ (host->events[1].kind, Kind::value);
    // The bool parameter reports a normalised 0 or 1.
    EXPECT_EQ (host->events[1].value, 0.0f);
    EXPECT_EQ (host->events[2].kind, Kind::end);
    for (const auto& e : host->events)
        EXPECT_EQ (e.index, kEnableIndex);
    EXPECT_FALSE (processor().enableParam->get());
    open->tick();
    // The tick leaves the toggle off; the timer does not revert it.
    EXPECT_FALSE (editor().enableButton.getToggleState());

    host->events.clear();
    mouse->click (kPower);
    ASSERT_EQ (host->events.size(), 3u);
    EXPECT_EQ (host->events[1].value, 1.0f);
    EXPECT_TRUE (processor().enableParam->get());

    // The host switched it off a moment ago and no tick has shown it yet:
    // the click turns the toggle off too, and the parameter is already off.
    hostSetValue (processor().enableParam, 0.0f);
    host->events.clear();
    mouse->click (kPower);
    EXPECT_FALSE (editor().enableButton.getToggleState());
    ASSERT_EQ (host->events.size(), 2u);
    EXPECT_EQ (host->events[0].kind, Kind::begin);
    EXPECT_EQ (host->events[1].kind, Kind::end);
}

TEST_F (Binding, HostAutomationReachesTheWindowAndNothingGoesBack)
{
    CountingSliderListener sliderSpy;
    CountingButtonListener buttonSpy;
    for (auto* s : { &editor().mainSlider, &editor().senseSlider, &editor().amountSlider, &editor().sideChainSlider })
        s->addListener (&sliderSpy);
    editor().enableButton.addListener (&buttonSpy);
    // Brings the controls in line with the parameters before the log is cleared.
    open->tick();
    host->events.clear();

    // From the audio thread, as a host's automation arrives.
    std::thread automation ([this] {
        hostSetValue (processor().senseParam, 0.5f);
        hostSetValue (processor().enableParam, 0.0f);
        hostSetValue (processor().mainParam, 1.0f);
        hostSetValue (processor().amountParam, 0.25f);
        hostSetValue (processor().sideChainParam, 0.75f);
    });
    // Joined before pumping, so all five values are already stored when the timer runs.
    automation.join();

    // One tick of the running timer brings all of it in.
    const bool arrived = quillmar::test::pumpMessagesUntil ([this] { return editor().senseSlider.getValue() == 0.5; });
    EXPECT_TRUE (arrived);
    // Sense spans -60 to -30 dB, so 0.5 reads -45.
    EXPECT_DOUBLE_EQ (editor().senseDisplayValue, -45.0);
    EXPECT_FALSE (editor().enableButton.getToggleState());
    EXPECT_EQ (editor().mainSlider.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (editor().levelDisplayValue, 0.0);
    EXPECT_NEAR (editor().amountDisplayValue, 25.0, 1e-4); // the parameters hold floats
    EXPECT_NEAR (editor().sideChainDisplayValue, 75.0, 1e-4);
    // Further pumping gives later timer ticks the chance to send anything back.
    quillmar::test::pumpMessagesFor (120);

    EXPECT_TRUE (host->events.empty());
    EXPECT_EQ (sliderSpy.changes, 0);
    EXPECT_EQ (buttonSpy.clicks, 0);

    // Removed here because the spies live on this test's stack while the sliders outlive them
    // until TearDown.
    for (auto* s : { &editor().mainSlider, &editor().senseSlider, &editor().amountSlider, &editor().sideChainSlider })
        s->removeListener (&sliderSpy);
    editor().enableButton.removeListener (&buttonSpy);
}

TEST_F (Binding, DisplayValuesFollowTheParametersInOneTick)
{
    struct Case
    {
        juce::AudioParameterFloat* parameter;
        float value;
        // A pointer to member selecting which display field the case reads.
        double QuillmarAudioProcessorEditor::*display;
        double expected;
    };
    // The cases trace the mappings: level 0 to 1 reads -12 to 0 dB, sense -60 to -30 dB, and
    // amount and side chain read percent.
    const Case cases[] = {
        { processor().mainParam, 1.0f, &QuillmarAudioProcessorEditor::levelDisplayValue, 0.0 },
        { processor().mainParam, 0.0f, &QuillmarAudioProcessorEditor::levelDisplayValue, -12.0 },
        { processor().mainParam, 0.5f, &QuillmarAudioProcessorEditor::levelDisplayValue, -6.0 },
        { processor().senseParam, 1.0f, &QuillmarAudioProcessorEditor::senseDisplayValue, -30.0 },
        { processor().senseParam, 0.0f, &QuillmarAudioProcessorEditor::senseDisplayValue, -60.0 },
        { processor().amountParam, 0.25f, &QuillmarAudioProcessorEditor::amountDisplayValue, 25.0 },
        { processor().sideChainParam, 1.0f, &QuillmarAudioProcessorEditor::sideChainDisplayValue, 100.0 },
    };
    for (const auto& c : cases)
    {
        hostSetValue (c.parameter, c.value);
        open->tick();
        EXPECT_NEAR (editor().*c.display, c.expected, 1e-4) << c.parameter->getName (100) << " " << c.value;
    }
    // Neither the host's writes nor the ticks produced any event for the host.
    EXPECT_TRUE (host->events.empty());
}
