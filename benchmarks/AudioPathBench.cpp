// ns per stereo frame on one deterministic signal (noise bursts at varied
// levels, silence, in-band tones, a sidechain):
//   Engine         CDSP::DoProcess alone, frame by frame
//   EngineRuns     CDSP::ProcessFrames on 512-frame runs of doubles
//   ProcessBlock   the single-precision callback, stereo with a stereo
//                  sidechain, 512-frame blocks, Amount 1, SideChain 0.5, Sense 0.2
//   Lv2Run         the built LV2 plug-in's run() on the same blocks, as a
//                  host calls it: inputs and outputs in buffers of their
//                  own, the settings in the control ports
//   Floor          three exp and two log10 per frame on the engine's own
//                  arguments: the work every frame is defined to need
//   JuceCompressor juce::dsp::Compressor<float> on the same stereo blocks
//   AfterSilence/S the callback on one second of silence that follows the
//                  signal and S seconds of silence: from about 30 s on the
//                  followers and the blend reach subnormal numbers
// EngineRuns, ProcessBlock and Lv2Run also run on three more settings and materials:
//   /Amount0       Amount 0
//   /LoudSideChain SideChain 100 % and a sidechain of noise at 0 dB throughout
//   /QuietSense30  Sense 1 (-30 dB) and the signal 45 dB down
// Afterwards the ratios to the goals are printed, from the medians when
// repetitions are asked for.

#include <engine/VariedSignal.h>
#include <plugin/PluginProcessor.h>

#include <benchmark/benchmark.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kBlock = 512;
constexpr int kFrames = 200 * kBlock; // a little over 2 s
constexpr double kMain = 0.5, kSense = 0.2, kAmount = 1.0, kSideChain = 0.5;

struct Case
{
    const char* suffix;
    double main, sense, amount, sideChain;
    double mainGain;    // applied to the main signal
    bool loudSideChain; // noise at 0 dB in place of the signal's sidechain
};

const Case kCases[] = {
    { "", kMain, kSense, kAmount, kSideChain, 1.0, false },
    { "/Amount0", kMain, kSense, 0.0, kSideChain, 1.0, false },
    { "/LoudSideChain", kMain, kSense, kAmount, 1.0, 1.0, true },
    { "/QuietSense30", kMain, 1.0, kAmount, kSideChain, 0.005623413251903491, false }, // -45 dB
};
const Case& kSignalCase = kCases[0];

const VariedSignal& signal()
{
    static const VariedSignal sig = makeVariedSignal (kFrames, 42, kFs);
    return sig;
}

VariedSignal materialFor (const Case& c)
{
    VariedSignal sig = signal();
    for (auto* ch : { &sig.left, &sig.right })
        for (auto& x : *ch)
            x *= c.mainGain;
    if (c.loudSideChain)
    {
        SignalRandom rnd (3);
        for (auto* ch : { &sig.scLeft, &sig.scRight })
            for (auto& x : *ch)
                x = rnd.between (-1.0, 1.0);
    }
    return sig;
}

// The material as host blocks: left, right, sidechain left, sidechain right.
std::vector<juce::AudioBuffer<float>> hostBlocksOf (const VariedSignal& sig)
{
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
}

const std::vector<juce::AudioBuffer<float>>& hostBlocks()
{
    static const auto blocks = hostBlocksOf (signal());
    return blocks;
}

