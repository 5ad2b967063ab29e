// quillmar-render must give, to the bit, what the built VST3 gives a host
// fed the same file in the same blocks with the same settings.

#include "HostedPlugin.h"

#include <render/SoundFiles.h>
#include <render/ToolRun.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace quillmar::testing;

// One rate serves the sound files, the tool and the hosted instance alike.
constexpr int kRate = 48000;

struct ToolCase
{
    const char* name;
    // A side-chain count of 0 means no side-chain bus; block is the block size both the tool and
    // the host use.
    int mainChannels, sideChainChannels, block;
    // Settings in user units; renderHosted normalises them and number turns them into the tool's
    // arguments.
    double levelDb, senseDb, amountPercent, sideChainPercent;
};

void PrintTo (const ToolCase& c, std::ostream* os) { *os << c.name; }

class RenderTool : public ::testing::TestWithParam<ToolCase> {};

juce::AudioChannelSet channelSet (int channels)
{
    // 0 gives a disabled bus, 1 mono, and any other count stereo.
    return channels == 0 ? juce::AudioChannelSet::disabled()
                         : channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// The host's side: the bundle loaded through VST3 hosting, the settings sent
// as normalised values, the file fed in blocks with a short last block.
Channels renderHosted (const ToolCase& c, const Channels& main, const Channels& sideChain)
{
    auto instance = quillmar::host::loadHostedInstance (kRate, c.block);
    juce::AudioProcessor::BusesLayout layout;
    // Main input first and side-chain second, the same order the buffer channels use below.
    layout.inputBuses = { channelSet (c.mainChannels), channelSet (c.sideChainChannels) };
    layout.outputBuses = { channelSet (c.mainChannels) };
    // EXPECT rather than ASSERT, so a refused layout is reported and rendering still goes on.
    EXPECT_TRUE (instance->setBusesLayout (layout));

    const auto& params = instance->getParameters();
    // Level maps -12..0 dB to 0..1, so -7.3 dB gives 4.7 / 12, about 0.392.
    params[1]->setValueNotifyingHost (static_cast<float> ((c.levelDb + 12.0) / 12.0));
    // Sense maps -60..-30 dB to 0..1, so -52.1 gives 7.9 / 30, about 0.263, and -60 gives 0.
    params[2]->setValueNotifyingHost (static_cast<float> ((c.senseDb + 60.0) / 30.0));
    // Percentages become fractions, so 83.33 gives 0.8333.
    params[3]->setValueNotifyingHost (static_cast<float> (c.amountPercent / 100.0));
    params[4]->setValueNotifyingHost (static_cast<float> (c.sideChainPercent / 100.0));
    // The parameters are set before prepareToPlay, so the first block already runs with them.
    instance->prepareToPlay (kRate, c.block);

    const int frames = static_cast<int> (main[0].size());
    Channels out (main.size(), std::vector<float> (static_cast<size_t> (frames)));
    // Allocated once at full block size, with main channels first and side-chain channels after
    // them.
    juce::AudioBuffer<float> buffer (c.mainChannels + c.sideChainChannels, c.block);
    juce::MidiBuffer midi;
    for (int start = 0; start < frames; start += c.block)
    {
        // The last block is the short remainder: 192123 frames in blocks of 300 leave 123, blocks
        // of 1024 leave 635, and blocks of 64 leave 59.
        const int count = std::min (c.block, frames - start);
        // Wraps the same channel pointers with only count frames, so each block reuses the storage
        // and processBlock sees the short length.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), count);
        for (int ch = 0; ch < c.mainChannels; ++ch)
            block.copyFrom (ch, 0, main[static_cast<size_t> (ch)].data() + start, count);
        for (int ch = 0; ch < c.sideChainChannels; ++ch)
            block.copyFrom (c.mainChannels + ch, 0, sideChain[static_cast<size_t> (ch)].data() + start, count);
        instance->processBlock (block, midi);
        // Only the main channels are copied out, at the block's offset in the whole file.
        for (int ch = 0; ch < c.mainChannels; ++ch)
            std::copy (block.getReadPointer (ch), block.getReadPointer (ch) + count, out[static_cast<size_t> (ch)].begin() + start);
    }
    instance->releaseResources();
    return out;
}

std::string number (double v)
{
    // Four decimal places carry every setting in the cases unrounded, so the tool parses the same
    // doubles renderHosted normalises.
    return juce::String (v, 4).toStdString();
}

TEST_P (RenderTool, FileOutputIsTheHostedPluginOutputBitForBit)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    // Four seconds plus 123 frames, so none of the cases' block sizes divides the file evenly and
    // each run ends on a short block.
    const int frames = 4 * kRate + 123;
    const auto main = programme (c.mainChannels, frames, kRate, 3);
    // With no side-chain channels the side-chain stays empty, and no file or option is passed for
    // it.
    const auto sideChain = c.sideChainChannels > 0 ? programme (c.sideChainChannels, frames, kRate, 8) : Channels {};
    writeSoundFile (folder / "in.wav", main, kRate);

    // The paths are relative because runTool runs the tool in the temporary folder.
    std::vector<std::string> args { "in.wav", "-o", "out.wav", "--block", std::to_string (c.block), "--level", number (c.levelDb),
                                    "--sense", number (c.senseDb), "--amount", number (c.amountPercent), "--sidechain-amount",
                                    number (c.sideChainPercent) };
    if (c.sideChainChannels > 0)
    {
        writeSoundFile (folder / "sc.wav", sideChain, kRate);
        args.insert (args.end(), { "--sidechain", "sc.wav" });
    }
    const auto result = runTool (args, folder.path);
    // A failed run stops the test and shows what the tool wrote to its error output.
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto rendered = readSoundFile (folder / "out.wav");
    const auto hosted = renderHosted (c, main, sideChain);
    ASSERT_EQ (rendered.channels.size(), hosted.size());

    size_t changed = 0;
    for (size_t ch = 0; ch < hosted.size(); ++ch)
        for (size_t i = 0; i < hosted[ch].size(); ++i)
        {
            ASSERT_EQ (rendered.channels[ch][i], hosted[ch][i]) << "channel " << ch << ", frame " << i;
            // Counts changed samples over all channels; the total must exceed half of one
            // channel's frames, 192123 / 2 = 96061, or the settings did not really make the
            // processor work.
            changed += hosted[ch][i] != main[ch][i];
        }
    EXPECT_GT (changed, hosted[0].size() / 2) << "the settings should make the processor work";
}

// The cases pair each layout with a different block size; the mono case sets sense to -60 dB
// (normalised to 0) and side-chain to 0%, and the last sets side-chain to 100%.
INSTANTIATE_TEST_SUITE_P (Layouts, RenderTool,
                          ::testing::Values (ToolCase { "StereoWithStereoSideChain", 2, 2, 300, -7.3, -52.1, 83.33, 61.7 },
                                             ToolCase { "MonoWithoutSideChain", 1, 0, 1024, -3.0, -60.0, 100.0, 0.0 },
                                             ToolCase { "MonoWithStereoSideChain", 1, 2, 64, -11.95, -31.0, 12.5, 100.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
