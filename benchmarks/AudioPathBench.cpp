// ns per stereo frame on one deterministic signal (noise bursts at varied
// levels, silence, in-band tones, a sidechain):
//   Engine         CDSP::DoProcess alone, frame by frame
//   EngineRuns     CDSP::ProcessFrames on 512-frame runs, as the callback uses it
//   ProcessBlock   the single-precision callback, stereo with a stereo
//                  sidechain, 512-frame blocks, Amount 1, SideChain 0.5, Sense 0.2
//   Floor          three exp and two log10 per frame on the engine's own
//                  arguments: the work every frame is defined to need
//   JuceCompressor juce::dsp::Compressor<float> on the same stereo blocks
// Afterwards the ratios ProcessBlock/Floor and ProcessBlock/JuceCompressor
// are printed, from the fastest repetition when repetitions are asked for.

#include <engine/VariedSignal.h>
#include <plugin/PluginProcessor.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;
constexpr int kFrames = 200 * kBlock; // a little over 2 s
constexpr double kMain = 0.5, kSense = 0.2, kAmount = 1.0, kSideChain = 0.5;

const VariedSignal& signal()
{
    static const VariedSignal sig = makeVariedSignal (kFrames, 42, kFs);
    return sig;
}

// The signal as host blocks: left, right, sidechain left, sidechain right.
const std::vector<juce::AudioBuffer<float>>& hostBlocks()
{
    static const auto blocks = [] {
        const auto& sig = signal();
        std::vector<juce::AudioBuffer<float>> result;
        for (int start = 0; start < kFrames; start += kBlock)
        {
            juce::AudioBuffer<float> block (4, kBlock);
            const std::vector<double>* sources[] = { &sig.left, &sig.right, &sig.scLeft, &sig.scRight };
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    block.setSample (ch, i, (float) (*sources[ch])[(size_t) (start + i)]);
            result.push_back (std::move (block));
        }
        return result;
    }();
    return blocks;
}

