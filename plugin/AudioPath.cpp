#include "PluginProcessor.h"

#include "OutputMeter.h"

#include <algorithm>

namespace
{
template <typename From, typename To>
void convert (const From* source, To* destination, int numSamples)
{
    std::transform (source, source + numSamples, destination, [] (From x) { return static_cast<To> (x); });
}
} // namespace

void QuillmarAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    dsp->SetSampleRate (sampleRate);
    widened.setSize (kWidenedChannels, std::max (maximumExpectedSamplesPerBlock, kMinimumWidenedFrames));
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

QuillmarAudioProcessor::OutputPeaks QuillmarAudioProcessor::runEngine (const BlockChannels<double>& channels, int numFrames)
{
    constexpr int kStage = CDSP::kFramesPerStage;
    double sideChainLeft[kStage] {}, sideChainRight[kStage] {};
    CDSP::FrameSettings settings[kStage];
    OutputPeaks peaks;
    const auto& main = *mainParam;
    const auto& sense = *senseParam;
    const auto& amount = *amountParam;
    const auto& sideChain = *sideChainParam;

    for (int start = 0; start < numFrames; start += kStage)
    {
        const int count = std::min (kStage, numFrames - start);
        if (channels.sideChainLeft != nullptr)
            for (int i = 0; i < count; ++i)
            {
                sideChainLeft[i] = CDSP::Flush (channels.sideChainLeft[start + i]);
                sideChainRight[i] = CDSP::Flush (channels.sideChainRight[start + i]);
            }

        // Read for every frame: no smoothing, a change applies at once.
        for (int i = 0; i < count; ++i)
            settings[i] = { main.get(), sense.get(), amount.get(), sideChain.get() };

        // The engine flushes the main samples itself (flushing twice changes
        // nothing) and writes its output over them.
        double* left = channels.left + start;
        double* right = channels.right + start;
        dsp->ProcessFrames ({ left, right, sideChainLeft, sideChainRight, left, right, settings, count, ! channels.stereo });

        peaks.left = OutputMeter::peakOf (left, count, peaks.left);
        if (channels.stereo)
            peaks.right = OutputMeter::peakOf (right, count, peaks.right);
    }
    return peaks;
}

void QuillmarAudioProcessor::publishMeters (OutputPeaks peaks)
{
    outputMeterLeft.store (OutputMeter::stepFor (peaks.left), std::memory_order_relaxed);
    outputMeterRight.store (OutputMeter::stepFor (peaks.right), std::memory_order_relaxed);
}

void QuillmarAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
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

// Runs the block through the engine in double precision. Only the main
// channels are written and only the channels the engine reads are widened;
// the rest would come back unchanged from a float-double-float round trip.
void QuillmarAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! enableParam->get())
        return;

    const auto host = channelsOf (buffer);
    const int numFrames = buffer.getNumSamples();
    const int piece = widened.getNumSamples();
    OutputPeaks peaks;

    for (int start = 0; host.left != nullptr && start < numFrames; start += piece)
    {
        const int length = std::min (piece, numFrames - start);

        BlockChannels<double> work;
        work.stereo = host.stereo;
        work.left = widened.getWritePointer (0);
        work.right = host.stereo ? widened.getWritePointer (1) : work.left;
        convert (host.left + start, work.left, length);
        if (host.stereo)
            convert (host.right + start, work.right, length);
        if (host.sideChainLeft != nullptr)
        {
            double* sideChainLeft = widened.getWritePointer (2);
            convert (host.sideChainLeft + start, sideChainLeft, length);
            work.sideChainLeft = work.sideChainRight = sideChainLeft;
            if (host.sideChainRight != host.sideChainLeft)
            {
                double* sideChainRight = widened.getWritePointer (3);
                convert (host.sideChainRight + start, sideChainRight, length);
                work.sideChainRight = sideChainRight;
            }
        }

        const auto piecePeaks = runEngine (work, length);
        peaks.left = OutputMeter::peakOf (&piecePeaks.left, 1, peaks.left);
        peaks.right = OutputMeter::peakOf (&piecePeaks.right, 1, peaks.right);

        convert (work.left, host.left + start, length);
        if (host.stereo)
            convert (work.right, host.right + start, length);
    }
    publishMeters (peaks);
}
