// Where threads meet in a running plug-in: the host's audio thread runs the
// callback while another thread automates the parameters, and the message
// thread saves and restores the state, reads the meters and opens, paints and
// closes editors. The suites are named "...Threads", which puts them in the
// ThreadSanitizer run (scripts/test.sh --tsan) that reports any unsynchronised
// access; here they check what each thread sees.

#include "AudioPathHarness.h"
#include "LoopbackHttpServer.h"

#include <SiteOverride.h>
#include <ThreadNames.h>
#include <editor/UpdateCheck.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

const HostLayout kStereo { "stereo", Set::stereo(), Set::stereo() };
constexpr int kBlock = 256;

using Processors = std::vector<QuillmarAudioProcessor*>;

// The host's audio thread: the single-precision callback of each processor in
// turn on the varied signal, block after block, until stopped. It records
// whether every output sample was finite and every meter value within 0..11.
class AudioThread
{
public:
    explicit AudioThread (QuillmarAudioProcessor& p) : AudioThread (Processors { &p }) {}

    explicit AudioThread (Processors p) : processors (std::move (p))
    {
        const auto sig = makeVariedSignal (32 * kBlock, 31);
        for (int start = 0; start < sig.size(); start += kBlock)
            blocks.push_back (hostBlock<float> (kStereo, sig, start, kBlock));
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    // Waits until the audio has run this many blocks (so the other threads
    // really meet it), then stops it.
    void stopAfter (int minimumBlocks)
    {
        while (blocksRun.load() < minimumBlocks)
            std::this_thread::yield();
        stop();
    }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocksRun { 0 };
    std::atomic<bool> outputFinite { true }, metersInRange { true };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (4, kBlock);
        juce::MidiBuffer midi;
        for (size_t n = 0; ! stopping; ++n)
        {
            for (auto* processor : processors)
            {
                buffer.makeCopyOf (blocks[n % blocks.size()], true);
                processor->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < kBlock; ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                            outputFinite = false;
                const int32_t left = processor->outputMeterLeft.load(), right = processor->outputMeterRight.load();
                if (left < 0 || left > 11 || right < 0 || right > 11)
                    metersInRange = false;
            }
            ++blocksRun;
        }
    }

    const Processors processors;
    std::vector<juce::AudioBuffer<float>> blocks;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

// A host's automation thread: every parameter, Enable included, moved to
// values across its range, the way the host passes them on.
class AutomationThread
{
public:
    AutomationThread (QuillmarAudioProcessor& p, int rounds) : AutomationThread (Processors { &p }, rounds) {}

    AutomationThread (Processors processors, int rounds)
        : thread ([this, processors, rounds] {
              SignalRandom rnd (41);
              for (int round = 0; round < rounds && ! stopping; ++round)
                  for (auto* p : processors)
                      for (auto* param : p->getParameters())
                          param->setValueNotifyingHost (param == p->enableParam ? (rnd.below (8) != 0 ? 1.0f : 0.0f)
                                                                                : (float) rnd.unit());
          })
    {
    }

    ~AutomationThread()
    {
        if (thread.joinable())
            thread.join();
    }

