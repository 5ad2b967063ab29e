// The LV2 UI as hosts drive it: at a HiDPI host's scale factor it asks the
// host's window for the physical pixels the panel then covers; a move in the
// editor reaches the host as writes of the control port inside a touch
// gesture; a port the host changes moves the editor, and nothing goes back; a
// host that restored a session is told the settings when the editor opens;
// and a host window wider than the panel shows the panel's surround colour
// beside it.

#include "Lv2Ports.h"
#include "Lv2Sessions.h"
#include "X11ParentWindow.h"
#include "lv2runner/Lv2Runner.h"

#include <WindowManagerAtoms.h>

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

using namespace quillmar;
using namespace quillmar::host;

namespace
{
using Event = lv2::Ui::HostEvent;

constexpr int kWidth = 260, kHeight = 550;
constexpr int kBlock = 64;

// The host's idle calls, every few milliseconds, until the condition holds
// or the time is up.
bool idleUntil (lv2::Ui& ui, const std::function<bool()>& condition, int milliseconds = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        ui.idle();
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

// Long enough for the editor's timer to bring the parameters in and paint.
void idleFor (lv2::Ui& ui, int milliseconds)
{
    idleUntil (ui, [] { return false; }, milliseconds);
}

// A stereo instance the host runs on silence.
struct Host
{
    explicit Host (lv2::World& w) : world (w) {}

    void runBlock()
    {
        instance.run ({ silence.data(), silence.data(), silence.data(), silence.data() }, { left.data(), right.data() }, kBlock);
    }

    lv2::World& world;
    lv2::Instance instance { world, 48000.0, kBlock };
    std::vector<float> silence = std::vector<float> (kBlock), left = silence, right = silence;
};

class Lv2Editor : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { test::provideWindowManagerAtoms(); }

    lv2::World world { QUILLMAR_LV2_BUNDLE, lv2StereoUri() };
};

TEST_F (Lv2Editor, AsksForTheSizeOfTheHostsScaleFactor)
{
    X11ParentWindow parent (520, 1100);
    Host host (world);

    lv2::Ui editor (world, host.instance, reinterpret_cast<unsigned long> (parent.handle()), 2.0f);
    ASSERT_FALSE (editor.sizesRequested().empty());
    EXPECT_EQ (editor.sizesRequested().back(), std::pair (520, 1100));

    editor.setScaleFactor (1.5f);
    EXPECT_EQ (editor.sizesRequested().back(), std::pair (390, 825));

    editor.setScaleFactor (1.0f);
    EXPECT_EQ (editor.sizesRequested().back(), std::pair (260, 550));
}

TEST_F (Lv2Editor, AMoveInTheEditorArrivesAsAControlPortWrite)
{
    X11ParentWindow parent (kWidth, kHeight);
    Host host (world);
    lv2::Ui editor (world, host.instance, reinterpret_cast<unsigned long> (parent.handle()));
    idleFor (editor, 200);
    editor.clearEvents();

    // The Level fader, dragged up from its middle.
    parent.drag (editor.window(), 206, 220, 206, 170);
    const auto& events = editor.events();
    ASSERT_TRUE (idleUntil (editor, [&] { return ! events.empty() && events.back().kind == Event::Kind::touchEnd; }))
        << events.size() << " events";

    const auto level = host.instance.portIndex ("level");
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front().kind, Event::Kind::touchBegin);
    float previous = -6.0f;
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (events[i].port, level) << i;
        if (i == 0 || i + 1 == events.size())
            continue;
        EXPECT_EQ (events[i].kind, Event::Kind::write) << i;
        EXPECT_GT (events[i].value, previous) << i;
        EXPECT_LE (events[i].value, 0.0f) << i;
        previous = events[i].value;
    }

    // A host sets its port to what the UI wrote: the plug-in keeps the value.
    host.instance.setControl ("level", previous);
    host.runBlock();
    const auto settings = lv2::stateStringOf (host.instance.saveState(), QUILLMAR_LV2_URI);
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (settings));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_NEAR (xml->getDoubleAttribute ("dbMain"), (previous + 12.0) / 12.0, 0.0005);
    EXPECT_GT (xml->getDoubleAttribute ("dbMain"), 0.5);
}

