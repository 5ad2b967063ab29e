/*
 * Checks that the CDSP engine gives bit-identical outputs and end states to PlainGainComputer.
 * makeSchedule builds per-frame settings, mono stretches and flushed sidechains, then runs the
 * plain steps to get the expected outputs. The engine is then driven either frame by frame through
 * DoProcess or in in-place runs through ProcessFrames. Each case uses a given sample rate and
 * signal material. Separate tests compare internal filter and follower states after one long run,
 * and check that the lift logarithm shortcut is not taken just above the target.
 */
#include "PlainGainComputer.h"
#include "VariedSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Compares stored bits, so 0.0 and -0.0 count as different while identical NaNs match; == would
// get both cases the other way round.
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

// Exact ends of each range turn up often: they are where shortcuts live.
double pickValue (SignalRandom& rnd)
{
    // Cases 0 and 1 force the range ends; other draws give a multiple of 0.001 from below(1001).
    switch (rnd.below (5))
    {
        case 0: return 0.0;
        case 1: return 1.0;
        default: return rnd.below (1001) / 1000.0;
    }
}

// Settings that change at random frames, and stretches of mono: the inputs
// the engine meets, with the outputs the plain steps give for them.
struct Schedule
{
    std::vector<CDSP::FrameSettings> settings;
    std::vector<char> mono;
    std::vector<double> right;           // channel 0 again where mono
    std::vector<double> scLeft, scRight; // flushed, as the callback hands them over
    std::vector<double> outLeft, outRight; // from the plain steps
    bool subnormalStates = false;          // whether the plain steps' states went through them
};

// In mono frames neither side may write the right output, so a write there shows up as a value
// other than this one.
constexpr double kUnwritten = -12345.0;

Schedule makeSchedule (const VariedSignal& sig, const CDSP& prepared)
{
    Schedule s;
    const size_t frames = (size_t) sig.size();
    s.settings.resize (frames);
    s.mono.resize (frames);
    s.right = sig.right;
    s.scLeft = sig.scLeft;
    s.scRight = sig.scRight;
    s.outLeft.assign (frames, 0.0);
    // The plain steps leave mono frames' right output alone, so those entries keep kUnwritten for
    // the comparison.
    s.outRight.assign (frames, kUnwritten);

    // Fixed seeds make the schedule, and so every expected output, the same on each run.
    SignalRandom rnd (11);
    CDSP::FrameSettings current {};
    bool mono = false;
    for (size_t i = 0; i < frames; ++i)
    {
        // Over the 1,000,000 varied frames this gives about 333 settings changes and about 50 mono
        // toggles.
        if (rnd.below (3000) == 0)
            current = { pickValue (rnd), pickValue (rnd), pickValue (rnd), pickValue (rnd) };
        if (rnd.below (20000) == 0)
            mono = ! mono;
        s.settings[i] = current;
        s.mono[i] = mono;
        // Mono copies left into right for both main and sidechain, so both paths see identical
        // channels.
        if (mono)
        {
            s.right[i] = sig.left[i];
            s.scRight[i] = sig.scLeft[i];
        }
        // Flushed here once, so the plain steps and the engine below read the same sidechain
        // values.
        s.scLeft[i] = PlainGainComputer::flush (s.scLeft[i]);
        s.scRight[i] = PlainGainComputer::flush (s.scRight[i]);
    }

    // Built from the engine after SetSampleRate, which the test calls before makeSchedule.
    PlainGainComputer plain (prepared);
    for (size_t i = 0; i < frames; ++i)
    {
        const auto& p = s.settings[i];
        plain.process (sig.left[i], s.right[i], s.scLeft[i], s.scRight[i], &s.outLeft[i], &s.outRight[i],
                       p.main, p.sense, p.amount, p.sideChain, s.mono[i] != 0);
        // Checked after every frame; the LongSilences cases require at least one subnormal state.
        for (double state : { plain.env[0], plain.env[1], plain.blend, plain.scEnv })
            s.subnormalStates |= std::fpclassify (state) == FP_SUBNORMAL;
    }
    return s;
}

enum class Drive { FrameByFrame, RunsInPlace };
enum class Material { Varied, LongSilences };

