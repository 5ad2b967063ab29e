// The plug-in as JUCE's VST3 hosting sees it: identity, parameters, programs,
// latency and the layouts it agrees to.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using quillmar::host::loadHostedInstance;

// The description comes from scanning the built bundle, so these fields are what a host's scanner
// records, not what a running processor reports.
TEST (HostContract, ScansAsOneDynamicsEffect)
{
    const auto description = quillmar::host::scannedDescription();
    EXPECT_EQ (description.name, "Quillmar");
    EXPECT_EQ (description.descriptiveName, "Quillmar");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.manufacturerName, "VELMORRA");
    EXPECT_EQ (description.version, "1.1.0");
    EXPECT_EQ (description.category, "Fx|Dynamics");
    EXPECT_FALSE (description.isInstrument);
}

// One row of the expected parameter list: the name a host shows, the normalised default, and the
// text for that default.
struct HostParameter
{
    const char* name;
    float defaultValue;
    const char* defaultText;
};

// Rows are in host order, because row i is compared with getParameters()[i]; reordering either
// side fails the test. The sixth row is the bypass the framework appends, not one of the plug-in's
// own five parameters.
const HostParameter kHostParameters[] = {
    { "Enable", 1.0f, "On" },
    { "Level", 0.5f, "0.50" },
    { "Sense", 0.0f, "0.00" },
    { "Amount", 1.0f, "1.00" },
    { "SideChain", 0.0f, "0.00" },
    { "Bypass", 0.0f, "Off" },
};

TEST (HostContract, FiveParametersThenTheFrameworkBypass)
{
    auto instance = loadHostedInstance();
    const auto& params = instance->getParameters();
    // This is an ASSERT, not an EXPECT, because the loop indexes kHostParameters by the
    // processor's count and would read past its six rows if there were more.
    ASSERT_EQ (params.size(), 6);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& expected = kHostParameters[i];
        SCOPED_TRACE (expected.name);
        auto* p = params[i];
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_FLOAT_EQ (p->getDefaultValue(), expected.defaultValue);
        // The current value must equal the default too, so a freshly loaded instance has moved no
        // parameter yet.
        EXPECT_FLOAT_EQ (p->getValue(), expected.defaultValue);
        EXPECT_EQ (p->getText (p->getValue(), 100), expected.defaultText);
        EXPECT_TRUE (p->isAutomatable());
    }
    // The host must find its bypass as the very same object as the last parameter.
    EXPECT_EQ (instance->getBypassParameter(), params[5]);
}

TEST (HostContract, HostTextsFollowTheValue)
{
    auto instance = loadHostedInstance();
    auto* level = instance->getParameters()[1];
    auto* enable = instance->getParameters()[0];
    EXPECT_EQ (level->getText (0.1234f, 100), "0.12");
    EXPECT_EQ (level->getText (1.0f, 100), "1.00");
    EXPECT_EQ (enable->getText (0.5f, 100), "On");
    EXPECT_EQ (enable->getText (0.4f, 100), "Off");
}

TEST (HostContract, BusesLatencyTailAndPrograms)
{
    auto instance = loadHostedInstance();
    // Four inputs count both input buses: two main channels plus two sidechain channels.
    EXPECT_EQ (instance->getTotalNumInputChannels(), 4) << "stereo main plus stereo sidechain";
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
    // At most one program exists, and it is program 0 with an empty name.
    EXPECT_LE (instance->getNumPrograms(), 1);
    EXPECT_EQ (instance->getCurrentProgram(), 0);
    EXPECT_EQ (instance->getProgramName (0), juce::String());
}

TEST (HostContract, AgreesOnlyToMatchingMonoOrStereoMainBuses)
{
    using Set = juce::AudioChannelSet;
    // Builds a one-channel set of the given type, distinct from mono, to check that a lone
    // discrete channel is refused.
    auto single = [] (Set::ChannelType type) { Set s; s.addChannel (type); return s; };

    struct Case
    {
        const char* what;
        Set mainIn, mainOut, sideChain;
        bool accepted;
    };
    // A layout is accepted only when main in and out match and are mono or stereo. The sidechain
    // may be mono, stereo or disabled.
    const Case cases[] = {
        { "stereo with stereo sidechain", Set::stereo(), Set::stereo(), Set::stereo(), true },
        { "stereo with mono sidechain", Set::stereo(), Set::stereo(), Set::mono(), true },
        { "stereo with disabled sidechain", Set::stereo(), Set::stereo(), Set::disabled(), true },
        { "mono with mono sidechain", Set::mono(), Set::mono(), Set::mono(), true },
        { "mono with disabled sidechain", Set::mono(), Set::mono(), Set::disabled(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), Set::stereo(), false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), Set::stereo(), false },
        { "5.1", Set::create5point1(), Set::create5point1(), Set::stereo(), false },
        { "octophonic", Set::create7point1(), Set::create7point1(), Set::stereo(), false },
        { "single left channel", single (Set::left), single (Set::left), Set::stereo(), false },
    };

    auto instance = loadHostedInstance();
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // The sidechain is the second input bus, matching the four input channels checked above.
        layout.inputBuses = { c.mainIn, c.sideChain };
        layout.outputBuses = { c.mainOut };
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

// A host may send any number as a parameter value, NaN included; none of
// them may reach the audio.
TEST (HostContract, NonFiniteParameterValuesFromTheHostAreIgnored)
{
    // Each of the five plug-in parameters gets its own fresh instance, so a NaN left in one cannot
    // mask another. The framework bypass at index 5 is not covered.
    constexpr int kBlockSize = 512;
    for (int index = 0; index < 5; ++index)
    {
        auto instance = loadHostedInstance (48000.0, kBlockSize);
        instance->prepareToPlay (48000.0, kBlockSize);
        auto* parameter = instance->getParameters()[index];
        SCOPED_TRACE (parameter->getName (100).toStdString());

        // Loud enough to be ridden, with a sidechain above the target so the
        // lift is worked out too.
        juce::AudioBuffer<float> buffer (instance->getTotalNumInputChannels(), kBlockSize);
        juce::MidiBuffer midi;
        // The NaN is set once before all blocks, so every block runs with it already delivered.
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        for (int block = 0; block < 8; ++block)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                // Time keeps running across blocks, so the tones stay continuous over eight
                // blocks: 4096 samples, about 85 ms at 48 kHz.
                const auto t = (float) (block * kBlockSize + i) / 48000.0f;
                // Main channels 0 and 1 carry a quiet 500 Hz tone; the sidechain channels 2 and 3
                // carry a loud 220 Hz tone.
                const auto main = 0.1f * std::sin (2.0f * juce::MathConstants<float>::pi * 500.0f * t);
                const auto side = 0.9f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * t);
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.setSample (ch, i, ch < 2 ? main : side);
            }
            // processBlock writes in place, which is why the buffer is refilled at the top of
            // every block.
            instance->processBlock (buffer, midi);

            // Only output channels are checked. ASSERT stops at the first non-finite sample, so
            // one fault does not flood the log.
            for (int ch = 0; ch < instance->getTotalNumOutputChannels(); ++ch)
                for (int i = 0; i < kBlockSize; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block << ", channel " << ch;
        }
    }
}
} // namespace
