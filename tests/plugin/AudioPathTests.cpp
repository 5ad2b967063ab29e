/*
 * Checks the processor's audio callbacks against the plain gain computer, sample for sample and
 * bit for bit, across six host bus layouts and both sample precisions, and then checks the
 * sidechain lift, bypass, meter steps, empty blocks, parameter changes between blocks, blocks
 * longer than prepared, long silences and non-finite input. Most tests share one path: the harness
 * builds a host-shaped buffer, a copy goes through expectedOutput on a PlainGainComputer, the
 * original goes through processBlock, and the two are compared with memcmp. The plain computer
 * carries filter state from block to block, so it must be fed the same blocks, in the same order,
 * as the processor.
 */
#include "AudioPathHarness.h"

#include <plugin/OutputMeter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using Set = juce::AudioChannelSet;

// Compares raw bytes rather than values, so a NaN matches only an identical NaN and 0.0 differs
// from -0.0. Only the first `channels` channels are compared, over a's length, so b must be at
// least as long as a.
template <typename Sample>
bool sameSamples (const juce::AudioBuffer<Sample>& a, const juce::AudioBuffer<Sample>& b, int channels)
{
    for (int ch = 0; ch < channels; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (Sample) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Takes the block's largest absolute sample. A NaN never becomes the peak, because std::max keeps
// the running value when the comparison with NaN is false. OutputMeter::stepFor then maps that
// peak to a step.
template <typename Sample>
int32_t stepOfChannel (const juce::AudioBuffer<Sample>& buffer, int ch)
{
    double peak = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        peak = std::max (peak, std::abs ((double) buffer.getSample (ch, i)));
    return OutputMeter::stepFor (peak);
}

// The names become test-name suffixes through the INSTANTIATE lambda, and googletest accepts only
// letters, digits and underscores in them.
const HostLayout kLayouts[] = {
    { "StereoWithStereoSidechain", Set::stereo(), Set::stereo() },
    { "StereoWithMonoSidechain", Set::stereo(), Set::mono() },
    { "StereoWithoutSidechain", Set::stereo(), Set::disabled() },
    { "MonoWithMonoSidechain", Set::mono(), Set::mono() },
    { "MonoWithStereoSidechain", Set::mono(), Set::stereo() },
    { "MonoWithoutSidechain", Set::mono(), Set::disabled() },
};

class AudioPathLayout : public ::testing::TestWithParam<HostLayout> {};

// Host-shaped blocks through either callback come out exactly as the plain
// steps compute them, and the meters follow each block's peak. The double
// callback keeps every bit of its samples (a host of its own, and
// quillmar-render for 32-bit integer and 64-bit float files, call it).
template <typename Sample>
void expectPlainStepsBlockByBlock (const HostLayout& layout)
{
    // With 200 blocks of 512, the plain computer's state is tested over many block boundaries, not
    // only within one block.
    constexpr int kBlock = 512;
    auto processor = makeProcessor (layout, kBlock);
    ASSERT_NE (processor, nullptr);
    // The snapped values that apply returns feed the plain steps, so both sides use the same
    // parameter values.
    const auto settings = apply (*processor, { 0.4f, 0.2f, 1.0f, 0.7f });

    auto plain = plainAt (48000.0);
    const auto sig = makeVariedSignal (200 * kBlock, 21);
    const bool mono = mainChannels (layout) < 2;
    juce::MidiBuffer midi;

    // Only whole blocks are run. Any tail shorter than kBlock is skipped.
    for (int start = 0; start + kBlock <= sig.size(); start += kBlock)
    {
        auto buffer = hostBlock<Sample> (layout, sig, start, kBlock);
        auto expected = buffer;
        expectedOutput (plain, layout, expected, settings);

        processor->processBlock (buffer, midi);

        ASSERT_TRUE (sameSamples (buffer, expected, buffer.getNumChannels())) << "block at " << start;
        ASSERT_EQ (processor->outputMeterLeft.load(), stepOfChannel (expected, 0)) << start;
        // A mono layout has no right output, and the test requires the right meter to read 0.
        ASSERT_EQ (processor->outputMeterRight.load(), mono ? 0 : stepOfChannel (expected, 1)) << start;
    }
}

TEST_P (AudioPathLayout, MatchesThePlainStepsAndMetersEachBlock)
{
    expectPlainStepsBlockByBlock<float> (GetParam());
}

TEST_P (AudioPathLayout, DoublePrecisionCallbackMatchesThePlainStepsAtFullPrecision)
{
    expectPlainStepsBlockByBlock<double> (GetParam());
}

TEST_P (AudioPathLayout, DoublePrecisionCallbackGivesTheSameSamplesAndMeters)
{
    const auto& layout = GetParam();
    // Two processors with the same settings: one takes float blocks, the other takes the same
    // samples widened to double. The double output is narrowed back to float and must match the
    // float output byte for byte.
    auto single = makeProcessor (layout, 256);
    auto twin = makeProcessor (layout, 256);
    apply (*single, { 0.6f, 0.1f, 0.8f, 1.0f });
    apply (*twin, { 0.6f, 0.1f, 0.8f, 1.0f });
    const auto sig = makeVariedSignal (40 * 256, 22);
    juce::MidiBuffer midi;

    for (int start = 0; start + 256 <= sig.size(); start += 256)
    {
        auto floats = hostBlock<float> (layout, sig, start, 256);
        juce::AudioBuffer<double> doubles (floats.getNumChannels(), 256);
        doubles.makeCopyOf (floats);

        single->processBlock (floats, midi);
        twin->processBlock (doubles, midi);

        juce::AudioBuffer<float> narrowed;
        narrowed.makeCopyOf (doubles);
        ASSERT_TRUE (sameSamples (floats, narrowed, floats.getNumChannels())) << start;
        ASSERT_EQ (single->outputMeterLeft.load(), twin->outputMeterLeft.load());
        ASSERT_EQ (single->outputMeterRight.load(), twin->outputMeterRight.load());
    }
}

INSTANTIATE_TEST_SUITE_P (HostLayouts, AudioPathLayout, ::testing::ValuesIn (kLayouts),
                          [] (const auto& info) { return std::string (info.param.what); });

// --- Sidechain -------------------------------------------------------------

struct LiftCase
{
    const char* what;
    juce::AudioChannelSet sideChain;
    double expectedGain;
};

// The expected gain is the +6 dB lift as a linear factor: 20·log10(1.995262314969) ≈ 6.0. Without
// a sidechain the gain is 1.
TEST (AudioPathSideChain, ZeroDecibelSidechainLiftsSixDecibelsFromEitherShapeAndNoneWithout)
{
    const LiftCase cases[] = {
        { "stereo sidechain", Set::stereo(), 1.995262314969 },
        { "mono sidechain feeds both inputs", Set::mono(), 1.995262314969 },
        { "disabled sidechain", Set::disabled(), 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const HostLayout layout { c.what, Set::stereo(), c.sideChain };
        // At the default 48 kHz, 4800 frames are 100 ms, and a single block covers them.
        auto processor = makeProcessor (layout, 4800);
        // Amount 0 and Sense 1 keep the correction out: only the lift acts.
        apply (*processor, { 0.5f, 1.0f, 0.0f, 1.0f });

        // The buffer holds two main channels plus however many channels the sidechain has: 4, 3 or
        // 2.
        juce::AudioBuffer<double> buffer (2 + c.sideChain.size(), 4800);
        for (int i = 0; i < 4800; ++i)
        {
            buffer.setSample (0, i, 0.01);
            buffer.setSample (1, i, -0.01);
            for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, 1.0); // 0 dB, held for 100 ms
        }
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        // The last frame is read once the lift has settled, and each channel's output is divided
        // by its input. This gives the gain for both signs of input.
        EXPECT_NEAR (buffer.getSample (0, 4799) / 0.01, c.expectedGain, 1e-6);
        EXPECT_NEAR (buffer.getSample (1, 4799) / -0.01, c.expectedGain, 1e-6);
    }
}

// --- Enable ----------------------------------------------------------------

TEST (AudioPathEnable, OffPassesTheBufferBitForBitAndFreezesMetersAndEngine)
{
    const HostLayout layout { "stereo", Set::stereo(), Set::stereo() };
    auto processor = makeProcessor (layout, 512);
    const auto settings = apply (*processor, { 0.3f, 0.2f, 1.0f, 0.5f });
    // The plain computer is never fed the blocks run while off. The on blocks after them can then
    // match only if the engine state did not move.
    auto plain = plainAt (48000.0);
    const auto sig = makeVariedSignal (30 * 512, 23);
    juce::MidiBuffer midi;

    auto runEnabled = [&] (int start) {
        auto buffer = hostBlock<float> (layout, sig, start, 512);
        auto expected = buffer;
        expectedOutput (plain, layout, expected, settings);
        processor->processBlock (buffer, midi);
        ASSERT_TRUE (sameSamples (buffer, expected, 4)) << start;
    };

    for (int start = 0; start < 10 * 512; start += 512)
        runEnabled (start);
    const int32_t meterLeft = processor->outputMeterLeft.load();
    const int32_t meterRight = processor->outputMeterRight.load();
    // The meters must be above 0 before bypass, or the check that they stay frozen would pass
    // trivially.
    ASSERT_GT (meterLeft, 0);
    // A byte copy of the engine state. memcmp later shows whether any field changed during the off
    // blocks.
    const CDSP frozen = *processor->dsp;

    *processor->enableParam = false;
    for (int start = 10 * 512; start < 20 * 512; start += 512)
    {
        auto buffer = hostBlock<float> (layout, sig, start, 512);
        // Values the engine would flush or could not take, kept as they are.
        buffer.setSample (0, 3, 1e-12f);
        buffer.setSample (1, 4, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (0, 5, -std::numeric_limits<float>::infinity());
        // The input is kept with its odd values in place. Bypass must return them exactly, and on
        // all four channels, sidechain included.
        const auto input = buffer;
        processor->processBlock (buffer, midi);
        ASSERT_TRUE (sameSamples (buffer, input, 4)) << start;

        // The double callback is checked on the same input as well, and it must also leave the
        // meters and the engine alone.
        juce::AudioBuffer<double> doubles;
        doubles.makeCopyOf (input);
        const auto doubleInput = doubles;
        processor->processBlock (doubles, midi);
        ASSERT_TRUE (sameSamples (doubles, doubleInput, 4)) << start;
    }
    EXPECT_EQ (processor->outputMeterLeft.load(), meterLeft);
    EXPECT_EQ (processor->outputMeterRight.load(), meterRight);
    EXPECT_EQ (std::memcmp (processor->dsp.get(), &frozen, sizeof (CDSP)), 0) << "the engine moved while off";

    // On again: it resumes from where it stopped, as if the off blocks never were.
    *processor->enableParam = true;
    for (int start = 20 * 512; start < 30 * 512; start += 512)
        runEnabled (start);
}

// --- Meters ----------------------------------------------------------------

TEST (OutputMeterSteps, CountTheLevelsAPeakReaches)
{
    struct Case { double peak; int32_t step; };
    // The cases sit on both sides of step boundaries: 0.0000099999 and 0.00001 give steps 0 and 1,
    // 0.5 and 0.50118 give 7 and 8, 0.999999 and 1.0 give 9 and 10, and 1.41252 and 1.41253 give
    // 10 and 11. Everything above that, infinity included, stays at 11, while NaN gives 0.
    const Case cases[] = {
        { 0.0, 0 }, { 0.0000099999, 0 }, { 0.00001, 1 }, { 0.00398, 2 }, { 0.0158, 2 }, { 0.25118, 6 },
        { 0.5, 7 }, { 0.50118, 8 }, { 0.999999, 9 }, { 1.0, 10 }, { 1.41252, 10 }, { 1.41253, 11 },
        { 100.0, 11 }, { std::numeric_limits<double>::infinity(), 11 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OutputMeter::stepFor (c.peak), c.step) << c.peak;
}

// With Amount 0, SideChain 0 and Sense 1 a short impulse passes unchanged, so
// the block's peak is the one placed in it.
TEST (AudioPathMeters, BlockPeaksGiveTheTableSteps)
{
    struct Case { const char* what; double left, right; int32_t stepLeft, stepRight; };
    const Case cases[] = {
        { "full scale and half", 1.0, -0.5, 10, 7 },
        { "-100 dB exactly", 0.00001, -0.00001, 1, 1 },
        { "silence", 0.0, 0.0, 0, 0 },
        { "+3 dB", 1.5, 0.0, 11, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& main : { Set::stereo(), Set::mono() })
        {
            const HostLayout layout { "", main, Set::disabled() };
            auto processor = makeProcessor (layout, 64);
            // Amount 0, Sense 1 and no sidechain lift leave the impulse unchanged, so the block's
            // peak is exactly the value that was placed in it.
            apply (*processor, { 0.5f, 1.0f, 0.0f, 0.0f });
            // Both meters are preset to 5, so an expected 0 shows that the block actually wrote
            // them.
            processor->outputMeterLeft = 5;
            processor->outputMeterRight = 5;

            juce::AudioBuffer<double> buffer (main.size(), 64);
            buffer.clear();
            buffer.setSample (0, 10, c.left);
            if (main.size() > 1)
                buffer.setSample (1, 20, c.right);
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);

            EXPECT_EQ (buffer.getSample (0, 10), c.left);
            EXPECT_EQ (processor->outputMeterLeft.load(), c.stepLeft);
            // With a mono main bus only channel 0 exists, so c.right is never placed, and the
            // right meter must read 0.
            EXPECT_EQ (processor->outputMeterRight.load(), main.size() > 1 ? c.stepRight : 0) << "mono shows no right";
        }
    }
}

TEST (AudioPathMeters, ANaNOutputSampleEmptiesTheMeter)
{
    // A sidechain at the top of the double range lifts without bound; silent
    // main samples then come out as 0 * inf.
    const HostLayout layout { "stereo", Set::stereo(), Set::stereo() };
    // Only the left sidechain channel is set to the largest double. The right sidechain channel
    // stays at 0.
    auto processor = makeProcessor (layout, 512);
    apply (*processor, { 0.5f, 0.0f, 0.0f, 1.0f });
    juce::AudioBuffer<double> buffer (4, 512);
    buffer.clear();
    for (int i = 0; i < 512; ++i)
    {
        // Frames 0 to 255 carry 0.5 and come out infinite, while frames 256 to 511 carry 0 and
        // come out as NaN.
        buffer.setSample (0, i, i < 256 ? 0.5 : 0.0);
        buffer.setSample (2, i, std::numeric_limits<double>::max());
    }
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    ASSERT_TRUE (std::isnan (buffer.getSample (0, 511)));
    ASSERT_TRUE (std::isinf (buffer.getSample (0, 255)));
    // Infinity alone would give step 11, but the NaN in the same block empties the left meter to
    // 0.
    EXPECT_EQ (processor->outputMeterLeft.load(), 0);
    EXPECT_EQ (processor->outputMeterRight.load(), 0);
}

TEST (AudioPathMeters, AnEmptyBlockZeroesThemAndLeavesTheEngine)
{
    const HostLayout layout { "stereo", Set::stereo(), Set::stereo() };
    auto processor = makeProcessor (layout, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (4, 512);
    buffer.clear();
    // One impulse first lifts the meter above 0, so the later zeroing shows up.
    buffer.setSample (0, 100, 0.5f);
    processor->processBlock (buffer, midi);
    ASSERT_GT (processor->outputMeterLeft.load(), 0);
    const CDSP before = *processor->dsp;

    // The block has four channels and zero frames. It must set both meters to 0, and it must not
    // advance the engine at all.
    juce::AudioBuffer<float> empty (4, 0);
    processor->processBlock (empty, midi);
    EXPECT_EQ (processor->outputMeterLeft.load(), 0);
    EXPECT_EQ (processor->outputMeterRight.load(), 0);
    EXPECT_EQ (std::memcmp (processor->dsp.get(), &before, sizeof (CDSP)), 0);
}

// --- Parameters, block sizes and bad samples --------------------------------

TEST (AudioPathParameters, AChangeBetweenBlocksAppliesFromTheNextFrame)
{
    const HostLayout layout { "stereo", Set::stereo(), Set::stereo() };
    auto processor = makeProcessor (layout, 512);
    auto plain = plainAt (48000.0);
    const auto sig = makeVariedSignal (8 * 512, 25);
    // There are three settings, each used for one block, over two rounds: 6 blocks of 512, within
    // the 8·512 frames of signal.
    const Settings steps[] = { { 0.5f, 0.0f, 1.0f, 0.0f }, { 0.9f, 0.3f, 0.25f, 1.0f }, { 0.1f, 1.0f, 0.0f, 0.5f } };
    juce::MidiBuffer midi;

    int start = 0;
    for (int round = 0; round < 2; ++round)
        for (const auto& step : steps)
        {
            // The processor and the plain computer both switch to the new settings at the start of
            // the block, so every frame of the block must already match.
            const auto settings = apply (*processor, step);
            auto buffer = hostBlock<float> (layout, sig, start, 512);
            auto expected = buffer;
            expectedOutput (plain, layout, expected, settings);
            processor->processBlock (buffer, midi);
            ASSERT_TRUE (sameSamples (buffer, expected, 4)) << "block at " << start;
            start += 512;
        }
}

TEST (AudioPathBlocks, ABlockLongerThanPreparedGivesTheSameSamplesAndWholeBlockMeters)
{
    const HostLayout layout { "stereo", Set::stereo(), Set::mono() };
    // The processor is prepared for 64 frames. The lengths that follow run from 1 to 12000 and add
    // up to 18026, inside the 48000-frame signal.
    auto processor = makeProcessor (layout, 64);
    const auto settings = apply (*processor, { 0.5f, 0.2f, 1.0f, 0.5f });
    auto plain = plainAt (48000.0);
    const auto sig = makeVariedSignal (48000, 26);
    juce::MidiBuffer midi;

    int start = 0;
    for (int length : { 5000, 1, 512, 513, 12000 })
    {
        auto buffer = hostBlock<float> (layout, sig, start, length);
        auto expected = buffer;
        expectedOutput (plain, layout, expected, settings);
        processor->processBlock (buffer, midi);
        // Stereo main with a mono sidechain gives three channels, and all three are compared.
        ASSERT_TRUE (sameSamples (buffer, expected, 3)) << length;
        // The meters must reflect the peak of the whole block, even when the block is far longer
        // than the prepared size.
        EXPECT_EQ (processor->outputMeterLeft.load(), stepOfChannel (expected, 0)) << length;
        EXPECT_EQ (processor->outputMeterRight.load(), stepOfChannel (expected, 1)) << length;
        start += length;
    }
}

// The engine takes states that reach subnormal numbers in a long silence to
// 0; the float callback's output stays what the plain steps give.
TEST (AudioPathSilence, LongSilencesComeOutAsThePlainStepsGiveThem)
{
    const HostLayout layout { "stereo", Set::stereo(), Set::stereo() };
    constexpr int kBlock = 4096;
    auto processor = makeProcessor (layout, kBlock, 44100.0);
    const auto settings = apply (*processor, { 0.5f, 0.2f, 1.0f, 0.5f });
    auto plain = plainAt (44100.0);
    // The processor and the plain computer both run at 44.1 kHz here, so the silences are long
    // enough for state to decay.
    const auto sig = withLongSilences (44100.0);
    juce::MidiBuffer midi;

    int subnormalBlocks = 0;
    for (int start = 0; start < sig.size(); start += kBlock)
    {
        // The last block is cut short to the frames that remain.
        auto buffer = hostBlock<float> (layout, sig, start, std::min (kBlock, sig.size() - start));
        auto expected = buffer;
        expectedOutput (plain, layout, expected, settings);
        processor->processBlock (buffer, midi);
        // Only the two main channels are compared.
        ASSERT_TRUE (sameSamples (buffer, expected, 2)) << "block at " << start;
        // After each block where the plain computer's blend has become subnormal, the processor's
        // blend must be exactly 0, and the main output must still match. The final check shows
        // that the signal does reach such a block.
        if (std::fpclassify (plain.blend) == FP_SUBNORMAL)
        {
            ++subnormalBlocks;
            ASSERT_EQ (processor->dsp->m_blend, 0.0) << "block at " << start;
        }
    }
    EXPECT_GT (subnormalBlocks, 0) << "the silences end before the plain steps reach subnormal states";
}

TEST (AudioPathBadSamples, NonFiniteMainOrSidechainSamplesActAsSilence)
{
    const HostLayout layout { "stereo", Set::stereo(), Set::stereo() };
    auto clean = makeProcessor (layout, 512);
    auto dirty = makeProcessor (layout, 512);
    apply (*clean, { 0.5f, 0.1f, 1.0f, 1.0f });
    apply (*dirty, { 0.5f, 0.1f, 1.0f, 1.0f });
    const auto sig = makeVariedSignal (40 * 512, 27);
    juce::MidiBuffer midi;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (int block = 0; block < 40; ++block)
    {
        auto a = hostBlock<float> (layout, sig, block * 512, 512);
        auto b = a;
        // Blocks 3, 10, 17, 24, 31 and 38 are changed, at frame (block·37) mod 512. In block 3
        // this is frame 111, where the dirty copy gets NaN, NaN, inf and -inf on channels 0 to 3,
        // and the clean copy gets 0.
        if (block % 7 == 3)
        {
            const int i = (block * 37) % 512;
            const float bad[] = { nan, inf, -inf, nan };
            for (int ch = 0; ch < 4; ++ch)
            {
                a.setSample (ch, i, 0.0f);
                b.setSample (ch, i, bad[(ch + block) % 4]);
            }
        }
        clean->processBlock (a, midi);
        dirty->processBlock (b, midi);
        // Only the main channels are compared, since the sidechain channels of the two buffers
        // were given different inputs.
        ASSERT_TRUE (sameSamples (a, b, 2)) << "block " << block;
        ASSERT_EQ (clean->outputMeterLeft.load(), dirty->outputMeterLeft.load());
    }
    // After all the bad samples, the sidechain envelope and the first main envelope must still be
    // finite.
    EXPECT_TRUE (std::isfinite (dirty->dsp->m_scEnv) && std::isfinite (dirty->dsp->m_env[0]));
}
} // namespace