void apply (QuillmarAudioProcessor& processor, const Case& c)
{
    *processor.mainParam = (float) c.main;
    *processor.senseParam = (float) c.sense;
    *processor.amountParam = (float) c.amount;
    *processor.sideChainParam = (float) c.sideChain;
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

void ProcessBlock (benchmark::State& state, const Case& c)
{
    const auto blocks = hostBlocksOf (materialFor (c));
    QuillmarAudioProcessor processor;
    processor.prepareToPlay (kFs, kBlock);
    apply (processor, c);
    juce::AudioBuffer<float> buffer (4, kBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (const auto& block : blocks)
        {
            buffer.makeCopyOf (block, true);
            processor.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    countFrames (state);
}

// The stereo plug-in of the built LV2 bundle, instantiated as a host does:
// the URID map is all it needs.
class Lv2Plugin
{
public:
    Lv2Plugin()
    {
        library = dlopen (QUILLMAR_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        const auto entry = library != nullptr ? reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor")) : nullptr;
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor != nullptr)
            handle = descriptor->instantiate (descriptor, kFs, "", features);
    }

    ~Lv2Plugin()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        if (library != nullptr)
            dlclose (library);
    }

    bool loaded() const { return handle != nullptr; }

    LV2_URID map (const char* uri)
    {
        const auto [it, added] = uris.emplace (uri, (LV2_URID) uris.size() + 1);
        return it->second;
    }

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;

private:
    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map mapData { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<Lv2Plugin*> (self)->map (uri); } };
    const LV2_Feature mapFeature { LV2_URID__map, &mapData };
    const LV2_Feature* features[2] { &mapFeature, nullptr };
};

void Lv2Run (benchmark::State& state, const Case& c)
{
    const auto blocks = hostBlocksOf (materialFor (c));
    Lv2Plugin plugin;
    if (! plugin.loaded())
    {
        state.SkipWithError ("the LV2 bundle did not load");
        return;
    }

    // Ports: main and sidechain inputs 0 to 3, outputs 4 and 5, then Enable,
    // Level (dB), Sense (dB), Amount (%) and SideChain (%).
    float controls[] = { 1.0f, (float) (12.0 * c.main - 12.0), (float) (30.0 * c.sense - 60.0), (float) (100.0 * c.amount),
                         (float) (100.0 * c.sideChain) };
    for (uint32_t i = 0; i < 5; ++i)
        plugin.descriptor->connect_port (plugin.handle, 6 + i, &controls[i]);
    std::vector<float> left (kBlock), right (kBlock);
    plugin.descriptor->connect_port (plugin.handle, 4, left.data());
    plugin.descriptor->connect_port (plugin.handle, 5, right.data());
    plugin.descriptor->activate (plugin.handle);

    for (auto _ : state)
    {
        for (const auto& block : blocks)
        {
            for (uint32_t ch = 0; ch < 4; ++ch)
                plugin.descriptor->connect_port (plugin.handle, ch, const_cast<float*> (block.getReadPointer ((int) ch)));
            plugin.descriptor->run (plugin.handle, kBlock);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    plugin.descriptor->deactivate (plugin.handle);
    countFrames (state);
}

// A processor that has run the signal and then the given seconds of silence,
// with the benchmark's settings.
struct SilencedProcessor
{
    explicit SilencedProcessor (int seconds)
    {
        processor.prepareToPlay (kFs, kBlock);
        apply (processor, kSignalCase);
        for (const auto& block : hostBlocks())
        {
            buffer.makeCopyOf (block, true);
            processor.processBlock (buffer, midi);
        }
        for (int frames = 0; frames < seconds * (int) kFs; frames += kBlock)
            processSilentBlock();
    }

    void processSilentBlock()
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    QuillmarAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 4, kBlock };
    juce::MidiBuffer midi;
};

void AfterSilence (benchmark::State& state)
{
    const int seconds = (int) state.range (0);
    SilencedProcessor silenced (seconds);
    const CDSP start = *silenced.processor.dsp;
    const int blocks = (int) kFs / kBlock;
    for (auto _ : state)
    {
        *silenced.processor.dsp = start;
        for (int block = 0; block < blocks; ++block)
            silenced.processSilentBlock();
        benchmark::DoNotOptimize (silenced.buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.counters["s_per_frame"] = benchmark::Counter (blocks * kBlock,
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void EngineRuns (benchmark::State& state, const Case& c)
{
    const auto sig = materialFor (c);
    CDSP dsp;
    dsp.SetSampleRate (kFs);
    std::vector<double> left (kFrames), right (kFrames);
    const CDSP::FrameSettings settings { c.main, c.sense, c.amount, c.sideChain };
    for (auto _ : state)
    {
        for (size_t i = 0; i < (size_t) kFrames; i += kBlock)
            dsp.ProcessFrames<double> ({ &sig.left[i], &sig.right[i], &sig.scLeft[i], &sig.scRight[i], &left[i], &right[i],
                                         kBlock, false },
                                       settings);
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

BENCHMARK (Engine)->Unit (benchmark::kMillisecond);
BENCHMARK (Floor)->Unit (benchmark::kMillisecond);
BENCHMARK (JuceCompressor)->Unit (benchmark::kMillisecond);
BENCHMARK (AfterSilence)->Unit (benchmark::kMillisecond)->Arg (10)->DenseRange (29, 32)->Arg (40);

// Keeps each benchmark's ns per frame: the median when there are
// repetitions (the machine is shared, so single runs are noisy).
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
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            std::string name = run.run_name.function_name;
            if (! run.run_name.args.empty())
                name += "/" + run.run_name.args;
            if (median || (run.run_type == Run::RT_Iteration && medians.count (name) == 0))
                nsPerFrame[name] = counter->second.value * 1e9;
            if (median)
                medians.insert (name);
        }
    }

    std::map<std::string, double> nsPerFrame;

private:
    std::set<std::string> medians;
};

void printRatio (std::map<std::string, double>& ns, const std::string& a, const std::string& b, const char* goal)
{
    if (ns.count (a) != 0 && ns.count (b) != 0)
        std::printf ("%-40s %6.3f%s\n", (a + " / " + b).c_str(), ns[a] / ns[b], goal);
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    for (const auto& c : kCases)
    {
        benchmark::RegisterBenchmark ((std::string ("EngineRuns") + c.suffix).c_str(), EngineRuns, c)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((std::string ("ProcessBlock") + c.suffix).c_str(), ProcessBlock, c)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((std::string ("Lv2Run") + c.suffix).c_str(), Lv2Run, c)->Unit (benchmark::kMillisecond);
    }

    PerFrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    auto& ns = reporter.nsPerFrame;
    std::printf ("\nns per stereo frame\n");
    for (const auto& [name, value] : ns)
        std::printf ("  %-30s %8.2f\n", name.c_str(), value);
    for (const auto& c : kCases)
    {
        const std::string suffix = c.suffix;
        printRatio (ns, "ProcessBlock" + suffix, "EngineRuns" + suffix, "  (goal: at most 1.10)");
        printRatio (ns, "ProcessBlock" + suffix, "Floor", &c == &kSignalCase ? "  (goal: at most 1.10)" : "");
        printRatio (ns, "Lv2Run" + suffix, "ProcessBlock" + suffix, "  (goal: at most 1.00)");
    }
    printRatio (ns, "ProcessBlock", "JuceCompressor", "");
    for (const auto& [name, value] : ns)
        if (name.rfind ("AfterSilence/", 0) == 0)
            printRatio (ns, name, "ProcessBlock", "  (goal: at most 1.2)");
    return 0;
}
