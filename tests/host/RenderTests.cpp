// Audio rendered through the built bundle must be exactly what the engine
// computes for the same frames, in both main-bus layouts.

#include "Vst3Render.h"

#include <engine/DSP.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace quillmar::host;

namespace
{
// The four values handed to DoProcess, in the order it takes them.
struct Settings
{
    float level, sense, amount, sideChain;
};

// The values the changes leave in place; all are sent before the first block.
Settings settingsAfter (const ParameterChanges& changes)
{
    // Starting values for any field that no change sets.
    Settings s { 0.5f, 0.0f, 1.0f, 0.0f };
    // Slot i points at the field that parameter index i sets; a later change to the same index
    // overwrites an earlier one.
    float* fields[] = { nullptr, &s.level, &s.sense, &s.amount, &s.sideChain };
    for (const auto& change : changes)
        *fields[change.index] = change.value;
    return s;
}

double flushed (double v)
{
    // A magnitude below 1e-8 becomes exactly zero: 5e-9 gives 0.0, while 2e-8 is kept.
    return std::abs (v) < 1e-8 ? 0.0 : v;
}

// The engine run directly, frame by frame, as the processor is meant to feed it.
std::vector<std::vector<float>> reference (int mainChannels, int sideChainChannels, const Settings& s)
{
    CDSP dsp;
    dsp.SetSampleRate (kRenderSampleRate);
    const int frames = kRenderFrames;
    std::vector<std::vector<float>> out (static_cast<size_t> (mainChannels), std::vector<float> (static_cast<size_t> (frames)));
    // With fewer than two main channels, the right input copies the left and only out[0] is
    // written.
    const bool mono = mainChannels < 2;

    for (int i = 0; i < frames; ++i)
    {
        // Without a side-chain both side-chain inputs are zero; a mono side-chain feeds its one
        // channel to both.
        const double scL = sideChainChannels > 0 ? flushed (sideChainSample (0, i)) : 0.0;
        const double scR = sideChainChannels > 1 ? flushed (sideChainSample (1, i)) : scL;
        double left = flushed (mainSample (0, i));
        double right = mono ? left : flushed (mainSample (1, i));
        // The outputs start as the inputs before DoProcess writes them.
        double outLeft = left, outRight = right;
        dsp.DoProcess (left, right, scL, scR, &outLeft, &outRight,
                       static_cast<double> (s.level), static_cast<double> (s.sense),
                       static_cast<double> (s.amount), static_cast<double> (s.sideChain), mono);
        // The engine works in double; narrowing to float here gives the exact values the hosted
        // float output is compared against.
        out[0][static_cast<size_t> (i)] = static_cast<float> (outLeft);
        if (! mono)
            out[1][static_cast<size_t> (i)] = static_cast<float> (outRight);
    }
    return out;
}

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet main, sideChain;
};

// Lets gtest name a failing case by its layout instead of dumping its bytes.
void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class Render : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (Render, HostedOutputIsTheEngineOutputBitForBit)
{
    const auto& layoutCase = GetParam();
    const auto changes = distinctSettings();
    const auto settings = settingsAfter (changes);

    const int mainChannels = layoutCase.main.size();
    const auto expected = reference (mainChannels, layoutCase.sideChain.size(), settings);

    // Counts the frames where the engine moves the left main channel by more than 1e-3; more than
    // a quarter must move, so a plug-in that passed audio through untouched could not pass. With
    // 4800 frames that means over 1200.
    int corrected = 0;
    for (size_t i = 0; i < expected[0].size(); ++i)
        corrected += std::abs (expected[0][i] - mainSample (0, static_cast<int> (i))) > 1e-3f;
    ASSERT_GT (corrected, static_cast<int> (expected[0].size()) / 4) << "the signal should exercise the correction";

    // ASSERT_EQ on floats demands identical values, and it stops at the first differing frame,
    // naming its channel.
    const auto rendered = renderThroughVst3 (layoutCase.main, layoutCase.sideChain, changes);
    ASSERT_EQ (rendered.size(), expected.size());
    for (size_t ch = 0; ch < expected.size(); ++ch)
        for (size_t i = 0; i < expected[ch].size(); ++i)
            ASSERT_EQ (rendered[ch][i], expected[ch][i]) << "channel " << ch << ", frame " << i;
}

// The lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P (Layouts, Render,
                          ::testing::Values (LayoutCase { "StereoWithStereoSideChain", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
                                             LayoutCase { "MonoWithMonoSideChain", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
                                             LayoutCase { "StereoWithoutSideChain", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled() }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
