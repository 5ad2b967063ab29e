// The LV2 build renders exactly what the VST3 build renders for the same
// input and the same parameter changes, here sent as patch:Set messages on
// the control port, in both main-bus layouts.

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
std::string parameterUri (int index)
{
    static const char* const ids[] = { "dbEnable", "dbMain", "dbSense", "dbAmount", "dbSideChain" };
    return std::string (QUILLMAR_LV2_URI) + ":" + ids[index];
}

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

// The LV2 plug-in's ports are fixed at its stereo buses: a mono track reaches
// both inputs of a bus, as hosts connect it, and no sidechain is silence.
Channels renderThroughLv2 (int mainChannels, int sideChainChannels, const ParameterChanges& changes,
                           const std::vector<int>& blockSizes)
{
    lv2::World world { QUILLMAR_LV2_BUNDLE };
    lv2::Instance instance (world, kRenderSampleRate, kRenderBlockSize);
    if (instance.numAudioInputs() != 4 || instance.numAudioOutputs() != 2)
        throw std::runtime_error ("expected two stereo inputs and a stereo output");

    const auto frames = static_cast<size_t> (kRenderFrames);
    std::vector<std::vector<float>> in (4, std::vector<float> (frames)), out (2, std::vector<float> (frames));
    for (int f = 0; f < kRenderFrames; ++f)
    {
        const auto i = static_cast<size_t> (f);
        in[0][i] = mainSample (0, f);
        in[1][i] = mainSample (mainChannels > 1 ? 1 : 0, f);
        in[2][i] = sideChainChannels > 0 ? sideChainSample (0, f) : 0.0f;
        in[3][i] = sideChainChannels > 0 ? sideChainSample (sideChainChannels > 1 ? 1 : 0, f) : 0.0f;
    }

    int frame = 0;
    for (const int size : blockSizes)
    {
        for (const auto& change : changes)
        {
            if (change.block * kRenderBlockSize != frame)
                continue;
            if (change.index == kHostBypass)
                instance.setBypassed (change.value >= 0.5f);
            else
                instance.setParameter (parameterUri (change.index), change.value);
        }

        instance.run ({ &in[0][frame], &in[1][frame], &in[2][frame], &in[3][frame] }, { &out[0][frame], &out[1][frame] }, size);
        frame += size;
    }

    out.resize (static_cast<size_t> (mainChannels));
    return out;
}

struct Lv2Case
{
    const char* name;
    juce::AudioChannelSet main, sideChain;
    ParameterChanges changes;
    std::vector<int> blockSizes;
};

void PrintTo (const Lv2Case& c, std::ostream* os)
{
    *os << c.name;
}

// Distinct values up front, then changes while the audio runs: a value that
// snaps to a thousandth, Amount, and Enable off and on again.
ParameterChanges changingSettings()
{
    auto changes = distinctSettings();
    changes.insert (changes.end(), { { 6, 1, 0.1234f }, { 12, 3, 0.3f }, { 16, 0, 0.0f }, { 19, 0, 1.0f }, { 21, 4, 1.0f } });
    return changes;
}

// The host's bypass switch (VST3: the framework's bypass parameter; LV2: the
// port designated lv2:enabled) on for a while, with Enable on throughout.
ParameterChanges hostBypassing()
{
    auto changes = distinctSettings();
    changes.insert (changes.end(), { { 8, kHostBypass, 1.0f }, { 15, kHostBypass, 0.0f } });
    return changes;
}

class Lv2Render : public ::testing::TestWithParam<Lv2Case> {};

TEST_P (Lv2Render, OutputIsTheVst3OutputBitForBit)
{
    const auto& c = GetParam();
    const auto expected = renderThroughVst3 (c.main, c.sideChain, c.changes);
    const auto rendered = renderThroughLv2 (c.main.size(), c.sideChain.size(), c.changes, c.blockSizes);

    ASSERT_EQ (rendered.size(), expected.size());
    for (size_t ch = 0; ch < expected.size(); ++ch)
        for (size_t i = 0; i < expected[ch].size(); ++i)
            ASSERT_EQ (rendered[ch][i], expected[ch][i]) << "channel " << ch << ", frame " << i;
}

INSTANTIATE_TEST_SUITE_P (
    Settings, Lv2Render,
    ::testing::Values (Lv2Case { "StereoDefaults", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), {}, regularBlocks() },
                       Lv2Case { "StereoChangingSettings", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), changingSettings(), regularBlocks() },
                       Lv2Case { "MonoDefaults", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), {}, regularBlocks() },
                       Lv2Case { "MonoChangingSettings", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), changingSettings(), regularBlocks() },
                       Lv2Case { "StereoWithoutSideChain", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), distinctSettings(), regularBlocks() },
                       Lv2Case { "StereoHostBypassed", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), hostBypassing(), regularBlocks() },
                       Lv2Case { "StereoInIrregularBlocks", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), distinctSettings(), irregularBlocks() }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
