#include "DSP.h"

#include <cmath>
#include <algorithm>
#include <cfloat>
#include <initializer_list>

namespace
{
constexpr double kLn001 = -4.605170185988091; // ln(0.01): the 99 % rule
constexpr double kTwoPi800 = 5026.548245743669;
constexpr double kTwoPi350 = 2199.114857512855;
constexpr double kLn10 = 2.302585092994046;

// The level in dB of a linear magnitude; silence counts as -160 dB.
double decibels (double magnitude)
{
    return magnitude == 0.0 ? -160.0 : 20.0 * std::log10 (magnitude);
}

// exp(0) is exactly 1, so a zero argument needs no call: an unchanged level
// or a switched-off control costs nothing.
double expUnlessZero (double x)
{
    return x == 0.0 ? 1.0 : std::exp (x);
}

// A follower step toward target p with coefficient c.
double follow (double p, double c, double e)
{
    return p + c * (e - p);
}

// After about 30 s of silence a follower or the blend falls below the
// smallest normal number and would decay through subnormal numbers, slow on
// most processors, for another 1.5 s before reaching 0. Taking such a state
// to 0 at the end of a stage changes no output: the attack/release choices,
// the blend's threshold test, the -160 dB floor of the levels and the blend's
// effect on a flushed sample all come out the same for 0 as for a subnormal
// state.
double zeroIfSubnormal (double state)
{
    return state < DBL_MIN ? 0.0 : state;
}

// A rate the engine can be run at before any host has prepared it, so the
// coefficients are always finite.
constexpr double kFallbackSampleRate = 44100.0;

double followerCoef (double timeMs, double fs)
{
    return std::exp (kLn001 / (timeMs * fs * 0.001));
}
} // namespace

CDSP::CDSP()
{
    SetSampleRate (kFallbackSampleRate);
}

void CDSP::SetSampleRate (double fs)
{
    if (! (fs > 0.0) || ! std::isfinite (fs))
        return;

    m_envCoef[kInputAttack] = followerCoef (1.25, fs);
    m_envCoef[kInputRelease] = followerCoef (200.0, fs);
    m_envCoef[kBandAttack] = followerCoef (10.0, fs);
    m_envCoef[kBandRelease] = followerCoef (200.0, fs);
    m_envCoef[kBlendRise] = followerCoef (10.0, fs);
    m_envCoef[kBlendFall] = followerCoef (200.0, fs);
    m_envCoef[kSideChainAttack] = followerCoef (10.0, fs);
    m_envCoef[kSideChainRelease] = followerCoef (200.0, fs);

    for (auto* coefs : { m_alpha, m_a0, m_a1, m_a2, m_b0, m_b1, m_b2 })
        std::fill_n (coefs, kNumSections, 0.0);
    for (auto* history : { m_x1, m_x2, m_y1, m_y2 })
        std::fill_n (&history[0][0], kNumSections * kNumChannels, 0.0);
    m_omega[2] = 0.0;
    m_omega[3] = 0.0;

    m_omega[0] = kTwoPi800 / fs;
    m_omega[1] = kTwoPi350 / fs;

    for (int k = 0; k < 2; ++k)
    {
        const double s = std::sin (m_omega[k]);
        const double c = std::cos (m_omega[k]);
        m_alpha[k] = s / 1.6;
        m_a0[k] = 1.0 + m_alpha[k];
        m_a1[k] = -2.0 * c;
        m_a2[k] = 1.0 - m_alpha[k];
    }

    const double c0 = std::cos (m_omega[0]);
    m_b1[0] = 1.0 - c0;
    m_b0[0] = m_b2[0] = (1.0 - c0) / 2.0;

    const double c1 = std::cos (m_omega[1]);
    m_b1[1] = -(1.0 + c1);
    m_b0[1] = m_b2[1] = (1.0 + c1) / 2.0;

    for (int k = 0; k < 2; ++k)
        m_quotients[k] = { m_b0[k] / m_a0[k], m_b1[k] / m_a0[k], m_b2[k] / m_a0[k],
                           -m_a1[k] / m_a0[k], -m_a2[k] / m_a0[k] };
}

inline double CDSP::LinearCache::Of (double decibels)
{
    if (decibels != m_decibels)
    {
        m_decibels = decibels;
        m_linear = std::exp (decibels / 20.0 * kLn10);
    }
    return m_linear;
}

