#include "RenderJob.h"

#include "DecodedOutput.h"
#include "Interrupt.h"
#include "JobMetadata.h"
#include "MeasuringThreads.h"
#include "ReconstructionPeak.h"
#include "Ride.h"
#include "ScratchFile.h"
#include "SoundReader.h"
#include "SoundWriter.h"
#include "TruePeak.h"

#include <plugin/PluginProcessor.h>
#include <plugin/lv2/Ports.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace quillmar::render
{
namespace
{
// The true-peak ceiling is kept on the 16x reconstruction of the rendering,
// less this: what its points can miss between them (0.04 dB), and what
// other meters read over it where their filters differ, such as ffmpeg's on
// loud, abrupt onsets.
constexpr double kCeilingMarginDb = 0.2;

juce::AudioChannelSet channelSetFor (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// Set the way a host sets them: normalised values through the parameters,
// which clamp and snap them to the 0.001 grid. The units map onto the
// parameters as the LV2 plug-in's ports map, so the same settings give the
// same samples.
AppliedSettings applySettings (QuillmarAudioProcessor& processor, const Settings& s)
{
    const auto set = [] (juce::AudioParameterFloat* parameter, const char* symbol, double value) {
        parameter->setValueNotifyingHost (static_cast<float> (lv2::controlPort (symbol).normalised (value)));
    };
    processor.enableParam->setValueNotifyingHost (s.bypass ? 0.0f : 1.0f);
    set (processor.mainParam, "level", s.levelDb);
    set (processor.senseParam, "sense", s.senseDb);
    set (processor.amountParam, "amount", s.amountPercent);
    set (processor.sideChainParam, "sidechain", s.sideChainPercent);
    return { processor.mainParam->get(), processor.senseParam->get(), processor.amountParam->get(),
             processor.sideChainParam->get(), processor.enableParam->get() };
}

bool fail (std::string& error, const std::string& file, const std::string& problem)
{
    error = file + ": " + problem;
    return false;
}

std::string decibels (double linear, const char* format)
{
    char text[32];
    std::snprintf (text, sizeof text, format, 20.0 * std::log10 (linear));
    return text;
}

std::string counted (int64_t n, const char* one, const char* many)
{
    return std::to_string (n) + " " + (n == 1 ? one : many);
}

template <typename Sample>
class Render
{
public:
    using Threads = MeasuringThreads<Sample>;

    Render (const Job& j, const Options& o, bool m, std::atomic<int64_t>& progress, JobResult& r, CommitMark& mark)
        : job (j), options (o), measure (m), framesDone (progress), result (r), output (j.output, o.force, &mark)
    {
    }

    bool run (std::string& error)
    {
        if (! openInputs (error) || ! prepareProcessor (error))
            return false;
        metadata.emplace (job, options, result.settings);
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
        else if (! finishWriting (*writer, after != nullptr ? after->summary() : LoudnessSummary {}, problem)
                 || (lossy() && measure && ! measureWhatWasWritten (problem)))
            return interrupted() ? fail (error, job.output, "interrupted") : fail (error, job.output, problem);
        warnAboutTheOutput();
        warnAboutTheMetadata();
        if (! output.commit (problem))
            return fail (error, job.output, problem);
        result.done = true;
        return true;
    }

private:
    int mainChannels() const { return reader->format().channels; }
    int sampleRate() const { return reader->format().sampleRate; }
    OutputTarget target() const { return { output.descriptor(), output.folder() }; }
    // A delivery format's figures are measured on the file decoded again;
    // those of the others on the samples as they go into the file, where
    // they are wanted (a version-2 bext records them).
    bool lossy() const { return isLossy (job.outputFormat.container); }
    bool measuresWritten() const { return ! lossy() && (measure || metadata->wantsLoudness()); }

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
        processor->setNonRealtime (true);
        processor->setRateAndBufferSizeDetails (sampleRate(), options.blockSize);
        processor->prepareToPlay (sampleRate(), options.blockSize);
        buffer.setSize (mainChannels() + sideChainChannels, options.blockSize);
        return true;
    }

    // The rendering, written to the output or kept for normalising, with the
    // measurements on threads of their own: before and after levelling, the
    // ride, and with --normalize the rendering's loudness and true peaks.
    bool renderAndMeasure (std::string& error)
    {
        std::string problem;
        const bool normalising = options.normalize.on;
        if (normalising ? ! scratch.create (output.folder(), problem)
                        : (writer = SoundWriter::open (target(), job.outputFormat, options.dither, metadata->carried(), problem)) == nullptr)
            return fail (error, job.output, problem);

        const int channels = mainChannels();
        std::vector<typename Threads::Meter> meters;
        if (measure)
        {
            before = std::make_unique<LoudnessMeter> (channels, sampleRate(), LoudnessMeter::Measures {});
            meters.push_back ([this] (const auto& s) {
                before->add (s[Threads::dry], s.count);
                ride.add (s[Threads::dry], s[Threads::wet], mainChannels(), s.count);
            });
        }
        const bool written = measuresWritten() && ! normalising;
        if (written || normalising)
        {
            // Normalising needs the rendering's loudness and true peak; the
            // rest is measured on the normalised output.
            after = std::make_unique<LoudnessMeter> (channels, sampleRate(), LoudnessMeter::Measures { written, true });
            const auto signal = normalising ? Threads::wet : Threads::written;
            meters.push_back ([this, signal] (const auto& s) { after->add (s[signal], s.count); });
        }
        if (normalising)
        {
            reconstruction = std::make_unique<ReconstructionPeakMeter> (channels);
            meters.push_back ([this] (const auto& s) { reconstruction->add (s[Threads::wet], s.count); });
        }
        std::optional<Threads> measuring;
        if (! meters.empty())
            measuring.emplace (channels, typename Threads::Signals { measure, measure || normalising, written }, std::move (meters));

        // The host's buffer: main channels, then the sidechain's. The dry
        // copy is only for the measurements.
        juce::AudioBuffer<Sample> dry (channels, options.blockSize), asWritten (channels, options.blockSize);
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

            if (! (normalising ? keep (samples, count, problem)
                               : writer->write (samples, written ? asWritten.getArrayOfWritePointers() : nullptr, count, problem)))
                return fail (error, job.output, problem);
            if (measuring)
                measuring->add ({ dry.getArrayOfReadPointers(), samples, asWritten.getArrayOfReadPointers() }, count);
            result.frames += count;
            framesDone += count;
        }
        processor->releaseResources();
        if (measuring && ! measuring->finish (problem))
            return fail (error, job.output, problem);
        if (reconstruction != nullptr)
            reconstruction->finish();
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
        result.nonFiniteSamples = reader->nonFiniteSamples();
        if (result.nonFiniteSamples > 0)
            result.warnings.push_back (job.input + ": " + counted (result.nonFiniteSamples, "sample is", "samples are")
                                       + " not a number (NaN or infinite); rendered as silence");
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
            case SoundReader::Ending::cutShort:
                if (readToTheEnd)
                    result.warnings.push_back (name + ": its stream ends without its last page, cut short (" + std::to_string (file.framesRead())
                                               + " frames); " + consequence);
                break;
            case SoundReader::Ending::complete: break;
        }
        return true;
    }

    void takeMeasurements()
    {
        result.before = before->summary();
        result.shortTermBefore = before->shortTerm();
        if (after != nullptr)
        {
            result.after = after->summary();
            result.shortTermAfter = after->shortTerm();
        }
        result.ride = { ride.measured(), ride.smallestDb(), ride.largestDb(), ride.meanDb() };
    }

    // The "after" figures of a delivery format's output, as it decodes.
    bool measureWhatWasWritten (std::string& problem)
    {
        LoudnessMeter decoded (mainChannels(), sampleRate(), {});
        if (! measureDecoded (output.descriptor(), decoded, nullptr, problem))
            return false;
        result.after = decoded.summary();
        result.shortTermAfter = decoded.shortTerm();
        return true;
    }

    // How far the true peak of a rendering, on the 4x meter the report shows
    // or on the reconstruction, stays under the ceiling, where the output's
    // rounding could still move it: the largest gain it takes.
    double headroomDb (double truePeakDbtp, double reconstructionPeak) const
    {
        const double ceiling = std::pow (10.0, options.normalize.truePeakCeilingDbtp / 20.0);
        const double peak = std::max (std::pow (10.0, truePeakDbtp / 20.0), reconstructionPeak * std::pow (10.0, kCeilingMarginDb / 20.0));
        // The measurements themselves round to float.
        const double room = ceiling - truePeakRoundingSlack (job.outputFormat.layout.format, options.dither) - ceiling * std::ldexp (1.0, -20);
        return 20.0 * std::log10 (room / peak);
    }

    // The kept rendering times the gain, written and measured again, until
    // the measurement of what was written lands on the target. A delivery
    // format's output is measured as it decodes, whose true peak the encoder
    // moves: where that passes the ceiling the gain is held back.
    bool writeNormalised (std::string& error)
    {
        NormalizeGain gain (options.normalize, after->summary().integratedLufs, headroomDb (after->summary().truePeakDbtp, reconstruction->peak()));
        const bool figures = measure || metadata->wantsLoudness();
        std::string problem;
        for (bool first = true;; first = false)
        {
            LoudnessMeter written (mainChannels(), sampleRate(), LoudnessMeter::Measures { figures, figures || lossy() });
            std::optional<ReconstructionPeakMeter> decodedPeak;
            if (lossy())
                decodedPeak.emplace (mainChannels());
            if (! (first || output.restart (problem)) || ! writeTimes (std::pow (10.0, gain.gainDb() / 20.0), lossy() ? nullptr : &written, first, problem)
                || (lossy() && ! measureDecoded (output.descriptor(), written, &*decodedPeak, problem)))
                return interrupted() ? fail (error, job.output, "interrupted") : fail (error, job.output, problem);
            const auto summary = written.summary();
            if (! gain.next (summary.integratedLufs, lossy() ? -headroomDb (summary.truePeakDbtp, decodedPeak->peak()) : 0.0))
            {
                result.after = summary;
                result.shortTermAfter = written.shortTerm();
                break;
            }
        }
        result.normalize = gain.result();
        return true;
    }

    // `meter` (if not null) measures the samples as they go into the file.
    bool writeTimes (double gain, LoudnessMeter* meter, bool countProgress, std::string& problem)
    {
        const int channels = mainChannels();
        auto finalWriter = SoundWriter::open (target(), job.outputFormat, options.dither, metadata->carried(), problem);
        if (finalWriter == nullptr || ! scratch.rewind (problem))
            return false;
        std::optional<MeasuringThreads<double>> measuring;
        if (meter != nullptr)
            measuring.emplace (channels, MeasuringThreads<double>::Signals { false, false, true },
                               std::vector<MeasuringThreads<double>::Meter> {
                                   [meter] (const auto& s) { meter->add (s[MeasuringThreads<double>::written], s.count); } });

        constexpr int kFrames = 8192;
        juce::AudioBuffer<double> normalised (channels, kFrames), written (channels, kFrames);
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
            if (! finalWriter->write (samples, measuring ? written.getArrayOfWritePointers() : nullptr, n, problem))
                return false;
            if (measuring)
                measuring->add ({ nullptr, nullptr, written.getArrayOfReadPointers() }, n);
            done += n;
            if (countProgress)
                framesDone += n;
        }
        return (! measuring || measuring->finish (problem)) && finishWriting (*finalWriter, meter != nullptr ? meter->summary() : LoudnessSummary {}, problem);
    }

    // The output completed, with its metadata and the loudness of what was written.
    bool finishWriting (SoundWriter& w, const LoudnessSummary& written, std::string& problem)
    {
        result.clippedSamples = w.clipping().samples;
        clippedPeak = w.clipping().largest;
        result.outputContainer = w.containerName();
        return w.close (metadata->withLoudness (written), problem);
    }

    // What the written file holds that was not asked for.
    void warnAboutTheOutput()
    {
        if (result.clippedSamples > 0)
            result.warnings.push_back (job.output + ": " + counted (result.clippedSamples, "sample", "samples") + " clipped, up to "
                                       + decibels (clippedPeak, "%.1f") + " dB over full scale");
        const auto& n = result.normalize;
        if (! n.on || n.reached())
            return;
        char line[200];
        if (n.limitedByTruePeak)
            std::snprintf (line, sizeof line, "%.2f LUFS, %.2f LU short of the %.2f LUFS target, held back by the %.2f dBTP true-peak ceiling",
                           result.after.integratedLufs, -n.offTargetLu, n.targetLufs, n.truePeakCeilingDbtp);
        else
            std::snprintf (line, sizeof line, "%.2f LUFS, %.2f LU %s the %.2f LUFS target: no gain reaches it within %.2f LU",
                           result.after.integratedLufs, std::abs (n.offTargetLu), n.offTargetLu > 0.0 ? "over" : "under", n.targetLufs,
                           NormalizeResult::kToleranceLu);
        result.warnings.push_back (job.output + ": " + line);
    }

    // Each kind of the input's metadata the output could not carry.
    void warnAboutTheMetadata()
    {
        result.metadata = metadata->summary();
        const auto lines = metadata->warnings (job.output);
        result.warnings.insert (result.warnings.end(), lines.begin(), lines.end());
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
    std::optional<JobMetadata> metadata;
    std::unique_ptr<SoundWriter> writer;
    ScratchFile scratch;
    std::vector<Sample> interleaved;
    std::unique_ptr<LoudnessMeter> before, after;
    std::unique_ptr<ReconstructionPeakMeter> reconstruction;
    RideMeter ride;
    double clippedPeak = 0.0;
};
} // namespace

double truePeakRoundingSlack (int format, bool dither)
{
    static const double widest = std::max (TruePeakMeter (1, 44100).largestGain(), ReconstructionPeakMeter (1).largestGain());
    return widest * SampleEncoder::largestError (format, dither);
}

bool renderJob (const Job& job, const Options& options, bool measure, std::atomic<int64_t>& framesDone, JobResult& result,
                CommitMark& mark, std::string& error)
{
    if (needsDoublePrecision (job.inputFormat.format))
        return Render<double> (job, options, measure, framesDone, result, mark).run (error);
    return Render<float> (job, options, measure, framesDone, result, mark).run (error);
}
} // namespace quillmar::render