void countFrames (benchmark::State& state)
{
    state.counters["s_per_frame"] = benchmark::Counter (kFrames,
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Engine (benchmark::State& state)
{
    const auto& sig = signal();
    CDSP dsp;
    dsp.SetSampleRate (kFs);
    std::vector<double> left (kFrames), right (kFrames);
    for (auto _ : state)
    {
        for (size_t i = 0; i < (size_t) kFrames; ++i)
            dsp.DoProcess (sig.left[i], sig.right[i], sig.scLeft[i], sig.scRight[i], &left[i], &right[i],
                           kMain, kSense, kAmount, kSideChain, false);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    countFrames (state);
}

void ProcessBlock (benchmark::State& state)
{
    QuillmarAudioProcessor processor;
    processor.prepareToPlay (kFs, kBlock);
    *processor.mainParam = (float) kMain;
    *processor.senseParam = (float) kSense;
    *processor.amountParam = (float) kAmount;
    *processor.sideChainParam = (float) kSideChain;
    juce::AudioBuffer<float> buffer (4, kBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (const auto& block : hostBlocks())
        {
            buffer.makeCopyOf (block, true);
            processor.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    countFrames (state);
}

void EngineRuns (benchmark::State& state)
{
    const auto& sig = signal();
    CDSP dsp;
    dsp.SetSampleRate (kFs);
    std::vector<double> left (kFrames), right (kFrames);
    const std::vector<CDSP::FrameSettings> settings (kBlock, { kMain, kSense, kAmount, kSideChain });
    for (auto _ : state)
    {
        for (size_t i = 0; i < (size_t) kFrames; i += kBlock)
            dsp.ProcessFrames ({ &sig.left[i], &sig.right[i], &sig.scLeft[i], &sig.scRight[i], &left[i], &right[i],
                                 settings.data(), kBlock, false });
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    countFrames (state);
}


void Floor (benchmark::State& state)
{
    // The arguments the engine itself meets: its two envelopes for the
    // logarithms, and threshold, correction and lift exponents (the threshold
    // with Sense sweeping, so no call repeats a value).
    const auto& sig = signal();
    CDSP dsp;
    dsp.SetSampleRate (kFs);
    const double ln10 = 2.302585092994046;
    const double L = kMain * 12 - 12;
    std::vector<double> inputEnv (kFrames), sideEnv (kFrames), tArg (kFrames), yArg (kFrames), gArg (kFrames);
    for (size_t i = 0; i < (size_t) kFrames; ++i)
    {
        double out[2];
        dsp.DoProcess (sig.left[i], sig.right[i], sig.scLeft[i], sig.scRight[i], &out[0], &out[1],
                       kMain, kSense, kAmount, kSideChain, false);
        inputEnv[i] = std::max (dsp.m_env[0], 1e-12);
        sideEnv[i] = std::max (dsp.m_scEnv, 1e-12);
        tArg[i] = (30 * ((double) (i % 1000) / 1000) - 60) / 20 * ln10;
        yArg[i] = std::min (20.0, L - 20 * std::log10 (inputEnv[i])) * kAmount / 20 * ln10;
        gArg[i] = std::max (0.0, 20 * std::log10 (sideEnv[i]) - L) * kSideChain / 20 * ln10;
    }
    for (auto _ : state)
    {
        double sum = 0;
        for (size_t i = 0; i < (size_t) kFrames; ++i)
            sum += std::exp (tArg[i]) + std::exp (yArg[i]) + std::exp (gArg[i])
                   + std::log10 (inputEnv[i]) + std::log10 (sideEnv[i]);
        benchmark::DoNotOptimize (sum);
    }
    countFrames (state);
}

void JuceCompressor (benchmark::State& state)
{
    juce::dsp::Compressor<float> compressor;
    compressor.setThreshold (-20.0f);
    compressor.setRatio (4.0f);
    compressor.setAttack (10.0f);
    compressor.setRelease (200.0f);
    compressor.prepare ({ kFs, (juce::uint32) kBlock, 2 });
    juce::AudioBuffer<float> buffer (2, kBlock);
    for (auto _ : state)
    {
        for (const auto& block : hostBlocks())
        {
            buffer.copyFrom (0, 0, block, 0, 0, kBlock);
            buffer.copyFrom (1, 0, block, 1, 0, kBlock);
            juce::dsp::AudioBlock<float> audio (buffer);
            compressor.process (juce::dsp::ProcessContextReplacing<float> (audio));
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    countFrames (state);
}

// On a shared machine the fastest repetition is the steadiest estimate of
// the cost itself, so the ratios use the minimum when there are repetitions.
double fastest (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}

BENCHMARK (Engine)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);
BENCHMARK (EngineRuns)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);
BENCHMARK (ProcessBlock)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);
BENCHMARK (Floor)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);
BENCHMARK (JuceCompressor)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);

// Keeps each benchmark's ns per frame (the minimum when there are repetitions).
class PerFrameReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find ("s_per_frame");
            if (run.error_occurred || counter == run.counters.end())
                continue;
            const bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            const std::string name = run.run_name.function_name;
            if (minimum || (run.run_type == Run::RT_Iteration && minima.count (name) == 0))
                nsPerFrame[name] = counter->second.value * 1e9;
            if (minimum)
                minima[name] = true;
        }
    }

    std::map<std::string, double> nsPerFrame;

private:
    std::map<std::string, bool> minima;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    PerFrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    auto& ns = reporter.nsPerFrame;
    std::printf ("\nns per stereo frame\n");
    for (const char* name : { "Engine", "EngineRuns", "ProcessBlock", "Floor", "JuceCompressor" })
        if (ns.count (name) != 0)
            std::printf ("  %-15s %8.2f\n", name, ns[name]);
    if (ns.count ("ProcessBlock") != 0 && ns.count ("Floor") != 0)
        std::printf ("ProcessBlock / Floor:          %.3f (goal: at most 1.25)\n", ns["ProcessBlock"] / ns["Floor"]);
    if (ns.count ("ProcessBlock") != 0 && ns.count ("JuceCompressor") != 0)
        std::printf ("ProcessBlock / JuceCompressor: %.3f\n", ns["ProcessBlock"] / ns["JuceCompressor"]);
    return 0;
}
