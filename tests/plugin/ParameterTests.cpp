/*
 * Tests pin the processor's public surface. They cover its five parameters in host order with
 * their IDs, names, defaults and flags; the snapping and text of the float parameters; the on
 * threshold of the enable switch; its fixed identity and program answers; and its three buses and
 * the layouts it accepts. Each test builds a fresh QuillmarAudioProcessor, so no parameter change
 * carries over from one test to the next.
 */
#include <plugin/PluginProcessor.h>

#include <gtest/gtest.h>

namespace
{
// Expected ID, display name and default for one parameter.
struct ParameterCase
{
    const char* id;
    const char* name;
    float defaultValue;
};

// Entry i must match params[i], so reordering either this table or the processor's parameters
// fails the test.
const ParameterCase kParameters[] = {
    { "dbEnable", "Enable", 1.0f },
    { "dbMain", "Level", 0.5f },
    { "dbSense", "Sense", 0.0f },
    { "dbAmount", "Amount", 1.0f },
    { "dbSideChain", "SideChain", 0.0f },
};

TEST (Parameters, FiveInHostOrderWithTheirDefaults)
{
    QuillmarAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        // The dynamic_cast is checked, so a parameter that is not ranged fails here instead of
        // crashing below.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), kParameters[i].id);
        EXPECT_EQ (p->getVersionHint(), 0);
        // getName(100) allows up to 100 characters, so the full names are compared without being
        // cut.
        EXPECT_EQ (p->getName (100), kParameters[i].name);
        EXPECT_EQ (p->getValue(), kParameters[i].defaultValue) << kParameters[i].id;
        EXPECT_EQ (p->getDefaultValue(), kParameters[i].defaultValue) << kParameters[i].id;
        EXPECT_TRUE (p->getLabel().isEmpty());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }

    // The processor's member pointers must name the same objects the host list holds, in the same
    // slots.
    EXPECT_EQ (processor.enableParam, params[0]);
    EXPECT_EQ (processor.mainParam, params[1]);
    EXPECT_EQ (processor.senseParam, params[2]);
    EXPECT_EQ (processor.amountParam, params[3]);
    EXPECT_EQ (processor.sideChainParam, params[4]);
    EXPECT_NE (processor.dsp, nullptr);
    // Both output meters start at zero before any audio is processed.
    EXPECT_EQ (processor.outputMeterLeft.load(), 0);
    EXPECT_EQ (processor.outputMeterRight.load(), 0);
}

TEST (Parameters, FloatsSnapToAThousandthAndShowTwoDecimals)
{
    QuillmarAudioProcessor processor;
    for (auto* p : { processor.mainParam, processor.senseParam, processor.amountParam, processor.sideChainParam })
    {
        SCOPED_TRACE (p->getParameterID().toStdString());
        // Steps of 0.001 on a linear range: 0.1234 snaps to 0.123 but is shown with two decimals
        // as 0.12, and 0.5 shows as 0.50.
        EXPECT_EQ (p->range.interval, 0.001f);
        EXPECT_EQ (p->range.skew, 1.0f);
        EXPECT_FALSE (p->range.symmetricSkew);

        p->setValueNotifyingHost (0.1234f);
        EXPECT_FLOAT_EQ (p->get(), 0.123f);
        EXPECT_EQ (p->getCurrentValueAsText(), "0.12");

        p->setValueNotifyingHost (0.5f);
        EXPECT_EQ (p->getCurrentValueAsText(), "0.50");

        // Values outside 0 to 1 are clamped: 1.5 gives 1.0 and -3.0 gives 0.0.
        struct { float in, out; } clamps[] = { { 1.5f, 1.0f }, { -3.0f, 0.0f } };
        for (auto c : clamps)
        {
            p->setValueNotifyingHost (c.in);
            EXPECT_EQ (p->get(), c.out);
        }

        *p = 0.7777f;
        // Assigning through operator= snaps too, so 0.7777 becomes 0.778.
        EXPECT_FLOAT_EQ (p->get(), 0.778f);
    }
}

