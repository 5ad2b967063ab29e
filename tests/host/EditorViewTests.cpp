// The plug-in's window as a host sees it: its fixed size, and an editor that
// opens and closes again and again while audio and automation run.

#include "ConnectedPlugin.h"
#include "HostedPlugin.h"

#include <MessagePump.h>
#include <WindowManagerAtoms.h>
#include <XErrors.h>

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace quillmar::host;

class EditorView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        quillmar::test::provideWindowManagerAtoms();
        quillmar::test::failTestsOnXErrors();
    }
};

TEST_F (EditorView, ReportsItsFixedSizeAndRefusesResizing)
{
    Vst3Module module;
    ConnectedPlugin plugin (module);
    auto view = plugin.createEditorView();
    ASSERT_NE (view, nullptr);

    EXPECT_EQ (view->isPlatformTypeSupported (Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultTrue);

    Steinberg::ViewRect size;
    ASSERT_EQ (view->getSize (&size), Steinberg::kResultTrue);
    EXPECT_EQ (size.getWidth(), 260);
    EXPECT_EQ (size.getHeight(), 550);
    EXPECT_EQ (view->canResize(), Steinberg::kResultFalse);

    // A host that asks anyway is told the window's own size.
    Steinberg::ViewRect wanted (10, 20, 410, 720);
    view->checkSizeConstraint (&wanted);
    EXPECT_EQ (wanted.getWidth(), 260);
    EXPECT_EQ (wanted.getHeight(), 550);
}

// A HiDPI host tells the view its content scale, before or after it first
// asks for the size: the window grows to the physical pixels the panel then
// covers, and is still not freely resizable.
TEST_F (EditorView, ReportsTheSizeOfTheHostsContentScale)
{
    Vst3Module module;
    ConnectedPlugin plugin (module);

    struct Case
    {
        Steinberg::IPlugViewContentScaleSupport::ScaleFactor scale;
        int width, height;
    };
    const Case cases[] { { 2.0f, 520, 1100 }, { 1.5f, 390, 825 }, { 1.0f, 260, 550 } };

    for (const bool askedBefore : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("scale " + std::to_string (c.scale) + (askedBefore ? ", size asked before" : ""));
            auto view = plugin.createEditorView();
            ASSERT_NE (view, nullptr);
            auto contentScale = queryInterface<Steinberg::IPlugViewContentScaleSupport> (view.get());
            ASSERT_NE (contentScale, nullptr);

            Steinberg::ViewRect size;
            if (askedBefore)
            {
                ASSERT_EQ (view->getSize (&size), Steinberg::kResultTrue);
            }
            EXPECT_EQ (contentScale->setContentScaleFactor (c.scale), Steinberg::kResultTrue);

            ASSERT_EQ (view->getSize (&size), Steinberg::kResultTrue);
            EXPECT_EQ (size.getWidth(), c.width);
            EXPECT_EQ (size.getHeight(), c.height);

            EXPECT_EQ (view->canResize(), Steinberg::kResultFalse);
            Steinberg::ViewRect wanted (10, 20, 410, 720);
            view->checkSizeConstraint (&wanted);
            EXPECT_EQ (wanted.getWidth(), c.width);
            EXPECT_EQ (wanted.getHeight(), c.height);
        }
}

// Audio blocks with a moving signal and every parameter automated, on a
// thread of their own, as long as the flag says so.
class AudioAndAutomation
{
public:
    explicit AudioAndAutomation (juce::AudioPluginInstance& p) : plugin (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioAndAutomation()
    {
        running = false;
        thread.join();
    }

    int blocksRendered() const { return blocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (plugin.getTotalNumInputChannels(), kBlockSize);
        juce::MidiBuffer midi;
        const auto& params = plugin.getParameters();
        int frame = 0;
        for (int block = 0; running; ++block)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < kBlockSize; ++i)
                    buffer.setSample (ch, i, (float) (((block / 8) % 4) * 0.3 * std::sin ((frame + i) * 0.05 * (ch + 1))));
            frame += kBlockSize;

            // Enable off now and then; the others sweep at their own rates.
            params[0]->setValue ((block / 16) % 5 == 4 ? 0.0f : 1.0f);
            for (int p = 1; p < 5; ++p)
                params[p]->setValue ((float) ((block * p) % 97) / 96.0f);

            plugin.processBlock (buffer, midi);
            ++blocks;
        }
    }

    static constexpr int kBlockSize = 256;
    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

TEST_F (EditorView, OpensAndClosesFiftyTimesWhileAudioAndAutomationRun)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto instance = loadHostedInstance (48000.0, 256);
    instance->prepareToPlay (48000.0, 256);

    {
        AudioAndAutomation audio (*instance);

        for (int opening = 0; opening < 50; ++opening)
        {
            SCOPED_TRACE (opening);
            std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
            ASSERT_NE (window, nullptr);
            EXPECT_EQ (window->getWidth(), 260);
            EXPECT_EQ (window->getHeight(), 550);

            window->addToDesktop (0);
            window->setVisible (true);
            // A few of the editor's ticks, with its repaints; the last few
            // openings close again at once.
            quillmar::test::pumpMessagesFor (opening < 45 ? 120 : 0);
            window.reset();
        }
        quillmar::test::pumpMessagesFor (100);
        EXPECT_GT (audio.blocksRendered(), 50);
    }

    instance->releaseResources();
}
} // namespace
