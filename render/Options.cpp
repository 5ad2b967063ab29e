/*
 * Turns the command line's words into Options, or into an error message or a help request. Valued
 * options are looked up in a table of readers that store into a local Options and leave a message
 * in a shared error string on failure. Numbers are checked for being finite, in range and, for
 * counts, whole; the processor settings take their ranges from their LV2 control ports. After
 * every word is read, checks that span several options decide whether the result gets options or
 * an error.
 */
#include "Options.h"

#include "SoundFormat.h"

#include <plugin/lv2/Ports.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace quillmar::render
{
namespace
{
struct Range
{
    double low, high;
    const char* unit;
};

// %g keeps plain values short, -70 stays "-70", and very large or small values switch to exponent
// form.
std::string formatNumber (double v)
{
    char text[32];
    std::snprintf (text, sizeof text, "%g", v);
    return text;
}

// A finite number filling the whole word, inside the range.
bool readNumber (const std::string& option, const std::string& word, Range range, double& out, std::string& error)
{
    // strtod sets errno only on failure, so it is cleared first to make ERANGE mean this call.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod (word.c_str(), &end);
    // end must reach the word's end, so "-6" passes but "-6dB" fails; "inf" and "nan" parse but
    // are not finite.
    if (word.empty() || end != word.c_str() + word.size() || errno == ERANGE || ! std::isfinite (v))
    {
        error = option + " " + word + ": not a number";
        return false;
    }
    // Both bounds are inclusive. "--normalize 3" gives "--normalize 3: out of range (-70 to 0
    // LUFS)", and with an empty unit no space is added: "--quality 11: out of range (0 to 10)".
    if (v < range.low || v > range.high)
    {
        error = option + " " + word + ": out of range (" + formatNumber (range.low) + " to " + formatNumber (range.high)
                + (range.unit[0] != '\0' ? " " : "") + range.unit + ")";
        return false;
    }
    out = v;
    return true;
}

// A setting's range is its LV2 port's, in the units the editor shows.
Range rangeOf (const char* symbol, const char* unit)
{
    // Minimum and maximum come straight from the port, so the command line accepts what the
    // plugin's control accepts.
    const auto& port = lv2::controlPort (symbol);
    return { port.minimum, port.maximum, unit };
}

bool readCount (const std::string& option, const std::string& word, Range range, int& out, std::string& error)
{
    double v = 0.0;
    if (! readNumber (option, word, range, v, error))
        return false;
    // Range is checked before wholeness, so "2.5" for --jobs is "not a whole number", while "1e1"
    // passes as 10 because strtod reads exponents; the cast then holds a value already inside the
    // range.
    if (v != std::floor (v))
    {
        error = option + " " + word + ": not a whole number";
        return false;
    }
    out = static_cast<int> (v);
    return true;
}
} // namespace

const char* usage()
{
    return "usage: quillmar-render IN... -o OUT | -O DIR [--sidechain FILE] [--level DB] [--sense DB]\n"
           "                       [--amount PERCENT] [--sidechain-amount PERCENT] [--bypass] [--block FRAMES]\n"
           "                       [--jobs N] [--normalize LUFS [--true-peak DBTP]] [--dither]\n"
           "                       [--bitrate KBPS | --quality Q] [--strip-metadata] [--plot PNG]\n"
           "                       [--report json|text] [--force]\n"
           "       quillmar-render -h | --help\n"
           "\n"
           "Levels WAV, RF64, Wave64, AIFF, FLAC, MP3, Ogg Vorbis and Opus files (mono or stereo, 8 to\n"
           "768 kHz) through Quillmar, exactly as a host would. Outputs are .wav (RF64 past 4 GiB), .aiff,\n"
           ".aifc, .flac, .mp3, .ogg (Vorbis) or .opus, and keep the input's chunks, tags and blocks\n"
           "where the format has a place for them.\n"
           "  -o OUT                    output file for a single input (format from its extension)\n"
           "  -O DIR                    output folder for any number of inputs (same names and formats)\n"
           "  --sidechain FILE          sidechain signal, mono or stereo, at the input's sample rate\n"
           "  --level DB                target level, -12 to 0 dB (default -6)\n"
           "  --sense DB                detector threshold, -60 to -30 dB (default -60)\n"
           "  --amount PERCENT          strength of the correction, 0 to 100 % (default 100)\n"
           "  --sidechain-amount PERCENT  strength of the sidechain lift, 0 to 100 % (default 0)\n"
           "  --bypass                  Enable off: the audio passes unchanged\n"
           "  --block FRAMES            host block size, 1 to 65536 (default 512)\n"
           "  --jobs N                  files levelled in parallel, 1 to 64 (default 1)\n"
           "  --normalize LUFS          after the processor, one constant gain to this integrated\n"
           "                            loudness, -70 to 0 LUFS (EBU R128), measured on the file as\n"
           "                            written (an MP3, Ogg or Opus file as it decodes)\n"
           "  --true-peak DBTP          with --normalize: the gain stops short of taking the true\n"
           "                            peak above this, -70 to 0 dBTP (default -1)\n"
           "  --dither                  TPDF dither before rounding to 8, 16, 24 or 32-bit samples\n"
           "                            (off: outputs stay bit for bit what a host renders)\n"
           "  --bitrate KBPS            MP3, Ogg and Opus outputs at this constant bitrate\n"
           "                            (default: MP3 128 kbps, 64 for mono)\n"
           "  --quality Q               MP3, Ogg and Opus outputs at a variable bitrate of this\n"
           "                            quality, 0 to 10, 10 best (default: Ogg and Opus 5)\n"
           "  --strip-metadata          write the audio alone: nothing of the input's chunks, tags\n"
           "                            and blocks is carried\n"
           "  --plot PNG                short-term loudness before and after, as a picture (with\n"
           "                            several inputs, one per output: PNG's name plus -OUTPUTNAME,\n"
           "                            e.g. plot-take.wav.png)\n"
           "  --report json|text        loudness before and after and the gain ride, on standard output\n"
           "                            (JSON: and the metadata carried and dropped)\n"
           "  --force                   replace existing output files\n"
           "  -h, --help                this text\n"
           "  --                        what follows is an input, even if it starts with -\n"
           "\n"
           "Exit status: 0 every output written; 3 written, with warnings (an input shorter than its\n"
           "header, samples that are not numbers, clipping, a loudness target missed, metadata the\n"
           "output has no place for); 1 a file problem (some outputs not written); 2 a wrong command\n"
           "line; 130 interrupted.\n";
}

namespace
{
// Whether the words ask for a JSON report, read on their own so that a
// mistake elsewhere on the line still gets its answer as JSON.
bool asksForJson (const std::vector<std::string>& args)
{
    // The scan stops at "--" because the words after it are inputs; both "--report=json" and
    // "--report json" count.
    for (size_t i = 0; i < args.size() && args[i] != "--"; ++i)
        if (args[i] == "--report=json" || (args[i] == "--report" && i + 1 < args.size() && args[i + 1] == "json"))
            return true;
    return false;
}
// Whether an output is named as a delivery format: -o's own name, or with
// -O an input's, which its output keeps.
bool namesLossyOutput (const Options& options)
{
    // With -o only its name decides; with -O each input's name stands for its output's, and one
    // delivery format among them is enough.
    if (! options.output.empty())
        return namesDeliveryFormat (options.output);
    return std::any_of (options.inputs.begin(), options.inputs.end(), namesDeliveryFormat);
}
} // namespace

ParseResult parseCommandLine (const std::vector<std::string>& args)
{
    ParseResult result;
    // Set before parsing, so an error found anywhere later can still be reported as JSON.
    result.jsonAsked = asksForJson (args);
    Options options;
    std::string error;
    bool truePeakGiven = false;

    using Reader = std::function<bool (const std::string& option, const std::string& value)>;
    // Each reader captures options and error by reference; on failure it returns false with error
    // filled in, and the loop copies that into result.error.
    const std::map<std::string, Reader> valued = {
        { "-o", [&] (auto&, auto& v) { options.output = v; return true; } },
        { "-O", [&] (auto&, auto& v) { options.outputFolder = v; return true; } },
        { "--sidechain", [&] (auto&, auto& v) { options.sideChain = v; return true; } },
        { "--level", [&] (auto& o, auto& v) { return readNumber (o, v, rangeOf ("level", "dB"), options.settings.levelDb, error); } },
        { "--sense", [&] (auto& o, auto& v) { return readNumber (o, v, rangeOf ("sense", "dB"), options.settings.senseDb, error); } },
        { "--amount", [&] (auto& o, auto& v) { return readNumber (o, v, rangeOf ("amount", "%"), options.settings.amountPercent, error); } },
        { "--sidechain-amount", [&] (auto& o, auto& v) { return readNumber (o, v, rangeOf ("sidechain", "%"), options.settings.sideChainPercent, error); } },
        { "--block", [&] (auto& o, auto& v) { return readCount (o, v, { 1.0, kMaxBlockSize, "" }, options.blockSize, error); } },
        { "--jobs", [&] (auto& o, auto& v) { return readCount (o, v, { 1.0, kMaxJobs, "" }, options.jobs, error); } },
        { "--normalize", [&] (auto& o, auto& v) {
              options.normalize.on = true;
              return readNumber (o, v, { -70.0, 0.0, "LUFS" }, options.normalize.targetLufs, error);
          } },
        { "--true-peak", [&] (auto& o, auto& v) {
              // Recorded so that the check after the loop can refuse --true-peak without
              // --normalize, whatever order the two appear in.
              truePeakGiven = true;
              return readNumber (o, v, { -70.0, 0.0, "dBTP" }, options.normalize.truePeakCeilingDbtp, error);
          } },
        { "--bitrate", [&] (auto& o, auto& v) {
              // emplace makes the optional present before the value is read; a failed read ends
              // parsing with an error, so only a successful one is ever kept.
              return readCount (o, v, { kLowestBitrateKbps, kHighestBitrateKbps, "kbps" }, options.bitrateKbps.emplace(), error);
          } },
        { "--quality", [&] (auto& o, auto& v) { return readNumber (o, v, { 0.0, 10.0, "" }, options.quality.emplace(), error); } },
        { "--plot", [&] (auto&, auto& v) { options.plot = v; return true; } },
        { "--report", [&] (auto& o, auto& v) {
              if (v == "text" || v == "json")
              {
                  options.report = v == "text" ? ReportFormat::text : ReportFormat::json;
                  return true;
              }
              error = o + " " + v + ": must be json or text";
              return false;
          } },
    };

    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        std::string word = args[i];
        // "-" and empty words are inputs, and after "--" every word is, even "-h".
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-')
        {
            options.inputs.push_back (word);
            continue;
        }
        if (word == "--")
        {
            optionsEnded = true;
            continue;
        }
        // Help returns at once and ignores the rest: "-h --level x" gives help, while "--level x
        // -h" fails at --level first.
        if (word == "-h" || word == "--help")
        {
            result.help = true;
            return result;
        }
        // Switches take no value: "--force=yes" misses here, splits to "--force", is not in the
        // valued table, and gives "--force: unknown option".
        const std::map<std::string, bool*> switches = { { "--bypass", &options.settings.bypass }, { "--force", &options.force },
                                                         { "--dither", &options.dither }, { "--strip-metadata", &options.stripMetadata } };
        if (const auto found = switches.find (word); found != switches.end())
        {
            *found->second = true;
            continue;
        }

        std::string value;
        bool hasValue = false;
        // Only words starting with "--" split at '=', so "-o=x" is looked up whole and reported as
        // an unknown option.
        if (const auto equals = word.find ('='); word.rfind ("--", 0) == 0 && equals != std::string::npos)
        {
            value = word.substr (equals + 1);
            word = word.substr (0, equals);
            hasValue = true;
        }
        const auto reader = valued.find (word);
        if (reader == valued.end())
        {
            result.error = word + ": unknown option";
            return result;
        }
        if (! hasValue)
        {
            if (i + 1 == args.size())
            {
                result.error = word + ": needs a value";
                return result;
            }
            // The next word is taken as the value even when it starts with '-', so "--level -6"
            // reads -6.
            value = args[++i];
        }
        // "--level=" and an empty following word are both refused here, before any reader runs.
        if (value.empty())
        {
            result.error = word + ": needs a value";
            return result;
        }
        if (! reader->second (word, value))
        {
            result.error = error;
            return result;
        }
    }

    // Only the first failing check is reported; giving both -o and -O, or neither, gives the same
    // message.
    if (options.inputs.empty())
        result.error = "no input file given";
    else if (options.output.empty() == options.outputFolder.empty())
        result.error = "give either -o OUT (one input) or -O DIR";
    else if (! options.output.empty() && options.inputs.size() > 1)
        result.error = "-o " + options.output + ": several inputs need -O DIR";
    else if (truePeakGiven && ! options.normalize.on)
        result.error = "--true-peak: only applies with --normalize";
    else if (options.bitrateKbps && options.quality)
        result.error = "--bitrate and --quality: give one of them (a constant bitrate, or a variable one of a quality)";
    else if ((options.bitrateKbps || options.quality) && ! namesLossyOutput (options))
        result.error = std::string (options.bitrateKbps ? "--bitrate" : "--quality") + ": only applies to .mp3, .ogg and .opus outputs";
    else
        result.options = std::move (options);
    // result.options is set only when every check passed; otherwise result.error holds the reason,
    // or help is set.
    return result;
}
} // namespace quillmar::render
