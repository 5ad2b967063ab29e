// The state through the host's LV2 state interface, saved as Turtle as a
// session file holds it: it restores into a fresh instance, it carries the
// same processor block as the VST3 stream, sessions saved before the
// settings were control ports keep their settings, damaged states are
// ignored as the VST3 path ignores them, and no port value a host may write
// brings a parameter out of its range.

#include "AllocationProbe.h"
#include "ConnectedPlugin.h"
#include "Lv2Ports.h"
#include "Lv2Sessions.h"
#include "lv2runner/Lv2Runner.h"
#include "StateBlocks.h"
#include "StateStream.h"

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quillmar;
using namespace quillmar::host;

namespace
{
constexpr int kBlock = 64;

const char* const kIds[] = { "dbEnable", "dbMain", "dbSense", "dbAmount", "dbSideChain" };

// A host that runs the plug-in one block at a time, on a steady signal.
struct RunningInstance
{
    explicit RunningInstance (lv2::World& world) : instance (world, 48000.0, kBlock) {}

    void runBlock()
    {
        instance.run ({ input.data(), input.data(), input.data(), input.data() }, { left.data(), right.data() }, kBlock);
    }

    std::vector<float> input = std::vector<float> (kBlock, 0.25f), left = input, right = input;
    lv2::Instance instance;
};

// Non-default values everywhere, written to the ports as a host writes them.
const double kDistinct[] = { 0.0, 0.123, 0.456, 0.789, 0.321 };

void setDistinctValues (RunningInstance& plugin)
{
    for (int i = 0; i < 5; ++i)
        plugin.instance.setControl (kLv2Settings[i].symbol, kLv2Settings[i].portValue (kDistinct[i]));
    plugin.runBlock();
}

juce::MemoryBlock processorBlockIn (const std::string& turtle)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (block.fromBase64Encoding (lv2::stateStringOf (turtle, QUILLMAR_LV2_URI)));
    return block;
}

// The five parameter values the processor's block in a saved state holds.
std::vector<double> settingsIn (const std::string& turtle)
{
    const auto block = processorBlockIn (turtle);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    std::vector<double> values;
    for (const auto* id : kIds)
        values.push_back (xml != nullptr ? std::strtod (xml->getStringAttribute (id).toRawUTF8(), nullptr) : NAN);
    return values;
}

void expectSettings (const std::string& turtle, const std::vector<double>& expected, const std::string& what)
{
    const auto values = settingsIn (turtle);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (values[i], expected[i], 1.0e-6) << kIds[i] << ", " << what;
}

std::string stateTextOf (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding().toStdString();
}

class Lv2State : public ::testing::Test
{
protected:
    lv2::World world { QUILLMAR_LV2_BUNDLE, lv2StereoUri() };
};

TEST_F (Lv2State, ASavedStateRestoresIntoAFreshInstance)
{
    RunningInstance original (world);
    setDistinctValues (original);
    const auto saved = original.instance.saveState();
    expectSettings (saved, { kDistinct, kDistinct + 5 }, "saved");

    RunningInstance reopened (world);
    reopened.instance.restoreState (saved);
    reopened.runBlock();
    EXPECT_EQ (reopened.instance.saveState(), saved);
}

TEST_F (Lv2State, AFreshInstanceSavesItsDefaults)
{
    RunningInstance fresh (world);
    const auto block = processorBlockIn (fresh.instance.saveState());
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<MYPLUGINSETTINGS dbEnable=\"1\" dbMain=\"0.5\" dbSense=\"0.0\" dbAmount=\"1.0\" dbSideChain=\"0.0\"/>");
}

TEST_F (Lv2State, TheStateCarriesTheProcessorBlockOfTheVst3Stream)
{
    RunningInstance plugin (world);
    setDistinctValues (plugin);
    const auto block = processorBlockIn (plugin.instance.saveState());
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const Bytes lv2Block (bytes, bytes + block.getSize());

    // The same block inside the VST3 layers restores the same values there,
    // and the VST3 build saves it back byte for byte.
    Vst3Module module;
    ConnectedPlugin vst3 (module);
    const auto stream = hostStream (lv2Block, privateTree (false));
    ASSERT_EQ (vst3.restoreState (stream), Steinberg::kResultOk);
    const std::vector<double> written { 0.0, 0.123, 0.456, 0.789, 0.321, 0.0 };
    const auto values = vst3.parameterValues();
    ASSERT_EQ (values.size(), written.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], written[i], 1.0e-6) << i;
    EXPECT_EQ (vst3.saveState(), stream);
}

