#include "DSP.h"

#include <cmath>
#include <algorithm>
#include <initializer_list>

namespace
{
constexpr double kLn001 = -4.605170185988091; // ln(0.01): the 99 % rule
constexpr double kTwoPi800 = 5026.548245743669;
constexpr double kTwoPi350 = 2199.114857512855;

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
}

void CDSP::DoProcess (double, double, double, double, double*, double*,
                      double, double, double, double, bool)
{
}
