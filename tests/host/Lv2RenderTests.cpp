// The LV2 plug-ins render exactly what the VST3 build renders for the same
// input and the same settings, here written to their control ports in the
// units the editor shows: the stereo one with and without its sidechain
// connected, the mono one (which has none), in blocks of any length, and for
// hosts that give less (no options, no block-length bound); and its run()
// allocates nothing.

#include "AllocationProbe.h"
#include "Lv2Ports.h"
#include "lv2runner/Lv2Runner.h"
#include "Vst3Render.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace quillmar;
using namespace quillmar::host;

namespace
{
std::vector<int> regularBlocks()
{
    return std::vector<int> (kRenderBlocks, kRenderBlockSize);
}

// Blocks of any length up to the maximum, as hosts split a cycle around
// automation and loop points.
std::vector<int> irregularBlocks()
{
    std::vector<int> sizes;
    const int pattern[] = { 1, 255, 100, 256, 7, 64, 193 };
    for (int frames = 0, i = 0; frames < kRenderFrames; ++i)
    {
        sizes.push_back (std::min (pattern[i % 7], kRenderFrames - frames));
        frames += sizes.back();
    }
    return sizes;
}

// All of it in one run, longer than any block the plug-in works in.
std::vector<int> oneRun()
{
    return { kRenderFrames };
}

struct Lv2Case
{
    const char* name;
    int channels;          // of the plug-in: the stereo or the mono one
    bool sideChainPlugged; // else the stereo one's sidechain ports stay unconnected
    ParameterChanges changes;
    std::vector<int> blockSizes;
    lv2::HostFeatures features;
};

void PrintTo (const Lv2Case& c, std::ostream* os)
{
    *os << c.name;
}

// The host's own bypass switch is the port designated lv2:enabled, which is
// Enable: the VST3's bypass on is the port at 0.
void applyChange (lv2::Instance& instance, const ParameterChange& change)
{
    if (change.index == kHostBypass)
        instance.setControl ("enabled", change.value >= 0.5f ? 0.0f : 1.0f);
    else
        instance.setControl (kLv2Settings[change.index].symbol, kLv2Settings[change.index].portValue (change.value));
}

Channels renderThroughLv2 (const Lv2Case& c)
{
    lv2::World world { QUILLMAR_LV2_BUNDLE, c.channels == 1 ? lv2MonoUri() : lv2StereoUri() };
    lv2::Instance instance (world, kRenderSampleRate, kRenderFrames, c.features);
    const int sideChainChannels = c.channels == 2 ? 2 : 0;
    if (instance.numAudioInputs() != c.channels + sideChainChannels || instance.numAudioOutputs() != c.channels)
        throw std::runtime_error ("expected a main input, a sidechain in stereo, and an output");

    const auto frames = static_cast<size_t> (kRenderFrames);
    std::vector<std::vector<float>> in (static_cast<size_t> (c.channels + sideChainChannels), std::vector<float> (frames));
    Channels out (static_cast<size_t> (c.channels), std::vector<float> (frames));
    for (size_t port = 0; port < in.size(); ++port)
        for (size_t f = 0; f < frames; ++f)
            in[port][f] = port < (size_t) c.channels ? mainSample ((int) port, (int) f) : sideChainSample ((int) port - c.channels, (int) f);

    int frame = 0;
    for (const int size : c.blockSizes)
    {
        for (const auto& change : c.changes)
            if (change.block * kRenderBlockSize == frame)
                applyChange (instance, change);

        std::vector<const float*> inputs;
        for (size_t port = 0; port < in.size(); ++port)
            inputs.push_back (port < (size_t) c.channels || c.sideChainPlugged ? &in[port][(size_t) frame] : nullptr);
        std::vector<float*> outputs;
        for (auto& channel : out)
            outputs.push_back (&channel[(size_t) frame]);

        instance.run (inputs, outputs, size);
        frame += size;
    }
    return out;
}

// Distinct values up front, then changes while the audio runs: a value that
// snaps to a thousandth, Amount, and Enable off and on again.
ParameterChanges changingSettings()
{
    auto changes = distinctSettings();
    changes.insert (changes.end(), { { 6, 1, 0.1234f }, { 12, 3, 0.3f }, { 16, 0, 0.0f }, { 19, 0, 1.0f }, { 21, 4, 1.0f } });
    return changes;
}

// The host's bypass switch on for a while, with Enable on throughout.
ParameterChanges hostBypassing()
{
    auto changes = distinctSettings();
    changes.insert (changes.end(), { { 8, kHostBypass, 1.0f }, { 15, kHostBypass, 0.0f } });
    return changes;
}

// What ffmpeg and GStreamer give: the URID map and nothing else.
constexpr lv2::HostFeatures kMapOnly { false, false };

class Lv2Render : public ::testing::TestWithParam<Lv2Case> {};

TEST_P (Lv2Render, OutputIsTheVst3OutputBitForBit)
{
    const auto& c = GetParam();
    const auto main = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    const auto expected = renderThroughVst3 (main, c.sideChainPlugged ? main : juce::AudioChannelSet::disabled(), c.changes);
    const auto rendered = renderThroughLv2 (c);

    ASSERT_EQ (rendered.size(), expected.size());
    for (size_t ch = 0; ch < expected.size(); ++ch)
        for (size_t i = 0; i < expected[ch].size(); ++i)
            ASSERT_EQ (rendered[ch][i], expected[ch][i]) << "channel " << ch << ", frame " << i;
}

INSTANTIATE_TEST_SUITE_P (
    Settings, Lv2Render,
    ::testing::Values (Lv2Case { "StereoDefaults", 2, true, {}, regularBlocks(), {} },
                       Lv2Case { "StereoChangingSettings", 2, true, changingSettings(), regularBlocks(), {} },
                       Lv2Case { "StereoWithoutSideChain", 2, false, distinctSettings(), regularBlocks(), {} },
                       Lv2Case { "StereoHostBypassed", 2, true, hostBypassing(), regularBlocks(), {} },
                       Lv2Case { "StereoInIrregularBlocks", 2, true, distinctSettings(), irregularBlocks(), {} },
                       Lv2Case { "StereoInOneRunWithOnlyTheUridMap", 2, false, distinctSettings(), oneRun(), kMapOnly },
                       Lv2Case { "MonoDefaults", 1, false, {}, regularBlocks(), {} },
                       Lv2Case { "MonoChangingSettings", 1, false, changingSettings(), regularBlocks(), {} },
                       Lv2Case { "MonoInIrregularBlocksWithOnlyTheUridMap", 1, false, distinctSettings(), irregularBlocks(), kMapOnly }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace

namespace
{
// The audio thread's part: run() allocates nothing, whatever the block
// length and whatever the ports bring.
TEST (Lv2Run, AllocatesNothing)
{
    lv2::World world { QUILLMAR_LV2_BUNDLE, lv2StereoUri() };
    lv2::Instance instance (world, kRenderSampleRate, kRenderFrames, kMapOnly);
    std::vector<float> in (kRenderFrames), left (kRenderFrames), right (kRenderFrames);
    for (int f = 0; f < kRenderFrames; ++f)
        in[(size_t) f] = mainSample (0, f);
    const std::vector<const float*> inputs { in.data(), in.data(), nullptr, in.data() };
    const std::vector<float*> outputs { left.data(), right.data() };
    const std::string level = "level";
    const auto runs = [&] (std::initializer_list<int> lengths)
    {
        for (const int frames : lengths)
        {
            instance.setControl (level, -12.0f + (float) (frames % 12));
            instance.run (inputs, outputs, frames);
        }
    };
    runs ({ 512, 64 }); // the first run may set things up

    resetAllocationProbe();
    runs ({ 1, 700, 512, 0, 63, kRenderFrames, 100 });
    EXPECT_EQ (allocationsSinceReset(), 0u);
}
} // namespace