TEST (Parameters, EnableReadsOnFromOneHalf)
{
    QuillmarAudioProcessor processor;
    auto* enable = processor.enableParam;
    // The switch reads on from 0.5 upward: 0.5 and 0.7 are On, while 0.49 and 0.0 are Off.
    struct { float value; bool on; const char* text; } cases[] = {
        { 0.5f, true, "On" }, { 0.7f, true, "On" }, { 0.49f, false, "Off" }, { 0.0f, false, "Off" },
    };
    for (auto c : cases)
    {
        enable->setValueNotifyingHost (c.value);
        EXPECT_EQ (enable->get(), c.on) << c.value;
        EXPECT_EQ (enable->getCurrentValueAsText(), c.text) << c.value;
    }
}

TEST (Processor, IdentityAndProgramAnswers)
{
    QuillmarAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quillmar");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // Indexes that are negative or past the single program still leave program 0 current and give
    // an empty name.
    for (int index : { -5, 0, 1, 99 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getProgramName (index), juce::String());
    }
}

TEST (Processor, BusesAreDeclaredInOrder)
{
    QuillmarAudioProcessor processor;
    // Two inputs, main and sidechain, and one output; each defaults to stereo and is enabled.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    for (auto* bus : { processor.getBus (true, 0), processor.getBus (false, 0), processor.getBus (true, 1) })
    {
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabledByDefault());
    }
}

TEST (Processor, PrepareSetsTheEngineSampleRate)
{
    QuillmarAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    CDSP expected;
    expected.SetSampleRate (48000.0);
    // Compares against a fresh CDSP given the same rate, so the test follows whatever
    // SetSampleRate computes for the first elements of m_a0 and m_envCoef.
    EXPECT_EQ (processor.dsp->m_a0[0], expected.m_a0[0]);
    EXPECT_EQ (processor.dsp->m_envCoef[0], expected.m_envCoef[0]);
}

TEST (Processor, LayoutRule)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* what;
        juce::Array<Set> in, out;
        bool accepted;
    };
    // In these cases the main input and output must share a layout that is mono or stereo. The
    // sidechain may be any layout, disabled or absent. An empty output, or no buses at all, is
    // refused.
    const Case cases[] = {
        { "stereo, stereo sidechain", { Set::stereo(), Set::stereo() }, { Set::stereo() }, true },
        { "stereo, mono sidechain", { Set::stereo(), Set::mono() }, { Set::stereo() }, true },
        { "stereo, disabled sidechain", { Set::stereo(), Set::disabled() }, { Set::stereo() }, true },
        { "stereo, no sidechain bus", { Set::stereo() }, { Set::stereo() }, true },
        { "stereo, 5.1 sidechain", { Set::stereo(), Set::create5point1() }, { Set::stereo() }, true },
        { "mono, mono", { Set::mono(), Set::mono() }, { Set::mono() }, true },
        { "mono in, stereo out", { Set::mono() }, { Set::stereo() }, false },
        { "stereo in, mono out", { Set::stereo() }, { Set::mono() }, false },
        { "5.1", { Set::create5point1() }, { Set::create5point1() }, false },
        { "LCR", { Set::createLCR() }, { Set::createLCR() }, false },
        { "empty output", { Set::stereo() }, { Set::disabled() }, false },
        { "no buses", {}, {}, false },
        { "single left channel", { Set::canonicalChannelSet (1) }, { [] { Set s; s.addChannel (Set::left); return s; }() }, false },
        { "single LFE channel", { [] { Set s; s.addChannel (Set::LFE); return s; }() }, { [] { Set s; s.addChannel (Set::LFE); return s; }() }, false },
        { "stereo vs. left-surround pair", { [] { Set s; s.addChannel (Set::leftSurround); s.addChannel (Set::rightSurround); return s; }() }, { Set::stereo() }, false },
    };

    QuillmarAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.in;
        layout.outputBuses = c.out;
        // The what text names the failing case in the test output.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}
} // namespace
