/*
 * Turns the outcome of each job into a text report for people and a JSON report for programs.
 * textReport skips every outcome without a result and, for each written file, prints the settings,
 * a before/after loudness table, and the normalize and ride lines. jsonReport writes one entry per
 * outcome, with the same keys whether or not the file was written, filling null wherever nothing
 * was read or measured. The helpers keep every JSON string valid UTF-8 and add a hex copy of any
 * file name that is not UTF-8. Non-finite figures read "-inf" or "n/a" in text and null in JSON.
 */
#include "Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace quillmar::render
{
namespace
{
std::string fixed (double v, int decimals, bool sign = false)
{
    // Negative infinity reads "-inf"; NaN and positive infinity read "n/a".
    if (! std::isfinite (v))
        return v < 0 ? "-inf" : "n/a";
    char text[48];
    // With sign a positive value gets its "+", e.g. 1.5 with 2 decimals gives "+1.50".
    std::snprintf (text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, v);
    return text;
}

std::string jsonNumber (double v, int decimals)
{
    // JSON has no literal for infinity or NaN, so any non-finite value becomes null.
    return std::isfinite (v) ? fixed (v, decimals) : "null";
}

// The length of the well-formed UTF-8 sequence at s[i], or 0: no overlong
// forms, no surrogates, nothing past U+10FFFF.
size_t utf8SequenceAt (const std::string& s, size_t i)
{
    // A byte past the end reads as 0, which fails every continuation test, so a sequence cut short
    // by the end of the string gives 0.
    const auto byte = [&s] (size_t at) { return at < s.size() ? static_cast<unsigned char> (s[at]) : 0u; };
    const unsigned lead = byte (i);
    if (lead < 0x80)
        return 1;
    const auto continuation = [&byte] (size_t at, unsigned low = 0x80, unsigned high = 0xbf) {
        return byte (at) >= low && byte (at) <= high;
    };
    // Leads 0xc0 and 0xc1 are left out because they could only encode ASCII in an overlong form.
    if (lead >= 0xc2 && lead <= 0xdf)
        return continuation (i + 1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef)
    {
        // After 0xe0 the second byte must be at least 0xa0 (no overlong form), and after 0xed at
        // most 0x9f (no surrogates), e.g. "\xed\xa0\x80" gives 0.
        const bool second = lead == 0xe0 ? continuation (i + 1, 0xa0) : lead == 0xed ? continuation (i + 1, 0x80, 0x9f) : continuation (i + 1);
        return second && continuation (i + 2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4)
    {
        // After 0xf0 the second byte must be at least 0x90 (no overlong form), and after 0xf4 at
        // most 0x8f (nothing past U+10FFFF); leads 0xf5 to 0xff and stray continuation bytes fall
        // through to 0.
        const bool second = lead == 0xf0 ? continuation (i + 1, 0x90) : lead == 0xf4 ? continuation (i + 1, 0x80, 0x8f) : continuation (i + 1);
        return second && continuation (i + 2) && continuation (i + 3) ? 4 : 0;
    }
    return 0;
}

bool isUtf8 (const std::string& s)
{
    for (size_t i = 0; i < s.size();)
    {
        const size_t length = utf8SequenceAt (s, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Always valid UTF-8: a byte that does not belong to a well-formed sequence
// becomes U+FFFD.
std::string jsonString (const std::string& s)
{
    std::string out = "\"";
    for (size_t i = 0; i < s.size();)
    {
        const auto c = static_cast<unsigned char> (s[i]);
        const size_t length = utf8SequenceAt (s, i);
        // Each bad byte becomes its own U+FFFD and the loop moves on by one byte, so "\xe2(" gives
        // U+FFFD and then "(".
        if (length == 0)
            out += "\xef\xbf\xbd";
        else if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char> (c);
        else if (c < 0x20)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        else
            out.append (s, i, length);
        // The length is 0 for a bad byte; taking at least 1 keeps the loop moving forward.
        i += std::max<size_t> (length, 1);
    }
    return out + "\"";
}

// A file name as a JSON member, and where it is not UTF-8 (file names are
// bytes), the exact bytes in hexadecimal as "NAME_hex" beside it.
std::string jsonName (const char* member, const std::string& name)
{
    // The name always appears, with bad bytes replaced; the exact bytes follow only when they are
    // not UTF-8, e.g. "a\xff" also gives "input_hex": "61ff".
    std::string out = "\"" + std::string (member) + "\": " + jsonString (name);
    if (isUtf8 (name))
        return out;
    out += ", \"" + std::string (member) + "_hex\": \"";
    for (unsigned char c : name)
    {
        char hex[3];
        std::snprintf (hex, sizeof hex, "%02x", c);
        out += hex;
    }
    return out + "\"";
}

std::string jsonNormalize (const NormalizeResult& n)
{
    if (! n.on)
        return "null";
    return "{\"target_lufs\": " + jsonNumber (n.targetLufs, 2) + ", \"true_peak_ceiling_dbtp\": " + jsonNumber (n.truePeakCeilingDbtp, 2)
           + ", \"gain_db\": " + jsonNumber (n.gainDb, 2) + ", \"limited_by_true_peak\": " + (n.limitedByTruePeak ? "true" : "false")
           + ", \"off_target_lu\": " + (n.measurable ? jsonNumber (n.offTargetLu, 2) : std::string ("null")) + "}";
}

std::string normalizeLine (const NormalizeResult& n, double afterLufs)
{
    // The cases are tested in order: nothing to measure, held back by the true-peak ceiling,
    // target missed, target reached.
    if (! n.measurable)
        return "no gain: the output has no loudness to measure (silent, or all of it under the -70 LUFS gate)";
    if (n.limitedByTruePeak)
        return fixed (n.gainDb, 2, true) + " dB toward " + fixed (n.targetLufs, 1) + " LUFS, held back by the "
               + fixed (n.truePeakCeilingDbtp, 1) + " dBTP true-peak ceiling: " + fixed (n.targetLufs - afterLufs, 1)
               + " LU short of the target";
    if (! n.reached())
        return fixed (n.gainDb, 2, true) + " dB toward " + fixed (n.targetLufs, 1) + " LUFS, the closest any gain comes: "
               + fixed (std::abs (n.offTargetLu), 2) + " LU " + (n.offTargetLu > 0.0 ? "over" : "under") + " the target";
    return fixed (n.gainDb, 2, true) + " dB to " + fixed (n.targetLufs, 1) + " LUFS";
}

std::string jsonLoudness (const LoudnessSummary& l)
{
    return "{\"integrated_lufs\": " + jsonNumber (l.integratedLufs, 2) + ", \"loudness_range_lu\": " + jsonNumber (l.rangeLu, 2)
           + ", \"true_peak_dbtp\": " + jsonNumber (l.truePeakDbtp, 2) + "}";
}
} // namespace

std::string settingsLine (const AppliedSettings& s)
{
    // For example, level 0.5 gives 12 × 0.5 − 12 = -6.000 dB, and sense 0 gives -60.00 dB.
    return "Level " + fixed (s.levelDb(), 3) + " dB, Sense " + fixed (s.senseDb(), 2) + " dB, Amount "
           + fixed (s.amountPercent(), 1) + " %, SideChain " + fixed (s.sideChainPercent(), 1) + " %"
           + (s.enabled ? "" : " (bypassed)");
}

std::string textReport (const std::vector<JobOutcome>& outcomes)
{
    std::ostringstream out;
    for (const auto& outcome : outcomes)
    {
        // Outcomes with no result, where no output was written, are left out of the text report.
        if (outcome.result == nullptr)
            continue;
        const auto& r = *outcome.result;
        char row[160];
        out << outcome.job->input << " -> " << outcome.job->output << "\n";
        out << "  settings    " << settingsLine (r.settings) << "\n";
        // A 12-wide label column, then two 14-wide columns; each row below prints a 9-wide number,
        // a space and a 4-wide unit (14 characters), so the values sit under "before" and "after".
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
        if (r.normalize.on)
            out << "  normalize   " << normalizeLine (r.normalize, r.after.integratedLufs) << "\n";
        // An unmeasured ride prints "none" instead of figures that would otherwise be ±infinity.
        if (r.ride.measured)
            out << "  ride        " << fixed (r.ride.smallestDb, 1, true) << " dB to " << fixed (r.ride.largestDb, 1, true)
                << " dB, mean " << fixed (r.ride.meanDb, 1, true) << " dB\n";
        else
            out << "  ride        none (the input is silent)\n";
    }
    return out.str();
}

namespace
{
std::string jsonOrNull (bool known, const std::string& json) { return known ? json : "null"; }

std::string jsonStrings (const std::vector<std::string>& lines)
{
    std::string out = "[";
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i > 0 ? ", " : "") + jsonString (lines[i]);
    return out + "]";
}

// What the output carried of the input's metadata, by kind, and what it
// dropped, with why. Kinds can hold bytes from the file: jsonString makes
// them valid UTF-8.
std::string jsonMetadata (const metadata::Summary& m)
{
    std::string dropped = "[";
    for (size_t i = 0; i < m.dropped.size(); ++i)
        dropped += (i > 0 ? ", " : "") + std::string ("{\"kind\": ") + jsonString (m.dropped[i].kind) + ", \"reason\": " + jsonString (m.dropped[i].reason) + "}";
    return "{\"carried\": " + jsonStrings (m.carried) + ", \"tags\": " + jsonStrings (m.tags) + ", \"dropped\": " + dropped + "]}";
}

std::string jsonEntry (const JobOutcome& outcome)
{
    const Job& job = *outcome.job;
    const JobResult* r = outcome.result;
    // A format with no channels means the input was never read, so the format, rate and channel
    // fields are null.
    const bool read = job.inputFormat.channels > 0;
    // What the writer names its container: a delivery format's as an input's ("MPEG", "Ogg").
    const auto& format = job.outputFormat;
    // A written job reports the container as the writer named it, so a WAV that grew past 4 GiB
    // shows "RF64"; otherwise the name comes from the planned format.
    const std::string container = r != nullptr ? r->outputContainer
                                  : isLossy (format.container) ? containerName (format.layout.format) : containerName (format.container);
    std::ostringstream out;
    out << "  {" << jsonName ("input", job.input) << ", " << jsonName ("output", job.output) << ", "
        << (job.plot.empty() ? std::string ("\"plot\": null") : jsonName ("plot", job.plot))
        << ",\n   \"written\": " << (r != nullptr ? "true" : "false")
        << ", \"error\": " << jsonOrNull (! outcome.error.empty(), jsonString (outcome.error))
        << ", \"warnings\": " << jsonStrings (r != nullptr ? r->warnings : std::vector<std::string> {})
        << ",\n   \"input_format\": " << jsonOrNull (read, jsonString (containerName (job.inputFormat.format) + " " + sampleTypeName (job.inputFormat.format)))
        << ", \"output_format\": "
        << jsonOrNull (read && format.layout.channels > 0, jsonString (container + " " + sampleTypeName (format.layout.format)))
        << ", \"sample_rate\": " << jsonOrNull (read, std::to_string (job.inputFormat.sampleRate))
        << ", \"channels\": " << jsonOrNull (read, std::to_string (job.inputFormat.channels));
    // With no result, every figure is still present as null, so programs reading the report find
    // the same keys in each entry.
    if (r == nullptr)
    {
        out << ", \"frames\": null, \"frames_promised\": null, \"nonfinite_samples\": null, \"clipped_samples\": null"
            << ",\n   \"settings\": null, \"before\": null, \"after\": null, \"normalize\": null, \"ride\": null, \"metadata\": null}";
        return out.str();
    }
    const auto& s = r->settings;
    out << ", \"frames\": " << r->frames
        << ", \"frames_promised\": " << jsonOrNull (r->framesPromised > 0, std::to_string (r->framesPromised))
        << ", \"nonfinite_samples\": " << r->nonFiniteSamples << ", \"clipped_samples\": " << r->clippedSamples
        << ",\n   \"settings\": {\"level_db\": " << jsonNumber (s.levelDb(), 3) << ", \"sense_db\": " << jsonNumber (s.senseDb(), 3)
        << ", \"amount_percent\": " << jsonNumber (s.amountPercent(), 1) << ", \"sidechain_percent\": " << jsonNumber (s.sideChainPercent(), 1)
        << ", \"enabled\": " << (s.enabled ? "true" : "false") << "}"
        << ",\n   \"before\": " << jsonLoudness (r->before)
        << ",\n   \"after\": " << jsonLoudness (r->after)
        << ",\n   \"normalize\": " << jsonNormalize (r->normalize)
        << ",\n   \"ride\": ";
    if (r->ride.measured)
        out << "{\"min_gain_db\": " << jsonNumber (r->ride.smallestDb, 2) << ", \"max_gain_db\": " << jsonNumber (r->ride.largestDb, 2)
            << ", \"mean_gain_db\": " << jsonNumber (r->ride.meanDb, 2) << "}";
    else
        out << "null";
    out << ",\n   \"metadata\": " << jsonMetadata (r->metadata) << "}";
    return out.str();
}
} // namespace

std::string jsonReport (const std::vector<JobOutcome>& outcomes, const std::string& runError)
{
    std::string out = "{\"files\": [";
    // The first entry follows a newline and each later one follows ",\n", so each entry starts on
    // its own line.
    for (size_t i = 0; i < outcomes.size(); ++i)
        out += (i > 0 ? ",\n" : "\n") + jsonEntry (outcomes[i]);
    // An empty run error gives null, so a run without one still carries the key.
    return out + "\n], \"error\": " + jsonOrNull (! runError.empty(), jsonString (runError)) + "}\n";
}
} // namespace quillmar::render
