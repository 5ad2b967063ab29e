#include "VariedSignal.h"

#include <DSP.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double kFs = 48000.0;
constexpr int kFramesPer10ms = 480;
constexpr int kFramesPer200ms = 9600;

double thresholdOf (double sense) { return linearFromDecibels (30.0 * sense - 60.0); }

CDSP preparedEngine()
{
    CDSP dsp;
    dsp.SetSampleRate (kFs);
    return dsp;
}

// --- Correction ------------------------------------------------------------

struct CorrectionCase
{
    const char* what;
    double inputDb, amount, expectedGain;
};

// Level 0.5 is a target of -6 dB. The boost is capped at 20 dB before Amount
// scales it, so half Amount on a -40 dB input gives 10 dB, not 17.
const CorrectionCase kCorrectionCases[] = {
    { "at the target", -6.0, 1.0, 1.0 },
    { "6 dB above: 6 dB cut", 0.0, 1.0, 0.501187233627 },
    { "12 dB above: 12 dB cut", 6.0, 1.0, 0.251188643151 },
    { "14 dB below: 14 dB boost", -20.0, 1.0, 5.011872336273 },
    { "34 dB below: capped at 20 dB", -40.0, 1.0, 10.0 },
    { "half Amount, 6 dB above: 3 dB cut", 0.0, 0.5, 0.707945784384 },
    { "half Amount, 34 dB below: cap then scale", -40.0, 0.5, 3.162277660168 },
    { "Amount 0", -40.0, 0.0, 1.0 },
};

