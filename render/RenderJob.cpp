#include "RenderJob.h"

#include "Interrupt.h"
#include "MeasuringThreads.h"
#include "Ride.h"
#include "SafeOutput.h"
#include "ScratchFile.h"

#include <plugin/PluginProcessor.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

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

bool fail (std::string& error, const std::string& file, const std::string& problem)
{
    error = file + ": " + problem;
    return false;
}

template <typename Sample>
class Render
{
public:
    Render (const Job& j, const Options& o, bool m, std::atomic<int64_t>& progress, JobResult& r)
        : job (j), options (o), measure (m), framesDone (progress), result (r), output (j.output, o.force)
    {
    }

    bool run (std::string& error)
    {
        if (! openInputs (error) || ! prepareProcessor (error))
            return false;
        std::string problem;
        if (! output.create (problem))
            return fail (error, job.output, problem);
        if (! renderAndMeasure (error) || ! inputsEnded (error))
            return false;
        if (measure)
            takeMeasurements();
        if (options.normalize.on)
        {
            if (! writeNormalised (error))
                return false;
        }
        else if (! writer->close (problem))
            return fail (error, job.output, problem);
        if (! output.commit (problem))
            return fail (error, job.output, problem);
        result.done = true;
        return true;
    }

private:
    int mainChannels() const { return reader->format().channels; }

    bool openInputs (std::string& error)
    {
        std::string problem;
        reader = SoundReader::open (job.input, problem);
        if (reader == nullptr)
            return fail (error, job.input, problem);
        if (! options.sideChain.empty())
        {
            sideChainReader = SoundReader::open (options.sideChain, problem);
            if (sideChainReader == nullptr)
                return fail (error, job.output, "sidechain " + options.sideChain + ": " + problem);
        }
        return true;
    }

    bool prepareProcessor (std::string& error)
    {
        const int sideChainChannels = sideChainReader != nullptr ? sideChainReader->format().channels : 0;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { channelSetFor (mainChannels()),
                              sideChainChannels > 0 ? channelSetFor (sideChainChannels) : juce::AudioChannelSet::disabled() };
        layout.outputBuses = { channelSetFor (mainChannels()) };
        if (! processor->setBusesLayout (layout))
            return fail (error, job.output, "the processor refused this channel layout");
        result.settings = applySettings (*processor, options.settings);
        const int rate = reader->format().sampleRate;
        processor->setNonRealtime (true);
        processor->setRateAndBufferSizeDetails (rate, options.blockSize);
        processor->prepareToPlay (rate, options.blockSize);
        buffer.setSize (mainChannels() + sideChainChannels, options.blockSize);
        return true;
    }

    // The rendering, written to the output or kept for normalising, with the
    // measurements on threads of their own.
    bool renderAndMeasure (std::string& error)
    {
        std::string problem;
        if (options.normalize.on ? ! scratch.create (output.folder(), problem)
                                 : (writer = SoundWriter::open (output.descriptor(), job.outputFormat, problem)) == nullptr)
            return fail (error, job.output, problem);

        const int channels = mainChannels();
        const int rate = reader->format().sampleRate;
        std::vector<typename MeasuringThreads<Sample>::Meter> meters;
        if (measure)
        {
            before = std::make_unique<LoudnessMeter> (channels, rate, LoudnessMeter::Measures {});
            meters.push_back ([this] (const auto& s) { before->add (s.dry, s.count); });
        }
        if (measure || options.normalize.on)
        {
            // Normalising needs the rendering's loudness and true peak; the
            // rest is measured on the normalised output.
            after = std::make_unique<LoudnessMeter> (channels, rate, LoudnessMeter::Measures { measure && ! options.normalize.on, true });
            meters.push_back ([this, channels] (const auto& s) {
                after->add (s.wet, s.count);
                if (measure)
                    ride.add (s.dry, s.wet, channels, s.count);
            });
        }
        std::optional<MeasuringThreads<Sample>> measuring;
        if (! meters.empty())
            measuring.emplace (channels, measure, std::move (meters));

        // The host's buffer: main channels, then the sidechain's. The dry
        // copy is only for the measurements.
        juce::AudioBuffer<Sample> dry (channels, options.blockSize);
        juce::MidiBuffer midi;
        Sample* const* samples = buffer.getArrayOfWritePointers();
        for (;;)
        {
            if (interrupted())
                return fail (error, job.output, "interrupted");
            const int count = reader->read (samples, options.blockSize);
            if (count == 0)
                break;
            readSideChain (samples + channels, count);
            if (measure)
                for (int ch = 0; ch < channels; ++ch)
                    dry.copyFrom (ch, 0, buffer, ch, 0, count);

            juce::AudioBuffer<Sample> hostBlock (samples, buffer.getNumChannels(), count);
            processor->processBlock (hostBlock, midi);

            if (measuring)
                measuring->add (dry.getArrayOfReadPointers(), samples, count);
            if (! (options.normalize.on ? keep (samples, count, problem) : writer->write (samples, count, problem)))
                return fail (error, job.output, problem);
            result.frames += count;
            framesDone += count;
        }
        processor->releaseResources();
        if (measuring && ! measuring->finish (problem))
            return fail (error, job.output, problem);
        return true;
    }

    // A short sidechain goes on as silence.
    void readSideChain (Sample* const* channels, int count)
    {
        if (sideChainReader == nullptr)
            return;
        const int got = sideChainEnded ? 0 : sideChainReader->read (channels, count);
        sideChainEnded = got < count;
        for (int ch = 0; ch < sideChainReader->format().channels; ++ch)
            std::fill (channels[ch] + got, channels[ch] + count, Sample (0));
    }