    // Ends the automation before its last round.
    void stop()
    {
        stopping = true;
        thread.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

// After the threads have met, the engine carries on from whatever state they
// left: the plain steps continued from that state give the next block.
void expectNextBlockFollowsThePlainSteps (QuillmarAudioProcessor& processor, const Settings& wanted)
{
    const auto settings = apply (processor, wanted);
    *processor.enableParam = true;
    PlainGainComputer plain (*processor.dsp);
    const CDSP& engine = *processor.dsp;
    std::memcpy (plain.x1, engine.m_x1, sizeof (plain.x1));
    std::memcpy (plain.x2, engine.m_x2, sizeof (plain.x2));
    std::memcpy (plain.y1, engine.m_y1, sizeof (plain.y1));
    std::memcpy (plain.y2, engine.m_y2, sizeof (plain.y2));
    std::memcpy (plain.env, engine.m_env, sizeof (plain.env));
    plain.blend = engine.m_blend;
    plain.scEnv = engine.m_scEnv;

    const auto sig = makeVariedSignal (kBlock, 43);
    auto buffer = hostBlock<float> (kStereo, sig, 0, kBlock);
    auto expected = buffer;
    expectedOutput (plain, kStereo, expected, settings);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * kBlock), 0)
            << "channel " << ch;
}

TEST (AutomationThreads, ParametersAndStateMovedWhileAudioRunsApplyFromTheNextBlock)
{
    auto processor = makeProcessor (kStereo, kBlock);
    ASSERT_NE (processor, nullptr);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    AudioThread audio (*processor);
    {
        AutomationThread automation (*processor, 2000);

        // The message thread meanwhile saves and restores the state and reads
        // the meters, as a host and an open editor do.
        for (int i = 0; i < 200; ++i)
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            processor->setStateInformation (saved.getData(), (int) saved.getSize());
            const int32_t meter = processor->outputMeterLeft.load();
            EXPECT_TRUE (meter >= 0 && meter <= 11) << meter;
        }
    }
    audio.stopAfter (20);

    EXPECT_TRUE (audio.outputFinite);
    EXPECT_TRUE (audio.metersInRange);
    expectNextBlockFollowsThePlainSteps (*processor, { 0.8f, 0.4f, 0.6f, 0.3f });
}

class EditorThreads : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { gui.reset(); }

private:
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

TEST_F (EditorThreads, EditorsOpenPaintAndCloseWhileAudioAndAutomationRun)
{
    auto processor = makeProcessor (kStereo, kBlock);
    ASSERT_NE (processor, nullptr);

    AudioThread audio (*processor);
    {
        AutomationThread automation (*processor, 500);
        for (int i = 0; i < 20; ++i)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
    }
    audio.stopAfter (20);

    EXPECT_TRUE (audio.outputFinite);
    EXPECT_TRUE (audio.metersInRange);
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
    expectNextBlockFollowsThePlainSteps (*processor, { 0.3f, 0.0f, 1.0f, 1.0f });
}

// A large session: many instances, each opening and closing its editor again
// and again while audio, automation and state save and restore run, and while
// every editor's update check hangs on a server that never answers. Once the
// host has freed the instances, no thread of the plug-in's is left.
TEST_F (EditorThreads, ManyInstancesOpenAndCloseTheirEditorsWhileChecksHang)
{
    constexpr int instances = 32, openings = 20;

    quillmar::test::LoopbackHttpServer server ([] (const quillmar::test::HttpRequest&) { return quillmar::test::noAnswer(); });
    quillmar::test::SiteOverride site (server.address());

    std::vector<std::unique_ptr<QuillmarAudioProcessor>> owned;
    Processors processors;
    for (int i = 0; i < instances; ++i)
    {
        owned.push_back (makeProcessor (kStereo, kBlock));
        ASSERT_NE (owned.back(), nullptr);
        processors.push_back (owned.back().get());
    }
    juce::MemoryBlock saved;
    processors.front()->getStateInformation (saved);

    {
        AudioThread audio (processors);
        AutomationThread automation (processors, 1000000);
        for (int opening = 0; opening < openings; ++opening)
            for (auto* processor : processors)
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr);
                juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
                juce::Graphics g (image);
                editor->paintEntireComponent (g, true);
                juce::MemoryBlock state;
                processor->getStateInformation (state);
                processor->setStateInformation (saved.getData(), (int) saved.getSize());
            }
        automation.stop();
        audio.stopAfter (20);
        EXPECT_TRUE (audio.outputFinite);
        EXPECT_TRUE (audio.metersInRange);
    }
    EXPECT_GE (server.connections(), 1) << "the checks reached the server";

    owned.clear();
    EXPECT_EQ (quillmar::test::threadsNamed (quillmar::kUpdateCheckThreadName), 0) << "a check outlived every instance";
}
} // namespace
