// Audio rendered through the built bundle must be exactly what the engine
// computes for the same frames, in both main-bus layouts.

#include "HostedPlugin.h"

#include <engine/DSP.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;
constexpr int kNumBlocks = 24;

struct Settings
{
    float level = 0.25f, sense = 0.1f, amount = 0.8f, sideChain = 0.6f;
};

// Bursts at several levels with gaps, so the blend opens and closes.
float mainSample (int channel, int frame)
{
    const double t = frame / kSampleRate;
    const double burst = (frame / 1500) % 3 == 2 ? 0.0 : 0.05 + 0.3 * ((frame / 1500) % 4);
    return static_cast<float> (burst * std::sin (2.0 * M_PI * (500.0 + 37.0 * channel) * t));
}

float sideChainSample (int channel, int frame)
{
    const double t = frame / kSampleRate;
    return static_cast<float> (0.8 * std::sin (2.0 * M_PI * (90.0 + 11.0 * channel) * t) * ((frame / 4000) % 2));
}

double flushed (double v)
{
    return std::abs (v) < 1e-8 ? 0.0 : v;
}

// The engine run directly, frame by frame, as the processor is meant to feed it.
std::vector<std::vector<float>> reference (int mainChannels, int sideChainChannels, const Settings& s)
{
    CDSP dsp;
    dsp.SetSampleRate (kSampleRate);
    const int frames = kBlockSize * kNumBlocks;
    std::vector<std::vector<float>> out (static_cast<size_t> (mainChannels), std::vector<float> (static_cast<size_t> (frames)));
    const bool mono = mainChannels < 2;

    for (int i = 0; i < frames; ++i)
    {
        const double scL = sideChainChannels > 0 ? flushed (sideChainSample (0, i)) : 0.0;
        const double scR = sideChainChannels > 1 ? flushed (sideChainSample (1, i)) : scL;
        double left = flushed (mainSample (0, i));
        double right = mono ? left : flushed (mainSample (1, i));
        double outLeft = left, outRight = right;
        dsp.DoProcess (left, right, scL, scR, &outLeft, &outRight,
                       static_cast<double> (s.level), static_cast<double> (s.sense),
                       static_cast<double> (s.amount), static_cast<double> (s.sideChain), mono);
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

void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class Render : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (Render, HostedOutputIsTheEngineOutputBitForBit)
{
    const auto& layoutCase = GetParam();
    auto instance = quillmar::host::loadHostedInstance (kSampleRate, kBlockSize);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { layoutCase.main, layoutCase.sideChain };
    layout.outputBuses = { layoutCase.main };
    ASSERT_TRUE (instance->setBusesLayout (layout));

    const Settings settings;
    const auto& params = instance->getParameters();
    params[1]->setValueNotifyingHost (settings.level);
    params[2]->setValueNotifyingHost (settings.sense);
    params[3]->setValueNotifyingHost (settings.amount);
    params[4]->setValueNotifyingHost (settings.sideChain);

    instance->prepareToPlay (kSampleRate, kBlockSize);

    const int mainChannels = layoutCase.main.size();
    const int sideChainChannels = layoutCase.sideChain.size();
    const auto expected = reference (mainChannels, sideChainChannels, settings);

    int corrected = 0;
    for (size_t i = 0; i < expected[0].size(); ++i)
        corrected += std::abs (expected[0][i] - mainSample (0, static_cast<int> (i))) > 1e-3f;
    ASSERT_GT (corrected, static_cast<int> (expected[0].size()) / 4) << "the signal should exercise the correction";

    juce::AudioBuffer<float> buffer (std::max (mainChannels + sideChainChannels, mainChannels), kBlockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < kNumBlocks; ++block)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            const int frame = block * kBlockSize + i;
            for (int ch = 0; ch < mainChannels; ++ch)
                buffer.setSample (ch, i, mainSample (ch, frame));
            for (int ch = 0; ch < sideChainChannels; ++ch)
                buffer.setSample (mainChannels + ch, i, sideChainSample (ch, frame));
        }

        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < mainChannels; ++ch)
            for (int i = 0; i < kBlockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), expected[static_cast<size_t> (ch)][static_cast<size_t> (block * kBlockSize + i)])
                    << "channel " << ch << ", frame " << block * kBlockSize + i;
    }

    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Layouts, Render,
                          ::testing::Values (LayoutCase { "StereoWithStereoSideChain", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
                                             LayoutCase { "MonoWithMonoSideChain", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
                                             LayoutCase { "StereoWithoutSideChain", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled() }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