// Where the pixels of two pictures of the window differ.
juce::Rectangle<int> differingArea (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width)
{
    juce::Rectangle<int> area;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
        {
            const juce::Rectangle<int> pixel ((int) i % width, (int) i / width, 1, 1);
            area = area.isEmpty() ? pixel : area.getUnion (pixel);
        }
    return area;
}

TEST_F (Lv2Editor, AHostPortChangeMovesTheEditorAndNothingGoesBack)
{
    X11ParentWindow parent (kWidth, kHeight);
    parent.keepContentsOffscreen();
    Host host (world);
    lv2::Ui editor (world, host.instance, reinterpret_cast<unsigned long> (parent.handle()));
    host.runBlock();
    idleFor (editor, 300);
    const auto before = parent.pixels (kWidth, kHeight);

    // The host's generic control or its automation takes Level to -12 dB.
    host.instance.setControl ("level", -12.0f);
    host.runBlock();
    editor.portEvent (host.instance.portIndex ("level"), -12.0f);
    idleFor (editor, 300);
    const auto after = parent.pixels (kWidth, kHeight);

    // The fader's thumb and the Level display change, nothing else.
    const auto changed = differingArea (before, after, kWidth);
    EXPECT_FALSE (changed.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (174, 87, 62, 275).contains (changed)) << changed.toString();
    EXPECT_TRUE (editor.events().empty()) << editor.events().size() << " events went back to the host";
}

// The host's ports kept their defaults through a session saved before the
// ports existed; opening the editor brings them the session's settings.
TEST_F (Lv2Editor, TellsTheHostTheSettingsOfARestoredSession)
{
    X11ParentWindow parent (kWidth, kHeight);
    Host host (world);
    host.instance.restoreState (lv2SessionSavedBeforeThePorts ("saved-by-1.1.0.ttl"));
    host.runBlock();

    lv2::Ui editor (world, host.instance, reinterpret_cast<unsigned long> (parent.handle()));
    idleFor (editor, 100);

    const std::pair<const char*, float> expected[] = { { "enabled", 1.0f }, { "level", -9.0f }, { "sense", -48.0f },
                                                       { "amount", 70.0f }, { "sidechain", 35.0f } };
    for (const auto& [symbol, value] : expected)
    {
        const auto port = host.instance.portIndex (symbol);
        const auto written = std::find_if (editor.events().begin(), editor.events().end(),
                                           [&] (const Event& e) { return e.kind == Event::Kind::write && e.port == port; });
        ASSERT_NE (written, editor.events().end()) << symbol;
        EXPECT_NEAR (written->value, value, 1.0e-4) << symbol;
    }
}

TEST_F (Lv2Editor, AWiderHostWindowShowsThePanelsSurroundColourBesideIt)
{
    constexpr int wider = 392;
    X11ParentWindow parent (wider, kHeight);
    parent.keepContentsOffscreen();
    Host host (world);
    lv2::Ui editor (world, host.instance, reinterpret_cast<unsigned long> (parent.handle()));
    editor.resize (wider, kHeight);
    idleFor (editor, 300);
    EXPECT_EQ (parent.sizeOf (editor.window()), std::pair (wider, kHeight));

    const auto surround = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).getARGB() & 0xffffffu;
    const auto pixels = parent.pixels (wider, kHeight);
    int others = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = kWidth; x < wider; ++x)
            others += pixels[(size_t) (y * wider + x)] != surround ? 1 : 0;
    EXPECT_EQ (others, 0) << "pixels beside the panel in another colour than " << juce::String::toHexString ((int) surround);
    EXPECT_NE (pixels[(size_t) (275 * wider + 130)], surround) << "the panel itself";
}
} // namespace
