#include "DSP.h"

#include <cmath>
#include <algorithm>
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

// Both channels of one section step together (the histories of the two
// channels sit side by side), which lets the compiler run them as a pair.
// Defined inline: the library is built position-independent, where an
// ordinary member would be called rather than folded into DoProcess.
inline void CDSP::RunSection (int section, const double (&u)[2], double (&v)[2])
{
    const Quotients& q = m_quotients[section];
    double (&x1)[kNumChannels] = m_x1[section];
    double (&x2)[kNumChannels] = m_x2[section];
    double (&y1)[kNumChannels] = m_y1[section];
    double (&y2)[kNumChannels] = m_y2[section];

    for (int ch = 0; ch < 2; ++ch)
    {
        v[ch] = Flush (q.b0 * u[ch] + q.b1 * x1[ch] + q.b2 * x2[ch] + q.a1 * y1[ch] + q.a2 * y2[ch]);
        x2[ch] = x1[ch];
        x1[ch] = u[ch];
        y2[ch] = y1[ch];
        y1[ch] = v[ch];
    }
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

void CDSP::DoProcess (double mainLeft, double mainRight,
                      double sideChainLeft, double sideChainRight,
                      double* outLeft, double* outRight,
                      double main, double sense, double amount, double sideChain,
                      bool mono)
{
    const double uL = Flush (mainLeft);
    const double uR = Flush (mainRight);
    const double L = main * 12.0 - 12.0;

    // The broadband and sidechain gains come first: they do not wait for the
    // band filters, so the processor can run the filters while the
    // logarithms and exponentials are still in flight.
    // Attack or release is chosen from the state before the update. Release
    // follows attack in m_envCoef, so the choice is an index, not a branch
    // that noise would keep mispredicting.
    const double pIn = std::max (std::abs (uL), std::abs (uR));
    m_env[0] = follow (pIn, m_envCoef[kInputAttack + ! (m_env[0] < pIn)], m_env[0]);

    // With Amount 0 the exponent is 0 whatever the input level (always
    // finite), so its logarithm is not needed.
    const double Y = amount == 0.0
                         ? 1.0
                         : expUnlessZero (std::min (20.0, L - decibels (m_env[0])) * amount / 20.0 * kLn10);

    const double s = std::max (std::abs (sideChainLeft), std::abs (sideChainRight));
    m_scEnv = follow (s, m_envCoef[kSideChainAttack + ! (s > m_scEnv)], m_scEnv);

    // Likewise with SideChain 0, or a sidechain envelope clearly below the
    // target, the lift's exponent is exactly 0. The margin of one part in a
    // million (1e-5 dB) is far beyond the rounding of the logarithm.
    double G = 1.0;
    if (sideChain != 0.0 && m_scEnv >= m_target.Of (L) * (1.0 - 1e-6))
        G = expUnlessZero (std::max (0.0, decibels (m_scEnv) - L) * sideChain / 20.0 * kLn10);

    const double u[2] = { uL, uR };
    double v[2], w[2];
    RunSection (0, u, v);
    RunSection (1, v, w);
    const double pBand = std::max (std::abs (w[0]), std::abs (w[1]));
    m_env[1] = follow (pBand, m_envCoef[kBandAttack + ! (m_env[1] < pBand)], m_env[1]);

    if (m_env[1] > m_threshold.Of (30.0 * sense - 60.0))
        m_blend = (m_blend - 1.0) * m_envCoef[kBlendRise] + 1.0;
    else
        m_blend = m_blend * m_envCoef[kBlendFall];
    const double W = m_blend;

    const double preL = uL * Y * W + uL * (1.0 - W);
    const double preR = uR * Y * W + uR * (1.0 - W);
    *outLeft = preL * G;
    if (! mono)
        *outRight = preR * G;
}