struct IdentityCase
{
    double fs;
    Drive drive;
    Material material = Material::Varied;
};


class GainComputerIdentity : public ::testing::TestWithParam<IdentityCase> {};

// The engine takes shortcuts (quotients taken once, cached threshold and
// target, skipped calls whose result is known, states taken to 0 rather than
// through subnormal numbers) and stages runs of frames; none of it may change
// a bit of the output.
TEST_P (GainComputerIdentity, EngineMatchesThePlainStepsBitForBit)
{
    const auto [fs, drive, material] = GetParam();
    const auto sig = material == Material::Varied ? makeVariedSignal (1'000'000, 7, fs) : withLongSilences (fs);
    const int numFrames = sig.size();
    CDSP engine;
    engine.SetSampleRate (fs);
    const auto expected = makeSchedule (sig, engine);
    // Without subnormal states, the engine's step of taking states to 0 would never be exercised,
    // and the case would prove nothing.
    if (material == Material::LongSilences)
    {
        ASSERT_TRUE (expected.subnormalStates) << "the silences are too short to reach subnormal states";
    }

    // The outputs start as copies of the inputs because RunsInPlace reads its inputs from these
    // same buffers.
    std::vector<double> outLeft (sig.left), outRight (expected.right);
    std::vector<double> untouched ((size_t) numFrames, kUnwritten);
    if (drive == Drive::FrameByFrame)
    {
        for (size_t i = 0; i < (size_t) numFrames; ++i)
        {
            const auto& p = expected.settings[i];
            const bool mono = expected.mono[i] != 0;
            // In mono, the right output goes to untouched, which must keep kUnwritten.
            engine.DoProcess (sig.left[i], expected.right[i], expected.scLeft[i], expected.scRight[i],
                              &outLeft[i], mono ? &untouched[i] : &outRight[i],
                              p.main, p.sense, p.amount, p.sideChain, mono);
        }
    }
    else
    {
        // Runs of any length up to several stages, split where mono or the
        // settings change, written over their own inputs.
        const auto sameRun = [&expected] (size_t a, size_t b) {
            const auto& p = expected.settings[a];
            const auto& q = expected.settings[b];
            return expected.mono[a] == expected.mono[b] && p.main == q.main && p.sense == q.sense
                   && p.amount == q.amount && p.sideChain == q.sideChain;
        };
        SignalRandom rnd (5);
        for (int start = 0; start < numFrames;)
        {
            const size_t n = (size_t) start;
            // A random length up to 300, cut to the frames left. The loop then cuts it at the
            // first frame whose mono flag or settings differ. For example, a draw of 250 at start
            // 1000 with a change at 1040 gives 40. Setting count to i also ends the loop.
            int count = std::min (1 + rnd.below (300), numFrames - start);
            for (int i = 1; i < count; ++i)
                if (! sameRun (n, n + (size_t) i))
                    count = i;
            const bool mono = expected.mono[n] != 0;
            // In mono the right input equals the left, so it is read from outLeft.
            double* right = mono ? &outLeft[n] : &outRight[n];
            engine.ProcessFrames<double> ({ &outLeft[n], right, &expected.scLeft[n], &expected.scRight[n],
                                            &outLeft[n], mono ? &untouched[n] : &outRight[n], count, mono },
                                          expected.settings[n]);
            start += count;
        }
    }

    // Stops after five mismatches so one divergence cannot flood the log.
    int mismatches = 0;
    for (size_t i = 0; i < (size_t) numFrames && mismatches < 5; ++i)
    {
        const bool mono = expected.mono[i] != 0;
        // Mono frames compare the untouched buffer, which still holds kUnwritten if nothing wrote
        // it.
        const double right = mono ? untouched[i] : outRight[i];
        if (! sameBits (outLeft[i], expected.outLeft[i]) || ! sameBits (right, expected.outRight[i]))
        {
            ++mismatches;
            ADD_FAILURE() << "frame " << i << (mono ? " (mono)" : "") << ": engine " << outLeft[i] << ", " << right
                          << " vs plain " << expected.outLeft[i] << ", " << expected.outRight[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Drives, GainComputerIdentity,
                          ::testing::Values (IdentityCase { 44100.0, Drive::FrameByFrame },
                                             IdentityCase { 48000.0, Drive::FrameByFrame },
                                             IdentityCase { 96000.0, Drive::FrameByFrame },
                                             IdentityCase { 44100.0, Drive::RunsInPlace },
                                             IdentityCase { 48000.0, Drive::RunsInPlace },
                                             IdentityCase { 44100.0, Drive::FrameByFrame, Material::LongSilences },
                                             IdentityCase { 48000.0, Drive::RunsInPlace, Material::LongSilences }),
                          [] (const auto& info) {
                              // Gives names such as RunsInPlace_fs48000_LongSilences.
                              return std::string (info.param.drive == Drive::FrameByFrame ? "FrameByFrame" : "RunsInPlace")
                                     + "_fs" + std::to_string (static_cast<int> (info.param.fs))
                                     + (info.param.material == Material::LongSilences ? "_LongSilences" : "");
                          });

TEST (GainComputerStates, FiltersAndFollowersEndWhereThePlainStepsEnd)
{
    const auto sig = makeVariedSignal (200000, 8);
    CDSP engine;
    engine.SetSampleRate (48000.0);
    PlainGainComputer plain (engine);
    std::vector<double> outLeft (sig.left), outRight (sig.right);
    // One run of all 200000 frames with fixed settings, against the plain steps frame by frame.
    // Only the states are compared afterwards, not the outputs.
    engine.ProcessFrames<double> ({ sig.left.data(), sig.right.data(), sig.scLeft.data(), sig.scRight.data(),
                                    outLeft.data(), outRight.data(), sig.size(), false },
                                  { 0.3, 0.1, 0.9, 0.6 });
    for (size_t i = 0; i < (size_t) sig.size(); ++i)
    {
        double out[2];
        // The plain steps get flushed sidechain samples, as in makeSchedule.
        plain.process (sig.left[i], sig.right[i], PlainGainComputer::flush (sig.scLeft[i]), PlainGainComputer::flush (sig.scRight[i]),
                       &out[0], &out[1], 0.3, 0.1, 0.9, 0.6, false);
    }

    EXPECT_TRUE (sameBits (engine.m_env[0], plain.env[0]));
    EXPECT_TRUE (sameBits (engine.m_env[1], plain.env[1]));
    EXPECT_TRUE (sameBits (engine.m_blend, plain.blend));
    EXPECT_TRUE (sameBits (engine.m_scEnv, plain.scEnv));
    for (int k = 0; k < 2; ++k)
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE (sameBits (engine.m_x1[k][ch], plain.x1[k][ch]));
            EXPECT_TRUE (sameBits (engine.m_x2[k][ch], plain.x2[k][ch]));
            EXPECT_TRUE (sameBits (engine.m_y1[k][ch], plain.y1[k][ch]));
            EXPECT_TRUE (sameBits (engine.m_y2[k][ch], plain.y2[k][ch]));
        }
}

// The lift skips its logarithm only for a sidechain clearly below the target;
// just above it the lift is computed in full.
TEST (GainComputerShortcuts, ASidechainJustAboveTheTargetIsLiftedExactly)
{
    // Relative margins above the target of 1e-7 and 1e-12.
    for (double above : { 1e-7, 1e-12 })
    {
        CDSP engine;
        engine.SetSampleRate (48000.0);
        PlainGainComputer plain (engine);
        const double target = linearFromDecibels (-6.0);
        const double sideChain = target * (1.0 + above);
        // Both envelopes start at the sidechain value being fed in.
        engine.m_scEnv = plain.scEnv = sideChain;

        double a[2], b[2];
        // With Amount 0 and SideChain 1, only the lift acts on the output, and only the left
        // output is compared.
        engine.DoProcess (0.5, 0.5, sideChain, sideChain, &a[0], &a[1], 0.5, 0.0, 0.0, 1.0, false);
        plain.process (0.5, 0.5, sideChain, sideChain, &b[0], &b[1], 0.5, 0.0, 0.0, 1.0, false);
        EXPECT_TRUE (sameBits (a[0], b[0])) << above << ": " << a[0] << " vs " << b[0];
    }
}
} // namespace
