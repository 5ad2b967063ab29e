#include "PluginProcessor.h"

#include "OutputMeter.h"

#include <algorithm>

void QuillmarAudioProcessor::prepareToPlay (double sampleRate, int)
{
    dsp->SetSampleRate (sampleRate);
}

void QuillmarAudioProcessor::releaseResources() {}

// The host's buffer holds the main bus's channels, then the sidechain bus's
// (none while that bus is disabled). Counts are capped to what the buffer
// holds, so an odd host buffer cannot send us past its end.
template <typename Sample>
QuillmarAudioProcessor::BlockChannels<Sample> QuillmarAudioProcessor::channelsOf (juce::AudioBuffer<Sample>& buffer) const
{
    const int available = buffer.getNumChannels();
    const int mainCount = std::min (getChannelCountOfBus (true, 0), available);
    const int sideChainCount = std::min (getChannelCountOfBus (true, 1), available - mainCount);

    BlockChannels<Sample> channels;
    if (mainCount == 0)
        return channels;

    channels.stereo = mainCount >= 2 && getTotalNumOutputChannels() >= 2;
    channels.left = buffer.getWritePointer (0);
    channels.right = channels.stereo ? buffer.getWritePointer (1) : channels.left;
    if (sideChainCount > 0)
    {
        channels.sideChainLeft = buffer.getReadPointer (mainCount);
        channels.sideChainRight = buffer.getReadPointer (mainCount + (sideChainCount >= 2 ? 1 : 0));
    }
    return channels;
}

// The engine reads the host's samples, widening each to double, and writes
// its double results back narrowed to the host's type: the same samples a
// double-precision copy of the block would give, without the copy.
template <typename Sample>
QuillmarAudioProcessor::OutputPeaks QuillmarAudioProcessor::runEngine (const BlockChannels<Sample>& channels, int numFrames)
{
    constexpr int kStage = CDSP::kFramesPerStage;
    static constexpr Sample silence[kStage] {};
    const auto& main = *mainParam;
    const auto& sense = *senseParam;
    const auto& amount = *amountParam;
    const auto& sideChain = *sideChainParam;
    OutputPeaks peaks;

    for (int start = 0; start < numFrames; start += kStage)
    {
        // Read once per stage, which starts every block: a change between
        // blocks applies from the next frame, one made by another thread
        // during a block from the next stage (at most 64 frames later).
        const CDSP::FrameSettings settings { main.get(), sense.get(), amount.get(), sideChain.get() };

        Sample* left = channels.left + start;
        Sample* right = channels.right + start;
        const bool sideChainOn = channels.sideChainLeft != nullptr;
        const Sample* sideChainLeft = sideChainOn ? channels.sideChainLeft + start : silence;
        const Sample* sideChainRight = sideChainOn ? channels.sideChainRight + start : silence;
        const int count = std::min (kStage, numFrames - start);

        // The engine flushes the main samples itself and writes its output
        // over them.
        const auto stage = dsp->ProcessFrames<Sample> ({ left, right, sideChainLeft, sideChainRight, left, right, count, ! channels.stereo },
                                                       settings);
        peaks.left = OutputMeter::peakOf (&stage.left, 1, peaks.left);
        peaks.right = OutputMeter::peakOf (&stage.right, 1, peaks.right);
    }
    return peaks;
}

void QuillmarAudioProcessor::publishMeters (OutputPeaks peaks)
{
    outputMeterLeft.store (OutputMeter::stepFor (peaks.left), std::memory_order_relaxed);
    outputMeterRight.store (OutputMeter::stepFor (peaks.right), std::memory_order_relaxed);
}

template <typename Sample>
void QuillmarAudioProcessor::process (juce::AudioBuffer<Sample>& buffer)
{
    // Off: the audio passes untouched, the engine is frozen and the meters
    // keep showing the last processed block.
    if (! enableParam->get())
        return;

    const auto channels = channelsOf (buffer);
    OutputPeaks peaks;
    if (channels.left != nullptr)
        peaks = runEngine (channels, buffer.getNumSamples());
    publishMeters (peaks);
}

void QuillmarAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    process (buffer);
}

void QuillmarAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer);
}
