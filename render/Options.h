#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmar::render
{
// The settings in the units the editor shows. Defaults are the plug-in's.
struct Settings
{
    double levelDb = -6.0;
    double senseDb = -60.0;
    double amountPercent = 100.0;
    double sideChainPercent = 0.0;
    bool bypass = false;
};

enum class ReportFormat
{
    none,
    text,
    json
};

// One constant gain after the processor, toward an integrated loudness.
struct Normalize
{
    bool on = false;
    double targetLufs = -23.0;
    double truePeakCeilingDbtp = -1.0;
};

struct Options
{
    std::vector<std::string> inputs;
    std::string output;       // -o: one input, one output file
    std::string outputFolder; // -O: any number of inputs, same names there
    std::string sideChain;
    Settings settings;
    int blockSize = 512;
    int jobs = 1;
    Normalize normalize;
    std::string plot;
    ReportFormat report = ReportFormat::none;
    bool force = false;
    bool dither = false; // TPDF dither before rounding to an integer sample type
    // The delivery formats' (MP3, Ogg Vorbis, Opus) encoding: a constant
    // bitrate or a variable one of a quality; each format's own default otherwise.
    std::optional<int> bitrateKbps;
    std::optional<double> quality;
    bool stripMetadata = false; // audio only: nothing of the input's metadata is carried
};

struct ParseResult
{
    std::optional<Options> options;
    std::string error; // one line, when options is empty
    bool help = false;
    bool jsonAsked = false; // --report json was among the words, even where the rest was wrong
};

ParseResult parseCommandLine (const std::vector<std::string>& args);

const char* usage();

// The exit statuses, as --help and the manual page state them.
constexpr int kFileError = 1;
constexpr int kUsageError = 2;
constexpr int kWrittenWithWarnings = 3;

// The bitrates --bitrate takes before each format's own limits.
constexpr int kLowestBitrateKbps = 6;
constexpr int kHighestBitrateKbps = 512;

// The largest host block and batch size the tool accepts.
constexpr int kMaxBlockSize = 65536;
constexpr int kMaxJobs = 64;
} // namespace quillmar::render
