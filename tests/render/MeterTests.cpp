// The renderer's meters against libebur128's own measurements. The true
// peak is libebur128's to the bit: for float and double samples, mono and
// stereo, at the rates where libebur128 oversamples four times, twice and
// not at all, however the signal is cut into stretches. The integrated
// loudness, loudness range and short-term loudness, gated from 100 ms parts,
// are libebur128's within rounding, quiet material at the gates included.

#include "IndependentMeters.h"

#include <render/Loudness.h>
#include <render/ReconstructionPeak.h>
#include <render/TruePeak.h>

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace quillmar::testing;
using quillmar::render::LoudnessMeter;
using quillmar::render::ReconstructionPeakMeter;
using quillmar::render::TruePeakMeter;

// The programme with inter-sample overs: a quarter-rate tone sampled 45
// degrees off its crests, whose samples stay at 0.71 of its true peak of 1.
ExactChannels withOvers (int numChannels, int frames, int rate)
{
    auto out = finerThanFloat (programme (numChannels, frames, rate, 5));
    for (auto& channel : out)
        for (int i = frames / 3; i < frames / 3 + 400; ++i)
            channel[static_cast<size_t> (i)] = std::sin (M_PI / 2.0 * i + M_PI / 4.0);
    return out;
}

double libebur128TruePeak (const ExactChannels& signal, int rate, bool asFloats)
{
    const size_t numChannels = signal.size(), frames = signal[0].size();
    ebur128_state* state = ebur128_init (static_cast<unsigned> (numChannels), static_cast<unsigned long> (rate), EBUR128_MODE_TRUE_PEAK);
    std::vector<double> doubles (frames * numChannels);
    std::vector<float> floats (frames * numChannels);
    for (size_t i = 0; i < frames; ++i)
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            doubles[i * numChannels + ch] = signal[ch][i];
            floats[i * numChannels + ch] = static_cast<float> (signal[ch][i]);
        }
    asFloats ? ebur128_add_frames_float (state, floats.data(), frames) : ebur128_add_frames_double (state, doubles.data(), frames);
    double peak = 0.0;
    for (unsigned ch = 0; ch < numChannels; ++ch)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, ch, &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    ebur128_destroy (&state);
    return peak;
}

// The signal as Sample, into the meter in stretches of `stretch` frames.
template <typename Sample, typename Meter>
void addInStretches (Meter& meter, const ExactChannels& signal, int stretch)
{
    std::vector<std::vector<Sample>> samples;
    for (const auto& channel : signal)
        samples.emplace_back (channel.begin(), channel.end());
    const int frames = static_cast<int> (signal[0].size());
    for (int start = 0; start < frames; start += stretch)
    {
        std::vector<const Sample*> channels;
        for (const auto& channel : samples)
            channels.push_back (channel.data() + start);
        meter.add (channels.data(), std::min (stretch, frames - start));
    }
}

template <typename Sample>
double ourTruePeak (const ExactChannels& signal, int rate, int stretch)
{
    TruePeakMeter meter (static_cast<int> (signal.size()), rate);
    addInStretches<Sample> (meter, signal, stretch);
    return meter.peak();
}

TEST (TruePeak, IsLibebur128sToTheBit)
{
    for (int rate : { 44100, 48000, 96000, 176400, 192000 })
        for (int numChannels : { 1, 2 })
            for (int stretch : { 1, 7, 512, 3001, 100000 })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (numChannels) + " channels, stretches of "
                              + std::to_string (stretch));
                const auto signal = withOvers (numChannels, rate / 2, rate);
                const double floatPeak = ourTruePeak<float> (signal, rate, stretch);
                const double doublePeak = ourTruePeak<double> (signal, rate, stretch);
                EXPECT_EQ (floatPeak, libebur128TruePeak (signal, rate, true));
                EXPECT_EQ (doublePeak, libebur128TruePeak (signal, rate, false));
                if (rate < 192000)
                {
                    EXPECT_GT (doublePeak, 0.99) << "the overs between the samples are found";
                }
            }
}

struct Libebur128Loudness
{
    double integrated, range;
    std::vector<double> shortTerm; // every 100 ms
};