// Every step within a frame is the one DoProcess is defined by; only the
// order across frames changes. The follower chains (input, sidechain, band
// with blend) depend on nothing but their inputs, so they run first for the
// whole stretch, side by side; the gains, whose logarithms and exponentials
// then no longer wait on one another, and the outputs follow.
template <int MaxFrames>
inline void CDSP::ProcessStage (const Frames& frames, int start, int count)
{
    double uL[MaxFrames], uR[MaxFrames];
    double inputEnv[MaxFrames], sideChainEnv[MaxFrames], blend[MaxFrames];

    // The states live in locals for the stretch: the output pointers could
    // otherwise alias them and force a reload at every frame.
    double x1[2][2], x2[2][2], y1[2][2], y2[2][2];
    for (int k = 0; k < 2; ++k)
        for (int ch = 0; ch < 2; ++ch)
        {
            x1[k][ch] = m_x1[k][ch];
            x2[k][ch] = m_x2[k][ch];
            y1[k][ch] = m_y1[k][ch];
            y2[k][ch] = m_y2[k][ch];
        }
    double env = m_env[0];
    double bandEnv = m_env[1];
    double W = m_blend;
    double scEnv = m_scEnv;

    for (int i = 0; i < count; ++i)
    {
        const int n = start + i;
        uL[i] = Flush (frames.mainLeft[n]);
        uR[i] = Flush (frames.mainRight[n]);

        // Band filters: low-pass, then high-pass, each channel on its own history.
        double v[2] = { uL[i], uR[i] };
        for (int k = 0; k < 2; ++k)
        {
            const Quotients& q = m_quotients[k];
            for (int ch = 0; ch < 2; ++ch)
            {
                const double u = v[ch];
                v[ch] = Flush (q.b0 * u + q.b1 * x1[k][ch] + q.b2 * x2[k][ch] + q.a1 * y1[k][ch] + q.a2 * y2[k][ch]);
                x2[k][ch] = x1[k][ch];
                x1[k][ch] = u;
                y2[k][ch] = y1[k][ch];
                y1[k][ch] = v[ch];
            }
        }

        // Attack or release is chosen from the state before the update.
        // Release follows attack in m_envCoef, so the choice is an index
        // rather than a branch that noise would keep mispredicting.
        const double pIn = std::max (std::abs (uL[i]), std::abs (uR[i]));
        const double pBand = std::max (std::abs (v[0]), std::abs (v[1]));
        env = follow (pIn, m_envCoef[kInputAttack + ! (env < pIn)], env);
        bandEnv = follow (pBand, m_envCoef[kBandAttack + ! (bandEnv < pBand)], bandEnv);
        inputEnv[i] = env;

        if (bandEnv > m_threshold.Of (30.0 * frames.settings[n].sense - 60.0))
            W = (W - 1.0) * m_envCoef[kBlendRise] + 1.0;
        else
            W = W * m_envCoef[kBlendFall];
        blend[i] = W;

        const double s = std::max (std::abs (frames.sideChainLeft[n]), std::abs (frames.sideChainRight[n]));
        scEnv = follow (s, m_envCoef[kSideChainAttack + ! (s > scEnv)], scEnv);
        sideChainEnv[i] = scEnv;
    }

    for (int k = 0; k < 2; ++k)
        for (int ch = 0; ch < 2; ++ch)
        {
            m_x1[k][ch] = x1[k][ch];
            m_x2[k][ch] = x2[k][ch];
            m_y1[k][ch] = y1[k][ch];
            m_y2[k][ch] = y2[k][ch];
        }
    m_env[0] = zeroIfSubnormal (env);
    m_env[1] = zeroIfSubnormal (bandEnv);
    m_blend = zeroIfSubnormal (W);
    m_scEnv = zeroIfSubnormal (scEnv);

    // Levels, then gains: a row of logarithms and then a row of exponentials,
    // none waiting on another.
    double inputLevel[MaxFrames], sideChainLevel[MaxFrames];
    bool lifted[MaxFrames];
    for (int i = 0; i < count; ++i)
    {
        const FrameSettings& p = frames.settings[start + i];

        // With Amount 0 the correction's exponent is 0 whatever the input
        // level (always finite), so its logarithm is not needed. Likewise with
        // SideChain 0, or a sidechain envelope clearly below the target, for
        // the lift; the margin of one part in a million (1e-5 dB) is far
        // beyond the rounding of the logarithm.
        inputLevel[i] = p.amount == 0.0 ? 0.0 : decibels (inputEnv[i]);
        lifted[i] = p.sideChain != 0.0 && sideChainEnv[i] >= m_target.Of (p.main * 12.0 - 12.0) * (1.0 - 1e-6);
        sideChainLevel[i] = lifted[i] ? decibels (sideChainEnv[i]) : 0.0;
    }

    for (int i = 0; i < count; ++i)
    {
        const FrameSettings& p = frames.settings[start + i];
        const double L = p.main * 12.0 - 12.0;
        const double Y = p.amount == 0.0 ? 1.0 : expUnlessZero (std::min (20.0, L - inputLevel[i]) * p.amount / 20.0 * kLn10);
        const double G = lifted[i] ? expUnlessZero (std::max (0.0, sideChainLevel[i] - L) * p.sideChain / 20.0 * kLn10) : 1.0;

        const double Wi = blend[i];
        const double preL = uL[i] * Y * Wi + uL[i] * (1.0 - Wi);
        const double preR = uR[i] * Y * Wi + uR[i] * (1.0 - Wi);
        frames.outLeft[start + i] = preL * G;
        if (! frames.mono)
            frames.outRight[start + i] = preR * G;
    }
}

void CDSP::DoProcess (double mainLeft, double mainRight,
                      double sideChainLeft, double sideChainRight,
                      double* outLeft, double* outRight,
                      double main, double sense, double amount, double sideChain,
                      bool mono)
{
    const FrameSettings settings { main, sense, amount, sideChain };
    ProcessStage<1> ({ &mainLeft, &mainRight, &sideChainLeft, &sideChainRight, outLeft, outRight, &settings, 1, mono }, 0, 1);
}

void CDSP::ProcessFrames (const Frames& frames)
{
    for (int start = 0; start < frames.count; start += kFramesPerStage)
        ProcessStage<kFramesPerStage> (frames, start, std::min (kFramesPerStage, frames.count - start));
}
