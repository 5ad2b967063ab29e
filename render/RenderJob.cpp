#include "RenderJob.h"

#include "Interrupt.h"
#include "Ride.h"
#include "SafeOutput.h"

#include <plugin/PluginProcessor.h>

#include <memory>

namespace quillmar::render
{
namespace
{
juce::AudioChannelSet channelSetFor (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// Set the way a host sets them: normalised values through the parameters,
// which clamp and snap them to the 0.001 grid.
AppliedSettings applySettings (QuillmarAudioProcessor& processor, const Settings& s)
{
    processor.enableParam->setValueNotifyingHost (s.bypass ? 0.0f : 1.0f);
    processor.mainParam->setValueNotifyingHost (static_cast<float> ((s.levelDb + 12.0) / 12.0));
    processor.senseParam->setValueNotifyingHost (static_cast<float> ((s.senseDb + 60.0) / 30.0));
    processor.amountParam->setValueNotifyingHost (static_cast<float> (s.amountPercent / 100.0));
    processor.sideChainParam->setValueNotifyingHost (static_cast<float> (s.sideChainPercent / 100.0));
    return { processor.mainParam->get(), processor.senseParam->get(), processor.amountParam->get(),
             processor.sideChainParam->get(), processor.enableParam->get() };
}
} // namespace

bool renderJob (const Job& job, const Options& options, bool measure, std::atomic<int64_t>& framesDone,
                JobResult& result, std::string& error)
{
    auto reader = SoundReader::open (job.input, error);
    if (reader == nullptr)
        return false;
    std::unique_ptr<SoundReader> sideChainReader;
    if (! options.sideChain.empty())
    {
        sideChainReader = SoundReader::open (options.sideChain, error);
        if (sideChainReader == nullptr)
        {
            error = "sidechain " + options.sideChain + ": " + error;
            return false;
        }
    }

    const auto& format = reader->format();
    const int mainChannels = format.channels;
    const int sideChainChannels = sideChainReader != nullptr ? sideChainReader->format().channels : 0;
    const int block = options.blockSize;

    auto processor = std::make_unique<QuillmarAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { channelSetFor (mainChannels),
                          sideChainChannels > 0 ? channelSetFor (sideChainChannels) : juce::AudioChannelSet::disabled() };
    layout.outputBuses = { channelSetFor (mainChannels) };
    if (! processor->setBusesLayout (layout))
    {
        error = "the processor refused this channel layout";
        return false;
    }
    result.settings = applySettings (*processor, options.settings);
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (format.sampleRate, block);
    processor->prepareToPlay (format.sampleRate, block);

    SafeOutput output (job.output);
    if (! output.create (error))
        return false;
    auto writer = SoundWriter::open (output.descriptor(), job.outputFormat, error);
    if (writer == nullptr)
        return false;

    // The host's buffer: main channels, then the sidechain's. The dry copy
    // is only for the ride measurement.
    juce::AudioBuffer<float> buffer (mainChannels + sideChainChannels, block);
    juce::AudioBuffer<float> dry (mainChannels, block);
    juce::MidiBuffer midi;
    std::unique_ptr<LoudnessMeter> before, after;
    RideMeter ride;
    if (measure)
    {
        before = std::make_unique<LoudnessMeter> (mainChannels, format.sampleRate);
        after = std::make_unique<LoudnessMeter> (mainChannels, format.sampleRate);
    }

    float* const* channels = buffer.getArrayOfWritePointers();
    bool sideChainEnded = false;
    for (;;)
    {
        if (interrupted())
        {
            error = "interrupted";
            return false;
        }

        const int count = reader->read (channels, block);
        if (count == 0)
            break;

        if (sideChainReader != nullptr)
        {
            // A short sidechain goes on as silence.
            const int got = sideChainEnded ? 0 : sideChainReader->read (channels + mainChannels, count);
            sideChainEnded = got < count;
            for (int ch = mainChannels; ch < mainChannels + sideChainChannels; ++ch)
                std::fill (channels[ch] + got, channels[ch] + count, 0.0f);
        }

        if (measure)
        {
            before->add (channels, count);
            for (int ch = 0; ch < mainChannels; ++ch)
                dry.copyFrom (ch, 0, buffer, ch, 0, count);
        }

        juce::AudioBuffer<float> hostBlock (channels, buffer.getNumChannels(), count);
        processor->processBlock (hostBlock, midi);

        if (measure)
        {
            after->add (channels, count);
            ride.add (dry.getArrayOfReadPointers(), channels, mainChannels, count);
        }

        if (! writer->write (channels, count, error))
            return false;
        result.frames += count;
        framesDone += count;
    }
    processor->releaseResources();

    if (! writer->close (error) || ! output.commit (error))
        return false;

    if (measure)
    {
        result.before = before->summary();
        result.after = after->summary();
        result.shortTermBefore = before->shortTerm();
        result.shortTermAfter = after->shortTerm();
        result.ride = { ride.measured(), ride.smallestDb(), ride.largestDb(), ride.meanDb() };
    }
    result.done = true;
    return true;
}
} // namespace quillmar::render