Libebur128Loudness libebur128Loudness (const ExactChannels& signal, int rate)
{
    const size_t numChannels = signal.size(), frames = signal[0].size();
    ebur128_state* state = ebur128_init (static_cast<unsigned> (numChannels), static_cast<unsigned long> (rate),
                                         EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S);
    if (numChannels == 1)
        ebur128_set_channel (state, 0, EBUR128_DUAL_MONO);
    Libebur128Loudness l {};
    const size_t part = static_cast<size_t> (rate) / 10;
    std::vector<double> interleaved (part * numChannels);
    for (size_t start = 0; start + part <= frames; start += part)
    {
        for (size_t i = 0; i < part; ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
                interleaved[i * numChannels + ch] = signal[ch][start + i];
        ebur128_add_frames_double (state, interleaved.data(), part);
        double shortTerm = 0.0;
        ebur128_loudness_shortterm (state, &shortTerm);
        l.shortTerm.push_back (shortTerm);
    }
    ebur128_loudness_global (state, &l.integrated);
    ebur128_loudness_range (state, &l.range);
    ebur128_destroy (&state);
    return l;
}

TEST (Loudness, IsLibebur128sWithinRounding)
{
    // Down to -85 dB the programme's pauses and quiet bursts straddle the
    // -70 LUFS gate; at -100 dB nothing passes it.
    for (double scaleDb : { 0.0, -20.0, -55.0, -70.0, -100.0 })
        for (int numChannels : { 1, 2 })
            for (int rate : { 44100, 48000 })
            {
                SCOPED_TRACE (std::to_string (scaleDb) + " dB, " + std::to_string (numChannels) + " channels, " + std::to_string (rate) + " Hz");
                auto signal = finerThanFloat (programme (numChannels, 12 * rate + 777, rate, 9));
                for (auto& channel : signal)
                    for (auto& v : channel)
                        v *= std::pow (10.0, scaleDb / 20.0);
                const auto expected = libebur128Loudness (signal, rate);

                LoudnessMeter meter (numChannels, rate, {});
                const int frames = static_cast<int> (signal[0].size());
                for (int start = 0; start < frames; start += 1000)
                {
                    std::vector<const double*> channels;
                    for (const auto& channel : signal)
                        channels.push_back (channel.data() + start);
                    meter.add (channels.data(), std::min (1000, frames - start));
                }
                const auto summary = meter.summary();
                if (std::isfinite (expected.integrated))
                {
                    EXPECT_NEAR (summary.integratedLufs, expected.integrated, 1e-9);
                }
                else
                {
                    EXPECT_EQ (summary.integratedLufs, expected.integrated);
                }
                EXPECT_NEAR (summary.rangeLu, expected.range, 1e-9);
                ASSERT_EQ (meter.shortTerm().size(), expected.shortTerm.size());
                for (size_t i = 0; i < expected.shortTerm.size(); ++i)
                    if (std::isfinite (expected.shortTerm[i]))
                    {
                        ASSERT_NEAR (meter.shortTerm()[i], expected.shortTerm[i], 1e-4) << "point " << i;
                    }
            }
}
} // namespace

namespace
{
double reconstructionPeakDb (const ExactChannels& signal, int stretch)
{
    ReconstructionPeakMeter meter (static_cast<int> (signal.size()));
    addInStretches<double> (meter, signal, stretch);
    meter.finish();
    return 20.0 * std::log10 (meter.peak());
}

// The 16x reconstruction reads what a 32x one through a longer filter reads,
// within its 0.04 dB between points (and less than its margin), however
// long the signal and however it is cut into stretches: tones near 0.45 of
// the sample rate, whose crests fall between the samples, steps and
// impulses with their ringing, at the start and end of a signal too.
TEST (ReconstructionPeak, ReadsTheWaveformBetweenTheSamples)
{
    const auto sine = [] (int frames, double cycles, double phase) {
        ExactChannels out (1, std::vector<double> (static_cast<size_t> (frames)));
        for (int i = 0; i < frames; ++i)
            out[0][static_cast<size_t> (i)] = 0.5 * std::sin (2.0 * M_PI * cycles * i + phase);
        return out;
    };
    std::vector<std::pair<const char*, ExactChannels>> signals {
        { "tone at 0.45", sine (4099, 0.45 * 1.0003, 0.3) },
        { "tone at 0.3", sine (777, 0.3, 1.1) },
        { "one sample", ExactChannels { { 0.9 } } },
        { "impulse", ExactChannels { std::vector<double> (1025, 0.0) } },
        { "step", ExactChannels { std::vector<double> (3000, 0.0) } },
        { "programme", withOvers (2, 6001, 48000) },
    };
    signals[3].second[0][512] = -0.8;
    std::fill (signals[4].second[0].begin() + 1500, signals[4].second[0].end(), 0.7);
    for (const auto& [name, signal] : signals)
    {
        SCOPED_TRACE (name);
        const double expected = reconstructedPeakDb (signal);
        const double whole = reconstructionPeakDb (signal, 1 << 20);
        EXPECT_NEAR (whole, expected, 0.04);
        for (int stretch : { 1, 7, 512, 1031 })
            EXPECT_EQ (reconstructionPeakDb (signal, stretch), whole) << "in stretches of " << stretch;
    }
}
} // namespace
