/*
 * Checks that CDSP::SetSampleRate derives the envelope-follower and filter-section coefficients
 * expected at given rates, and that it does so in one exact order of floating-point operations,
 * compared bit for bit. It also checks three other cases. A second call clears the filter
 * histories but keeps the follower and blend states. A rate that is zero, negative, NaN or
 * infinite changes neither the coefficients nor the histories. A freshly constructed engine starts
 * with zero states and usable coefficients.
 */
#include <DSP.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
struct CoefficientCase
{
    double fs;
    // Expected follower coefficients: attack125 is for the input attack slot alone, follow10 is
    // shared by three slots and follow200 by four, as the loops in the test body read them.
    double attack125, follow10, follow200;
    double lp[5], hp[5]; // a0, a1, a2, b0 (= b2), b1
};

// The 44.1 kHz case leaves lp and hp value-initialised to zero, which the test body reads as a
// case that checks the follower coefficients only.
const CoefficientCase kCoefficientCases[] = {
    { 48000.0, 0.926118728129, 0.990451772035, 0.999520409812,
      { 1.065330289542, -1.989043790737, 0.934669710458, 0.002739052316, 0.005478104632 },
      { 1.028624291835, -1.997901362718, 0.971375708165, 0.999475340679, -1.998950681359 } },
    { 44100.0, 0.919853829776, 0.989611771485, 0.999478008146, {}, {} },
};

class SampleRateCoefficients : public ::testing::TestWithParam<CoefficientCase> {};

TEST_P (SampleRateCoefficients, FollowersAndSectionsMatchTheDesign)
{
    const auto& c = GetParam();
    CDSP dsp;
    dsp.SetSampleRate (c.fs);

    // An absolute tolerance of 1e-12 covers the expected values being written to twelve decimal
    // places.
    constexpr double tol = 1e-12;
    EXPECT_NEAR (dsp.m_envCoef[CDSP::kInputAttack], c.attack125, tol);
    for (int slot : { CDSP::kBandAttack, CDSP::kBlendRise, CDSP::kSideChainAttack })
        EXPECT_NEAR (dsp.m_envCoef[slot], c.follow10, tol) << "slot " << slot;
    for (int slot : { CDSP::kInputRelease, CDSP::kBandRelease, CDSP::kBlendFall, CDSP::kSideChainRelease })
        EXPECT_NEAR (dsp.m_envCoef[slot], c.follow200, tol) << "slot " << slot;

    // A zero a0 marks a case with no filter expectations; a prepared a0 is 1 + alpha, so it is not
    // zero for the rates listed.
    if (c.lp[0] == 0.0)
        return;

    // Section 0 is checked against the lp row and section 1 against the hp row.
    const double* expected[] = { c.lp, c.hp };
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE (k == 0 ? "low-pass" : "high-pass");
        EXPECT_NEAR (dsp.m_a0[k], expected[k][0], tol);
        EXPECT_NEAR (dsp.m_a1[k], expected[k][1], tol);
        EXPECT_NEAR (dsp.m_a2[k], expected[k][2], tol);
        EXPECT_NEAR (dsp.m_b0[k], expected[k][3], tol);
        // This uses exact equality rather than the tolerance, because b2 must be the identical
        // value, not merely a close one.
        EXPECT_EQ (dsp.m_b2[k], dsp.m_b0[k]);
        EXPECT_NEAR (dsp.m_b1[k], expected[k][4], tol);
    }
}

// The name generator truncates each rate to an int, giving test names such as fs48000.
INSTANTIATE_TEST_SUITE_P (Rates, SampleRateCoefficients, ::testing::ValuesIn (kCoefficientCases),
                          [] (const auto& info) { return "fs" + std::to_string (static_cast<int> (info.param.fs)); });