    bool keep (const Sample* const* channels, int count, std::string& problem)
    {
        const int numChannels = mainChannels();
        interleaved.resize (static_cast<size_t> (count * numChannels));
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < count; ++i)
                interleaved[static_cast<size_t> (i * numChannels + ch)] = channels[ch][i];
        return scratch.write (interleaved.data(), interleaved.size() * sizeof (Sample), problem);
    }

    // A decoder failure inside a file loses audio: no output. A file
    // shorter than its header says is rendered as far as it goes, and said;
    // a sidechain counts as short only where it was read to its end.
    bool inputsEnded (std::string& error)
    {
        result.framesPromised = reader->framesPromised();
        return ended (*reader, job.input, true, "rendered what is there", error)
               && (sideChainReader == nullptr
                   || ended (*sideChainReader, options.sideChain, sideChainEnded, "padded with silence", error));
    }

    bool ended (const SoundReader& file, const std::string& name, bool readToTheEnd, const char* consequence, std::string& error)
    {
        switch (file.ending())
        {
            case SoundReader::Ending::damaged:
                return fail (error, name, "damaged (" + file.damage() + "); " + job.output + " not written");
            case SoundReader::Ending::shortOfHeader:
                if (readToTheEnd)
                    result.warnings.push_back (name + ": shorter than its header says (" + std::to_string (file.framesRead())
                                               + " of " + std::to_string (file.framesPromised()) + " frames); " + consequence);
                break;
            case SoundReader::Ending::complete: break;
        }
        return true;
    }

    void takeMeasurements()
    {
        result.before = before->summary();
        result.shortTermBefore = before->shortTerm();
        result.after = after->summary();
        result.shortTermAfter = after->shortTerm();
        result.ride = { ride.measured(), ride.smallestDb(), ride.largestDb(), ride.meanDb() };
    }

    // The kept rendering times the gain, written and measured again, until
    // the measurement lands on the target.
    bool writeNormalised (std::string& error)
    {
        const auto rendered = after->summary();
        const double ceiling = std::pow (10.0, options.normalize.truePeakCeilingDbtp / 20.0);
        // The written samples round to the output's type, and the true-peak
        // interpolator can add up those errors; the measurement itself
        // rounds to float.
        const double slack = after->truePeakGain() * SoundWriter::roundingError (job.outputFormat.format, ceiling) / ceiling
                             + std::ldexp (1.0, -20);
        NormalizeGain gain (options.normalize, rendered.integratedLufs, rendered.truePeakDbtp, slack);

        std::string problem;
        for (bool first = true;; first = false)
        {
            LoudnessMeter written (mainChannels(), reader->format().sampleRate, LoudnessMeter::Measures { measure, measure });
            if (! (first || output.restart (problem)) || ! writeTimes (gain.linear(), written, first, problem))
                return interrupted() ? fail (error, job.output, "interrupted") : fail (error, job.output, problem);
            const auto summary = written.summary();
            if (! gain.correct (summary.integratedLufs))
            {
                result.after = summary;
                result.shortTermAfter = written.shortTerm();
                break;
            }
        }
        result.normalize = gain.result();
        return true;
    }

    bool writeTimes (double gain, LoudnessMeter& meter, bool countProgress, std::string& problem)
    {
        const int channels = mainChannels();
        auto finalWriter = SoundWriter::open (output.descriptor(), job.outputFormat, problem);
        if (finalWriter == nullptr || ! scratch.rewind (problem))
            return false;
        MeasuringThreads<double> measuring (channels, false, { [&meter] (const auto& s) { meter.add (s.wet, s.count); } });

        constexpr int kFrames = 8192;
        juce::AudioBuffer<double> normalised (channels, kFrames);
        double* const* samples = normalised.getArrayOfWritePointers();
        interleaved.resize (static_cast<size_t> (kFrames * channels));
        for (int64_t done = 0; done < result.frames;)
        {
            const int n = static_cast<int> (std::min<int64_t> (kFrames, result.frames - done));
            if (interrupted() || ! scratch.read (interleaved.data(), static_cast<size_t> (n * channels) * sizeof (Sample), problem))
                return false;
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    samples[ch][i] = static_cast<double> (interleaved[static_cast<size_t> (i * channels + ch)]) * gain;
            if (! finalWriter->write (samples, n, problem))
                return false;
            measuring.add (nullptr, samples, n);
            done += n;
            if (countProgress)
                framesDone += n;
        }
        return measuring.finish (problem) && finalWriter->close (problem);
    }

    const Job& job;
    const Options& options;
    const bool measure;
    std::atomic<int64_t>& framesDone;
    JobResult& result;

    // The writers go before the output they write to is closed.
    SafeOutput output;
    std::unique_ptr<SoundReader> reader, sideChainReader;
    bool sideChainEnded = false;
    std::unique_ptr<QuillmarAudioProcessor> processor = std::make_unique<QuillmarAudioProcessor>();
    juce::AudioBuffer<Sample> buffer;
    std::unique_ptr<SoundWriter> writer;
    ScratchFile scratch;
    std::vector<Sample> interleaved;
    std::unique_ptr<LoudnessMeter> before, after;
    RideMeter ride;
};
} // namespace

bool renderJob (const Job& job, const Options& options, bool measure, std::atomic<int64_t>& framesDone,
                JobResult& result, std::string& error)
{
    if (needsDoublePrecision (job.inputFormat.format))
        return Render<double> (job, options, measure, framesDone, result).run (error);
    return Render<float> (job, options, measure, framesDone, result).run (error);
}
} // namespace quillmar::render