class Correction : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P (Correction, GainTowardLevelWithBlendSettled)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.what);
    auto dsp = preparedEngine();
    const double level = linearFromDecibels (c.inputDb);
    // A steady input equal to the envelope keeps it there; a band envelope
    // far above the threshold keeps W at exactly 1.
    dsp.m_env[0] = level;
    dsp.m_env[1] = 1.0;
    dsp.m_blend = 1.0;

    double out[2] {};
    dsp.DoProcess (level, -level, 0.0, 0.0, &out[0], &out[1], 0.5, 0.0, c.amount, 0.0, false);

    EXPECT_EQ (dsp.m_blend, 1.0);
    EXPECT_NEAR (out[0] / level, c.expectedGain, 1e-9);
    EXPECT_NEAR (out[1] / -level, c.expectedGain, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (LevelHalf, Correction, ::testing::ValuesIn (kCorrectionCases));

// --- Blend -----------------------------------------------------------------

TEST (Blend, FadesInWithin10msAndOutWithin200msAroundTheThreshold)
{
    auto dsp = preparedEngine();
    const double sense = 0.5;
    const double T = thresholdOf (sense);
    const double twoPi = 6.283185307179586;
    double out[2];

    // An in-band tone lifts the band envelope over the threshold.
    int frame = 0;
    auto toneFrame = [&] {
        const double x = 0.03 * std::sin (twoPi * 560.0 * frame++ / kFs);
        dsp.DoProcess (x, x, 0.0, 0.0, &out[0], &out[1], 0.5, sense, 1.0, 0.0, false);
    };
    while (! (dsp.m_env[1] > T))
    {
        toneFrame();
        ASSERT_LT (frame, kFramesPer200ms) << "the tone never reached the threshold";
    }
    // The frame that crossed made the first step; 470 steps are not enough,
    // 480 (10 ms) are.
    for (int step = 1; step < 470; ++step)
        toneFrame();
    EXPECT_LT (dsp.m_blend, 0.99);
    for (int step = 470; step < kFramesPer10ms; ++step)
        toneFrame();
    EXPECT_GE (dsp.m_blend, 0.99 - 1e-12);

    for (int step = 0; step < kFramesPer200ms; ++step)
        toneFrame();
    ASSERT_GT (dsp.m_blend, 0.999);

    // Silence: the band envelope decays through the threshold, then W falls.
    auto silentFrame = [&] { dsp.DoProcess (0.0, 0.0, 0.0, 0.0, &out[0], &out[1], 0.5, sense, 1.0, 0.0, false); };
    while (dsp.m_env[1] > T)
        silentFrame();
    for (int step = 1; step < 9400; ++step)
        silentFrame();
    EXPECT_GT (dsp.m_blend, 0.01);
    for (int step = 9400; step < kFramesPer200ms; ++step)
        silentFrame();
    EXPECT_LE (dsp.m_blend, 0.01 + 1e-12);
}

TEST (Blend, SenseSetsAStrictThresholdFromMinus60ToMinus30dB)
{
    struct Case { double sense, T; };
    const Case cases[] = { { 0.0, 0.001 }, { 0.5, 0.005623413252 }, { 1.0, 0.031622776602 } };
    for (const auto& c : cases)
    {
        // The threshold exactly as the engine takes it from Sense.
        const double T = std::exp ((30.0 * c.sense - 60.0) / 20.0 * 2.302585092994046);
        ASSERT_NEAR (T, c.T, 1e-12);

        // On silence the band envelope only decays by the release coefficient:
        // its next value is that coefficient times the current one, which can
        // be made to land on T itself and on the doubles either side of it.
        struct Probe { const char* where; double bandEnv; bool above; };
        const Probe probes[] = { { "just below T", std::nextafter (T, 0.0), false },
                                 { "at T", T, false },
                                 { "just above T", std::nextafter (T, 1.0), true } };
        for (const auto& probe : probes)
        {
            auto dsp = preparedEngine();
            const double release = dsp.m_envCoef[CDSP::kBandRelease];
            double before = probe.bandEnv / release;
            for (int step = 0; step < 8 && release * before != probe.bandEnv; ++step)
                before = std::nextafter (before, release * before < probe.bandEnv ? 1.0 : 0.0);
            ASSERT_EQ (release * before, probe.bandEnv) << probe.where;

            dsp.m_blend = 0.5;
            dsp.m_env[1] = before;
            double out[2];
            dsp.DoProcess (0.0, 0.0, 0.0, 0.0, &out[0], &out[1], 0.5, c.sense, 1.0, 0.0, false);
            ASSERT_EQ (dsp.m_env[1], probe.bandEnv) << probe.where;
            if (probe.above)
                EXPECT_GT (dsp.m_blend, 0.5) << "sense " << c.sense << " " << probe.where;
            else
                EXPECT_LT (dsp.m_blend, 0.5) << "sense " << c.sense << " " << probe.where;
        }
    }
}

TEST (Blend, BelowTheThresholdTheCorrectionHasNoEffect)
{
    // Sense 1 (-30 dB) with a quiet input: W never leaves 0, so only the
    // flushed input comes out although the correction asks for +20 dB.
    auto dsp = preparedEngine();
    const auto sig = makeVariedSignal (48000, 3);
    for (int i = 0; i < sig.size(); ++i)
    {
        const double l = 0.001 * sig.left[(size_t) i], r = 0.001 * sig.right[(size_t) i];
        double out[2];
        dsp.DoProcess (l, r, 0.0, 0.0, &out[0], &out[1], 1.0, 1.0, 1.0, 0.0, false);
        ASSERT_EQ (out[0], CDSP::Flush (l)) << i;
        ASSERT_EQ (out[1], CDSP::Flush (r)) << i;
    }
    EXPECT_EQ (dsp.m_blend, 0.0);
}

// --- Sidechain lift --------------------------------------------------------

struct LiftCase
{
    const char* what;
    double sideChainLevel, sideChain, expectedGain, tolerance;
};

// Level 0.5: the target is -6 dB.
const LiftCase kLiftCases[] = {
    { "0 dB sidechain lifts 6 dB", 1.0, 1.0, 1.995262314969, 1e-9 },
    { "+6 dB sidechain lifts 12 dB", 1.995262314969, 1.0, 3.981071705535, 1e-9 },
    { "half SideChain lifts 3 dB", 1.0, 0.5, 1.412537544623, 1e-9 },
    { "at the target: no lift", 0.501187233627, 1.0, 1.0, 1e-9 },
    { "below the target: exactly none", 0.5, 1.0, 1.0, 0.0 },
    { "silent sidechain: exactly none", 0.0, 1.0, 1.0, 0.0 },
    { "SideChain 0: exactly none", 1.0, 0.0, 1.0, 0.0 },
};

class SideChainLift : public ::testing::TestWithParam<LiftCase> {};

TEST_P (SideChainLift, RaisesByTheLevelAboveTheTarget)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.what);
    auto dsp = preparedEngine();
    dsp.m_scEnv = c.sideChainLevel; // a steady sidechain keeps its envelope

    double out[2] {};
    // Amount 0 and W 0: the main input passes as it is, so out/in is G.
    dsp.DoProcess (0.25, -0.25, c.sideChainLevel, -c.sideChainLevel, &out[0], &out[1], 0.5, 0.0, 0.0, c.sideChain, false);
    EXPECT_NEAR (out[0] / 0.25, c.expectedGain, c.tolerance);
    EXPECT_NEAR (out[1] / -0.25, c.expectedGain, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (LevelHalf, SideChainLift, ::testing::ValuesIn (kLiftCases));

// --- Neutral settings and the flush rule -----------------------------------

TEST (Neutral, AmountAndSideChainZeroPassTheFlushedInputWhateverW)
{
    auto dsp = preparedEngine();
    const auto sig = makeVariedSignal (200000, 5);
    SignalRandom rnd (9);
    for (int i = 0; i < sig.size(); ++i)
    {
        const size_t n = (size_t) i;
        double out[2];
        dsp.DoProcess (sig.left[n], sig.right[n], sig.scLeft[n], sig.scRight[n], &out[0], &out[1],
                       rnd.unit(), 0.0, 0.0, 0.0, false);
        const double inL = CDSP::Flush (sig.left[n]), inR = CDSP::Flush (sig.right[n]);
        ASSERT_NEAR (out[0], inL, std::abs (inL) * 4e-16) << i;
        ASSERT_NEAR (out[1], inR, std::abs (inR) * 4e-16) << i;
    }
    EXPECT_GT (dsp.m_blend, 0.0) << "the signal should have moved W";
}

TEST (FlushRule, TinyMainSamplesComeOutAsExactZero)
{
    const double tiny[] = { 9.999e-9, -9.999e-9, 1e-300, -4.9e-324, -0.0 };
    for (double x : tiny)
    {
        // Full boost, W at 1 and a strong sidechain lift: still exactly 0.
        auto dsp = preparedEngine();
        dsp.m_env[1] = 1.0;
        dsp.m_blend = 1.0;
        dsp.m_scEnv = 1.0;
        double out[2] = { 1.0, 1.0 };
        dsp.DoProcess (x, x, 1.0, 1.0, &out[0], &out[1], 1.0, 0.0, 1.0, 1.0, false);
        EXPECT_EQ (out[0], 0.0) << x;
        EXPECT_EQ (out[1], 0.0) << x;
        EXPECT_EQ (dsp.m_x1[0][0], 0.0) << x;
    }

    auto dsp = preparedEngine();
    double out[2];
    dsp.DoProcess (1e-8, -1e-8, 0.0, 0.0, &out[0], &out[1], 0.5, 0.0, 0.0, 0.0, false);
    EXPECT_EQ (out[0], 1e-8) << "1e-8 itself is kept";
    EXPECT_EQ (out[1], -1e-8);
}

TEST (FlushRule, ANonFiniteMainSampleActsAsSilenceAndLeavesNoTrace)
{
    const auto sig = makeVariedSignal (100000, 13);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bad { int frame; double left, right; };
    const Bad bad[] = { { 100, nan, 0.0 }, { 20000, 0.0, inf }, { 20001, -inf, nan }, { 60000, nan, nan } };

    auto clean = preparedEngine();
    auto dirty = preparedEngine();
    size_t next = 0;
    for (int i = 0; i < sig.size(); ++i)
    {
        const size_t n = (size_t) i;
        double l = sig.left[n], r = sig.right[n];
        double dl = l, dr = r;
        if (next < std::size (bad) && bad[next].frame == i)
        {
            dl = bad[next].left;
            dr = bad[next].right;
            l = std::isfinite (dl) ? dl : 0.0;
            r = std::isfinite (dr) ? dr : 0.0;
            ++next;
        }
        double a[2], b[2];
        clean.DoProcess (l, r, sig.scLeft[n], sig.scRight[n], &a[0], &a[1], 0.5, 0.1, 1.0, 0.5, false);
        dirty.DoProcess (dl, dr, sig.scLeft[n], sig.scRight[n], &b[0], &b[1], 0.5, 0.1, 1.0, 0.5, false);
        ASSERT_EQ (std::memcmp (a, b, sizeof a), 0) << "frame " << i;
    }
    EXPECT_TRUE (std::isfinite (dirty.m_env[0]) && std::isfinite (dirty.m_env[1]));
}
} // namespace
