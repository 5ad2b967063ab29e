#include "DSP.h"

#include <cmath>
#include <algorithm>
#include <cfloat>
#include <initializer_list>
#include <limits>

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

// Below this blend the correction cannot move a sample. Its part,
// u * Y * W, stays under half a unit in the last place of u for any gain Y up
// to 10 (20 dB, the most it can boost), and 1 - W rounds to 1, so the blended
// u * Y * W + u * (1 - W) is u itself whatever Y is.
constexpr double kNegligibleBlend = 0x1p-60;

// After about 30 s of silence a follower or the blend falls below the
// smallest normal number and would decay through subnormal numbers, slow on
// most processors, for another 1.5 s before reaching 0. Taking such a state
// to 0 at the end of a stage changes no output: the attack/release choices, the blend's
// threshold test, the -160 dB floor of the levels and the blend's effect on
// a flushed sample all come out the same for 0 as for a subnormal state.
double zeroIfSubnormal (double state)
{
    return state < DBL_MIN ? 0.0 : state;
}

// The larger of two output peaks; NaN once either is.
double largerPeak (double a, double b)
{
    return std::isnan (a) || std::isnan (b) ? std::numeric_limits<double>::quiet_NaN() : std::max (a, b);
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
template <int MaxFrames, bool FlushSideChain, typename Sample>
inline CDSP::OutputPeaks CDSP::ProcessStage (const Frames<Sample>& frames, const FrameSettings& p, int start, int count)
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
    const double threshold = m_threshold.Of (30.0 * p.sense - 60.0);

    for (int i = 0; i < count; ++i)
    {
        const int n = start + i;
        uL[i] = Flush (static_cast<double> (frames.mainLeft[n]));
        uR[i] = Flush (static_cast<double> (frames.mainRight[n]));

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

        if (bandEnv > threshold)
            W = (W - 1.0) * m_envCoef[kBlendRise] + 1.0;
        else
            W = W * m_envCoef[kBlendFall];
        blend[i] = W;

        double sideChainLeft = frames.sideChainLeft[n], sideChainRight = frames.sideChainRight[n];
        if constexpr (FlushSideChain)
        {
            sideChainLeft = Flush (sideChainLeft);
            sideChainRight = Flush (sideChainRight);
        }
        const double s = std::max (std::abs (sideChainLeft), std::abs (sideChainRight));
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
    // none waiting on another. A level is measured only where its gain
    // depends on it:
    // - With Amount 0 the correction's exponent is 0 whatever the level.
    // - Far enough below the target the correction is the full 20 dB boost,
    //   and its gain is the same for every such frame.
    // - With a negligible blend the correction's gain does not reach the
    //   output (see kNegligibleBlend), so 1 stands in for it.
    // - With SideChain 0, or a sidechain envelope clearly below the target,
    //   the lift is 1.
    // The margins of one part in a million (1e-5 dB) are far beyond the
    // rounding of the logarithm.
    const double L = p.main * 12.0 - 12.0;
    const bool correcting = p.amount != 0.0;
    const double boostEdge = correcting ? m_boostEdge.Of (L - 20.0) * (1.0 - 1e-6) : 0.0;
    const double fullBoost = correcting ? m_fullBoost.Of (20.0 * p.amount) : 1.0;
    const bool lifting = p.sideChain != 0.0;
    const double liftEdge = lifting ? m_target.Of (L) * (1.0 - 1e-6) : 0.0;

    double inputLevel[MaxFrames], sideChainLevel[MaxFrames];
    bool measured[MaxFrames], lifted[MaxFrames];
    for (int i = 0; i < count; ++i)
    {
        measured[i] = correcting && inputEnv[i] >= boostEdge && blend[i] >= kNegligibleBlend;
        inputLevel[i] = measured[i] ? decibels (inputEnv[i]) : 0.0;
        lifted[i] = lifting && sideChainEnv[i] >= liftEdge;
        sideChainLevel[i] = lifted[i] ? decibels (sideChainEnv[i]) : 0.0;
    }

    double peakLeft = 0.0, peakRight = 0.0;
    bool nanLeft = false, nanRight = false;
    for (int i = 0; i < count; ++i)
    {
        const double Y = measured[i] ? expUnlessZero (std::min (20.0, L - inputLevel[i]) * p.amount / 20.0 * kLn10)
                                     : inputEnv[i] < boostEdge ? fullBoost : 1.0;
        const double G = lifted[i] ? expUnlessZero (std::max (0.0, sideChainLevel[i] - L) * p.sideChain / 20.0 * kLn10) : 1.0;

        const double Wi = blend[i];
        const double preL = uL[i] * Y * Wi + uL[i] * (1.0 - Wi);
        const double outLeft = preL * G;
        frames.outLeft[start + i] = static_cast<Sample> (outLeft);
        const double magnitudeLeft = std::abs (outLeft);
        peakLeft = magnitudeLeft > peakLeft ? magnitudeLeft : peakLeft;
        nanLeft |= std::isnan (magnitudeLeft);
        if (! frames.mono)
        {
            const double preR = uR[i] * Y * Wi + uR[i] * (1.0 - Wi);
            const double outRight = preR * G;
            frames.outRight[start + i] = static_cast<Sample> (outRight);
            const double magnitudeRight = std::abs (outRight);
            peakRight = magnitudeRight > peakRight ? magnitudeRight : peakRight;
            nanRight |= std::isnan (magnitudeRight);
        }
    }
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    return { nanLeft ? nan : peakLeft, nanRight ? nan : peakRight };
}

void CDSP::DoProcess (double mainLeft, double mainRight,
                      double sideChainLeft, double sideChainRight,
                      double* outLeft, double* outRight,
                      double main, double sense, double amount, double sideChain,
                      bool mono)
{
    const FrameSettings settings { main, sense, amount, sideChain };
    ProcessStage<1, false> (Frames<double> { &mainLeft, &mainRight, &sideChainLeft, &sideChainRight, outLeft, outRight, 1, mono },
                            settings, 0, 1);
}

template <typename Sample>
CDSP::OutputPeaks CDSP::ProcessFrames (const Frames<Sample>& frames, const FrameSettings& settings)
{
    OutputPeaks peaks;
    for (int start = 0; start < frames.count; start += kFramesPerStage)
    {
        const auto stage = ProcessStage<kFramesPerStage, true> (frames, settings, start, std::min (kFramesPerStage, frames.count - start));
        peaks = { largerPeak (peaks.left, stage.left), largerPeak (peaks.right, stage.right) };
    }
    return peaks;
}

template CDSP::OutputPeaks CDSP::ProcessFrames (const Frames<float>&, const FrameSettings&);
template CDSP::OutputPeaks CDSP::ProcessFrames (const Frames<double>&, const FrameSettings&);