TEST (SampleRate, FollowsTheStatedOperationOrder)
{
    CDSP dsp;
    const double fs = 96000.0;
    dsp.SetSampleRate (fs);

    // Each expected value is recomputed here with the same operations in the same order and
    // compared with EXPECT_EQ, so a reordering inside SetSampleRate that changes the rounding
    // fails even when it stays within 1e-12.
    const double w0 = 5026.548245743669 / fs;
    const double alpha0 = std::sin (w0) / 1.6;
    EXPECT_EQ (dsp.m_omega[0], w0);
    EXPECT_EQ (dsp.m_alpha[0], alpha0);
    EXPECT_EQ (dsp.m_a0[0], 1 + alpha0);
    EXPECT_EQ (dsp.m_a1[0], -2 * std::cos (w0));
    EXPECT_EQ (dsp.m_b0[0], (1 - std::cos (w0)) / 2);
    // Section 1's b1 is built from its own frequency constant as -(1 + cos w1).
    EXPECT_EQ (dsp.m_b1[1], -(1 + std::cos (2199.114857512855 / fs)));
    EXPECT_EQ (dsp.m_envCoef[CDSP::kInputAttack], std::exp (-4.605170185988091 / (1.25 * fs * 0.001)));
    // Entries 2 and 3 of m_omega must remain exactly zero after preparation.
    EXPECT_EQ (dsp.m_omega[2], 0.0);
    EXPECT_EQ (dsp.m_omega[3], 0.0);
}

TEST (SampleRate, ASecondCallClearsHistoriesButKeepsFollowerStates)
{
    CDSP dsp;
    dsp.SetSampleRate (48000.0);
    // Each history entry gets a distinct nonzero value (section 1, channel 0 gets 0.25 + 1 + 0 =
    // 1.25), so a partial clear would show.
    for (auto* h : { dsp.m_x1, dsp.m_x2, dsp.m_y1, dsp.m_y2 })
        for (int s = 0; s < CDSP::kNumSections; ++s)
            for (int ch = 0; ch < CDSP::kNumChannels; ++ch)
                h[s][ch] = 0.25 + s + ch;
    dsp.m_env[0] = 0.5;
    dsp.m_env[1] = 0.25;
    dsp.m_blend = 0.75;
    dsp.m_scEnv = 0.125;

    // Changing the rate must zero all four histories but leave both followers, the blend and the
    // sidechain follower untouched.
    dsp.SetSampleRate (44100.0);

    for (auto* h : { dsp.m_x1, dsp.m_x2, dsp.m_y1, dsp.m_y2 })
        for (int s = 0; s < CDSP::kNumSections; ++s)
            for (int ch = 0; ch < CDSP::kNumChannels; ++ch)
                EXPECT_EQ (h[s][ch], 0.0);
    EXPECT_EQ (dsp.m_env[0], 0.5);
    EXPECT_EQ (dsp.m_env[1], 0.25);
    EXPECT_EQ (dsp.m_blend, 0.75);
    EXPECT_EQ (dsp.m_scEnv, 0.125);
}

TEST (SampleRate, ANonPositiveOrNonFiniteRateKeepsThePreviousCoefficients)
{
    CDSP prepared;
    prepared.SetSampleRate (48000.0);

    // Each bad rate is applied to an engine already prepared at 48 kHz. Afterwards its follower
    // coefficients must match a separately prepared 48 kHz engine byte for byte, and sampled
    // filter coefficients must match too.
    for (double bad : { 0.0, -44100.0, std::nan (""), HUGE_VAL })
    {
        CDSP dsp;
        dsp.SetSampleRate (48000.0);
        // A nonzero history shows whether the rejected call still cleared the filters; it must not
        // clear them.
        dsp.m_y1[0][0] = 0.5;
        dsp.SetSampleRate (bad);
        EXPECT_EQ (0, std::memcmp (dsp.m_envCoef, prepared.m_envCoef, sizeof (dsp.m_envCoef))) << bad;
        EXPECT_EQ (dsp.m_a0[0], prepared.m_a0[0]) << bad;
        EXPECT_EQ (dsp.m_b1[1], prepared.m_b1[1]) << bad;
        EXPECT_EQ (dsp.m_y1[0][0], 0.5) << "an ignored rate leaves the filters running";
    }
}

TEST (SampleRate, AFreshEngineHasFiniteCoefficientsAndZeroStates)
{
    CDSP dsp;
    EXPECT_EQ (dsp.m_env[0], 0.0);
    EXPECT_EQ (dsp.m_env[1], 0.0);
    EXPECT_EQ (dsp.m_blend, 0.0);
    EXPECT_EQ (dsp.m_scEnv, 0.0);
    EXPECT_GT (dsp.m_a0[0], 1.0);
    // Every follower coefficient must lie strictly inside (0, 1) before any SetSampleRate call, so
    // each update env = p + c(env - p) moves toward its input instead of holding still or moving
    // away.
    for (double c : dsp.m_envCoef)
        EXPECT_TRUE (c > 0.0 && c < 1.0);
}
} // namespace
