#include "Report.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace quillmar::render
{
namespace
{
std::string fixed (double v, int decimals, bool sign = false)
{
    if (! std::isfinite (v))
        return v < 0 ? "-inf" : "n/a";
    char text[48];
    std::snprintf (text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, v);
    return text;
}

std::string jsonNumber (double v, int decimals)
{
    return std::isfinite (v) ? fixed (v, decimals) : "null";
}

std::string jsonString (const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char> (c);
        else if (c < 0x20)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        else
            out += static_cast<char> (c);
    }
    return out + "\"";
}

std::string settingsLine (const AppliedSettings& s)
{
    return "Level " + fixed (s.levelDb(), 3) + " dB, Sense " + fixed (s.senseDb(), 2) + " dB, Amount "
           + fixed (s.amountPercent(), 1) + " %, SideChain " + fixed (s.sideChainPercent(), 1) + " %"
           + (s.enabled ? "" : " (bypassed)");
}

std::string jsonLoudness (const LoudnessSummary& l)
{
    return "{\"integrated_lufs\": " + jsonNumber (l.integratedLufs, 2) + ", \"loudness_range_lu\": " + jsonNumber (l.rangeLu, 2)
           + ", \"true_peak_dbtp\": " + jsonNumber (l.truePeakDbtp, 2) + "}";
}
} // namespace

std::string textReport (const std::vector<Job>& jobs, const std::vector<JobResult>& results)
{
    std::ostringstream out;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto& r = results[i];
        if (! r.done)
            continue;
        char row[160];
        out << jobs[i].input << " -> " << jobs[i].output << "\n";
        out << "  settings    " << settingsLine (r.settings) << "\n";
        std::snprintf (row, sizeof row, "  %-12s%14s%14s\n", "", "before", "after");
        out << row;
        const struct
        {
            const char* name;
            double before, after;
            const char* unit;
        } rows[] = {
            { "integrated", r.before.integratedLufs, r.after.integratedLufs, "LUFS" },
            { "range", r.before.rangeLu, r.after.rangeLu, "LU" },
            { "true peak", r.before.truePeakDbtp, r.after.truePeakDbtp, "dBTP" },
        };
        for (const auto& m : rows)
        {
            std::snprintf (row, sizeof row, "  %-12s%9s %-4s%9s %s\n", m.name, fixed (m.before, 1).c_str(), m.unit,
                           fixed (m.after, 1).c_str(), m.unit);
            out << row;
        }
        if (r.ride.measured)
            out << "  ride        " << fixed (r.ride.smallestDb, 1, true) << " dB to " << fixed (r.ride.largestDb, 1, true)
                << " dB, mean " << fixed (r.ride.meanDb, 1, true) << " dB\n";
        else
            out << "  ride        none (the input is silent)\n";
    }
    return out.str();
}

std::string jsonReport (const std::vector<Job>& jobs, const std::vector<JobResult>& results)
{
    std::ostringstream out;
    out << "{\"files\": [";
    bool first = true;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto& r = results[i];
        if (! r.done)
            continue;
        const auto& s = r.settings;
        out << (first ? "\n" : ",\n") << "  {\"input\": " << jsonString (jobs[i].input)
            << ", \"output\": " << jsonString (jobs[i].output)
            << ", \"plot\": " << (jobs[i].plot.empty() ? std::string ("null") : jsonString (jobs[i].plot))
            << ",\n   \"input_format\": " << jsonString (containerName (jobs[i].inputFormat.format) + " " + sampleTypeName (jobs[i].inputFormat.format))
            << ", \"output_format\": " << jsonString (containerName (jobs[i].outputFormat.format) + " " + sampleTypeName (jobs[i].outputFormat.format))
            << ", \"sample_rate\": " << jobs[i].inputFormat.sampleRate
            << ", \"channels\": " << jobs[i].inputFormat.channels
            << ", \"frames\": " << r.frames
            << ",\n   \"settings\": {\"level_db\": " << jsonNumber (s.levelDb(), 3) << ", \"sense_db\": " << jsonNumber (s.senseDb(), 3)
            << ", \"amount_percent\": " << jsonNumber (s.amountPercent(), 1) << ", \"sidechain_percent\": " << jsonNumber (s.sideChainPercent(), 1)
            << ", \"enabled\": " << (s.enabled ? "true" : "false") << "}"
            << ",\n   \"before\": " << jsonLoudness (r.before)
            << ",\n   \"after\": " << jsonLoudness (r.after)
            << ",\n   \"ride\": ";
        if (r.ride.measured)
            out << "{\"min_gain_db\": " << jsonNumber (r.ride.smallestDb, 2) << ", \"max_gain_db\": " << jsonNumber (r.ride.largestDb, 2)
                << ", \"mean_gain_db\": " << jsonNumber (r.ride.meanDb, 2) << "}";
        else
            out << "null";
        out << "}";
        first = false;
    }
    out << "\n]}\n";
    return out.str();
}
} // namespace quillmar::render