// A session of the LV2 build that gave the settings as patch parameters: its
// host's ports for them are new and hold their defaults, which must not undo
// the settings the session restores. The host's own bypass port then was the
// one designated lv2:enabled, as Enable's port is now.
TEST_F (Lv2State, ASessionSavedBeforeThePortsKeepsItsSettings)
{
    const std::pair<const char*, double> sessions[] = { { "saved-by-1.1.0.ttl", 1.0 }, { "saved-by-1.1.0-bypassed.ttl", 0.0 } };
    for (const auto& [file, enable] : sessions)
    {
        RunningInstance reopened (world);
        reopened.instance.restoreState (lv2SessionSavedBeforeThePorts (file));
        for (int i = 0; i < 3; ++i)
            reopened.runBlock();
        expectSettings (reopened.instance.saveState(), { enable, 0.25, 0.4, 0.7, 0.35 }, file);

        // From then on the ports rule again.
        reopened.instance.setControl ("level", -3.0f);
        reopened.runBlock();
        expectSettings (reopened.instance.saveState(), { enable, 0.75, 0.4, 0.7, 0.35 }, file);
    }
}

// Restores each state text and expects nothing to change and no allocation
// sized by a damaged field.
void expectIgnored (lv2::World& world, const std::string& stateText, const std::string& what)
{
    RunningInstance plugin (world);
    setDistinctValues (plugin);
    const auto before = plugin.instance.saveState();

    const auto damaged = lv2::withStateString (before, QUILLMAR_LV2_URI, stateText);
    resetAllocationProbe();
    plugin.instance.restoreState (damaged);
    EXPECT_LE (largestAllocationSinceReset(), 8 * damaged.size() + 256 * 1024) << what;

    plugin.runBlock();
    EXPECT_EQ (plugin.instance.saveState(), before) << what;
}

TEST_F (Lv2State, MalformedProcessorBlocksAreIgnored)
{
    for (const auto& [name, block] : quillmar::test::malformedBlocks())
        expectIgnored (world, stateTextOf (block), name);
}

TEST_F (Lv2State, DamagedStateTextIsIgnored)
{
    const auto valid = stateTextOf (quillmar::test::settingsBlock ("dbMain=\"0.9\""));
    const auto payload = valid.substr (valid.find ('.'));
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "no size", payload.substr (1) },
        { "size without data", "2000000000." },
        { "size far beyond the data", "2000000000" + payload },
        { "negative size", "-1" + payload },
        { "size beyond 32 bits", "99999999999999999999" + payload },
        { "text that is not base64", "141.\"!#$%&'()*,-/:;<=>?@[]^_`{|}~" },
    };
    for (const auto& [name, text] : cases)
        expectIgnored (world, text, name);
}

// A port may hold any float. A parameter takes the nearest end of its range
// for a value beyond it, and keeps its value for one that is not finite.
TEST_F (Lv2State, PortValuesOutOfRangeOrNotFiniteStayInTheParametersRange)
{
    struct Case
    {
        const char* symbol;
        float value;
        double expected; // the parameter's value afterwards
    };
    const Case cases[] = {
        { "level", 40.0f, 1.0 },     { "level", -1.0e30f, 0.0 },    { "sense", 0.0f, 1.0 },     { "amount", 1000.0f, 1.0 },
        { "sidechain", -5.0f, 0.0 }, { "enabled", 0.3f, 0.0 },      { "enabled", 7.0f, 1.0 },   { "level", -6.0f, 0.5 },
        { "level", NAN, 0.5 },       { "level", INFINITY, 0.5 },    { "level", -INFINITY, 0.5 }, { "amount", NAN, 1.0 },
        { "enabled", NAN, 1.0 },
    };

    RunningInstance plugin (world);
    for (const auto& c : cases)
    {
        plugin.instance.setControl (c.symbol, c.value);
        plugin.runBlock();
        const auto values = settingsIn (plugin.instance.saveState());
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_TRUE (std::isfinite (values[i]) && values[i] >= 0.0 && values[i] <= 1.0) << kIds[i] << " after " << c.symbol << " " << c.value;
        const auto index = std::find_if (std::begin (kLv2Settings), std::end (kLv2Settings),
                                         [&] (const auto& s) { return std::string (s.symbol) == c.symbol; }) - std::begin (kLv2Settings);
        EXPECT_EQ (values[(size_t) index], c.expected) << c.symbol << " " << c.value;
        for (const auto& out : { plugin.left, plugin.right })
            for (const float sample : out)
                ASSERT_TRUE (std::isfinite (sample)) << c.symbol << " " << c.value;
    }
}
} // namespace
