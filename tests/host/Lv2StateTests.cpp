// The state through the host's LV2 state interface, saved as Turtle as a
// session file holds it: it restores into a fresh instance, it carries the
// same processor block as the VST3 stream, and damaged states are ignored as
// the VST3 path ignores them.

#include "AllocationProbe.h"
#include "ConnectedPlugin.h"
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

std::string parameterUri (const char* id)
{
    return std::string (QUILLMAR_LV2_URI) + ":" + id;
}

// A host that runs the plug-in one block at a time, on silence unless told otherwise.
struct RunningInstance
{
    explicit RunningInstance (lv2::World& world) : instance (world, 48000.0, kBlock) {}

    const std::vector<std::pair<std::string, float>>& runBlock()
    {
        instance.run ({ input.data(), input.data(), input.data(), input.data() }, { left.data(), right.data() }, kBlock);
        return instance.parametersSent();
    }

    std::vector<float> input = std::vector<float> (kBlock), left = input, right = input;
    lv2::Instance instance;
};

// Non-default values everywhere, sent as a host sends them.
void setDistinctValues (RunningInstance& plugin)
{
    const float values[] = { 0.0f, 0.123f, 0.456f, 0.789f, 0.321f };
    for (int i = 0; i < 5; ++i)
        plugin.instance.setParameter (parameterUri (kIds[i]), values[i]);
    plugin.runBlock();
}

juce::MemoryBlock processorBlockIn (const std::string& turtle)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (block.fromBase64Encoding (lv2::stateStringOf (turtle, QUILLMAR_LV2_URI)));
    return block;
}

std::string stateTextOf (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding().toStdString();
}

class Lv2State : public ::testing::Test
{
protected:
    lv2::World world { QUILLMAR_LV2_BUNDLE };
};

TEST_F (Lv2State, ASavedStateRestoresIntoAFreshInstance)
{
    RunningInstance original (world);
    setDistinctValues (original);
    const auto saved = original.instance.saveState();

    RunningInstance reopened (world);
    reopened.instance.restoreState (saved);

    // The restore reaches the host as one message per parameter.
    const auto& sent = reopened.runBlock();
    const float written[] = { 0.0f, 0.123f, 0.456f, 0.789f, 0.321f };
    ASSERT_EQ (sent.size(), 5u);
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ (sent[i].first, parameterUri (kIds[i]));
        EXPECT_NEAR (sent[i].second, written[i], 1.0e-6f) << kIds[i];
    }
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

// Restores each state text and expects nothing to change, nothing to be sent
// to the host and no allocation sized by a damaged field.
void expectIgnored (lv2::World& world, const std::string& stateText, const std::string& what)
{
    RunningInstance plugin (world);
    setDistinctValues (plugin);
    const auto before = plugin.instance.saveState();

    const auto damaged = lv2::withStateString (before, QUILLMAR_LV2_URI, stateText);
    resetAllocationProbe();
    plugin.instance.restoreState (damaged);
    EXPECT_LE (largestAllocationSinceReset(), 8 * damaged.size() + 256 * 1024) << what;

    EXPECT_TRUE (plugin.runBlock().empty()) << what;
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

TEST_F (Lv2State, NonFiniteParameterMessagesLeaveTheParametersFinite)
{
    RunningInstance plugin (world);
    std::fill (plugin.input.begin(), plugin.input.end(), 0.25f);
    for (const float value : { NAN, INFINITY, -INFINITY })
    {
        for (const auto* id : kIds)
            plugin.instance.setParameter (parameterUri (id), value);
        plugin.runBlock();

        for (const auto& [uri, sentValue] : plugin.runBlock())
            EXPECT_TRUE (std::isfinite (sentValue)) << uri << " after " << value;

        const auto block = processorBlockIn (plugin.instance.saveState());
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        for (const auto* id : kIds)
        {
            const auto v = std::strtod (xml->getStringAttribute (id).toRawUTF8(), nullptr);
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0 && v <= 1.0) << id << " after " << value << ": " << v;
        }
        for (const auto& out : { plugin.left, plugin.right })
            for (const float sample : out)
                ASSERT_TRUE (std::isfinite (sample)) << "after " << value;
    }
}
} // namespace
