// Real-time factor of quillmar-render run as a user runs it: a separate
// process reading, levelling and writing 10-minute stereo 48 kHz 24-bit WAV
// files (a dynamic programme with pauses), wall-clock time.
//   OneFile            one file, one job
//   OneFileMeasured    the same with --report json and --plot (loudness,
//                      true peak and ride measured before and after, beside
//                      the rendering on threads of their own)
//   OneFileNormalized  the same with --normalize -16: rendered, measured, then
//                      written with the gain and measured again
//   FourFiles/jobs:1   four files one after the other
//   FourFiles/jobs:2   four files, two at a time
//   OneFileMp3Normalized  one file into a 128 kbps MP3 at -16 LUFS, each
//                      encoding decoded and measured again
//   FfmpegLoudnormMp3TwoPass  the same file through ffmpeg's loudnorm filter,
//                      as its two-pass recipe goes (measure, then normalise
//                      linearly with what was measured), into the same MP3:
//                      no levelling, for comparison
// Counters: x_realtime = seconds of audio per second of wall time;
// x_realtime_per_cpu = seconds of audio per CPU second the renderer used
// (user + system, all its threads): what one core gives when it is not shared.

#include <render/Commands.h>
#include <render/SoundFiles.h>
#include <render/ToolRun.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{
using namespace quillmar::testing;

constexpr int kRate = 48000;
constexpr int kSeconds = 600;
constexpr int kFiles = 4;

const TemporaryFolder& folder()
{
    static const TemporaryFolder f = [] {
        TemporaryFolder made;
        for (int i = 0; i < kFiles; ++i)
            writeSoundFile (made / ("take" + std::to_string (i) + ".wav"), programme (2, kSeconds * kRate, kRate, static_cast<unsigned> (i)),
                            kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        std::filesystem::create_directory (made / "out");
        return made;
    }();
    return f;
}

double childCpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_CHILDREN, &usage);
    return static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Times `once` (which runs programs and says what failed, if anything) as
// wall time, and the CPU time of the programs it ran.
template <typename Once>
void measure (benchmark::State& state, int files, Once once)
{
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double cpuBefore = childCpuSeconds();
        const std::string failure = once();
        cpu += childCpuSeconds() - cpuBefore;
        if (! failure.empty())
            state.SkipWithError (failure.c_str());
    }
    const double audioSeconds = static_cast<double> (files) * kSeconds * static_cast<double> (state.iterations());
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["x_realtime_per_cpu"] = audioSeconds / cpu;
}

void run (benchmark::State& state, std::vector<std::string> args, int files, const std::vector<std::string>& output = { "-O", "out" })
{
    const auto& f = folder();
    args.insert (args.end(), output.begin(), output.end());
    args.push_back ("--force");
    measure (state, files, [&] {
        const auto result = runTool (args, f.path);
        // Written, with warnings (3) counts: the levelled programme's onsets
        // clip the 24-bit output, and -16 LUFS is out of reach under the ceiling.
        return result.exitCode != 0 && result.exitCode != 3 ? result.err : std::string();
    });
}

void OneFile (benchmark::State& state) { run (state, { "take0.wav" }, 1); }

void OneFileMeasured (benchmark::State& state) { run (state, { "take0.wav", "--report", "json", "--plot", "out/plot.png" }, 1); }

void OneFileNormalized (benchmark::State& state) { run (state, { "take0.wav", "--normalize", "-16" }, 1); }

void OneFileMp3Normalized (benchmark::State& state) { run (state, { "take0.wav", "--normalize", "-16" }, 1, { "-o", "out/take0.mp3" }); }

// The value after `"name" : "` in loudnorm's JSON.
std::string loudnormValue (const std::string& log, const std::string& name)
{
    const auto at = log.find ("\"" + name + "\" : \"");
    return at == std::string::npos ? std::string() : log.substr (at + name.size() + 6, log.find ('"', at + name.size() + 6) - (at + name.size() + 6));
}

void FfmpegLoudnormMp3TwoPass (benchmark::State& state)
{
    const auto& f = folder();
    const std::string target = "loudnorm=I=-16:TP=-1:LRA=11";
    measure (state, 1, [&] {
        const auto first = runCommand ("cd '" + f.path + "' && ffmpeg -nostdin -hide_banner -nostats -i take0.wav -af " + target
                                       + ":print_format=json -f null -");
        std::string measured;
        for (const auto& [option, name] : { std::pair<const char*, const char*> { "measured_I", "input_i" }, { "measured_TP", "input_tp" },
                                            { "measured_LRA", "input_lra" }, { "measured_thresh", "input_thresh" }, { "offset", "target_offset" } })
            measured += std::string (":") + option + "=" + loudnormValue (first.output, name);
        const auto second = runCommand ("cd '" + f.path + "' && ffmpeg -nostdin -hide_banner -nostats -y -i take0.wav -af " + target + measured
                                        + ":linear=true -ar 48000 -c:a libmp3lame -b:a 128k out/ffmpeg.mp3");
        return first.status != 0 ? first.output : second.status != 0 ? second.output : std::string();
    });
}

void FourFiles (benchmark::State& state)
{
    std::vector<std::string> args;
    for (int i = 0; i < kFiles; ++i)
        args.push_back ("take" + std::to_string (i) + ".wav");
    args.insert (args.end(), { "--jobs", std::to_string (state.range (0)) });
    run (state, args, kFiles);
}
} // namespace

BENCHMARK (OneFile)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (OneFileMeasured)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
BENCHMARK (OneFileNormalized)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
BENCHMARK (FourFiles)->ArgName ("jobs")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
BENCHMARK (OneFileMp3Normalized)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
BENCHMARK (FfmpegLoudnormMp3TwoPass)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);

BENCHMARK_MAIN();
