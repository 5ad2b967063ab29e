#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

// The level engine: band detector, envelope followers and the per-sample gain.
// Plain C++ so it can be tested and benchmarked without a host or framework.
class CDSP
{
public:
    CDSP();

    // Recomputes every coefficient and restarts the filters from silence;
    // envelope, blend and sidechain states carry over. A rate that is not a
    // positive finite number is ignored, keeping the previous coefficients.
    void SetSampleRate (double fs);

    // One sample frame. The main inputs are flushed here; the sidechain
    // inputs are expected flushed by the caller. In mono the right output is
    // never written, though the channel-1 filters still advance.
    void DoProcess (double mainLeft, double mainRight,
                    double sideChainLeft, double sideChainRight,
                    double* outLeft, double* outRight,
                    double main, double sense, double amount, double sideChain,
                    bool mono);

    // The parameter values, as DoProcess takes them.
    struct FrameSettings
    {
        double main, sense, amount, sideChain;
    };

    // A run of frames in the host's own sample type. Outputs may be the main
    // inputs themselves (in place). The sidechain inputs are flushed here, as
    // the callback must flush them before DoProcess.
    template <typename Sample>
    struct Frames
    {
        const Sample* mainLeft;
        const Sample* mainRight;
        const Sample* sideChainLeft;
        const Sample* sideChainRight;
        Sample* outLeft;
        Sample* outRight;
        int count;
        bool mono;
    };

    // The largest output magnitude of a run, per channel, taken before the
    // output is narrowed to the host's sample type; NaN once any output was
    // NaN. The right one stays 0 in mono.
    struct OutputPeaks
    {
        double left = 0.0, right = 0.0;
    };

    // Exactly what DoProcess gives frame after frame with these settings and
    // the flushed sidechain, to the bit: samples are widened to double as
    // they are read and the outputs narrowed as they are written (built for
    // float and double). Each stretch of up to kFramesPerStage frames runs in
    // stages: filters and followers, then the logarithms, then the
    // exponentials and the outputs, so those calls no longer wait on one
    // another.
    template <typename Sample>
    OutputPeaks ProcessFrames (const Frames<Sample>& frames, const FrameSettings& settings);
    static constexpr int kFramesPerStage = 64;

    // The denormal guard: magnitudes below 1e-8 become exactly 0. A sample
    // that is not finite becomes 0 as well, so one bad sample cannot leave
    // the filters and envelopes non-finite for good.
    static double Flush (double v)
    {
        const double magnitude = std::abs (v);
        return magnitude >= 1e-8 && magnitude <= DBL_MAX ? v : 0.0;
    }

    // Indices into m_envCoef.
    enum EnvCoef
    {
        kInputAttack, kInputRelease, kBandAttack, kBandRelease,
        kBlendRise, kBlendFall, kSideChainAttack, kSideChainRelease,
        kNumEnvCoefs
    };

    static constexpr int kNumSections = 4;
    static constexpr int kNumChannels = 4;

    double m_omega[kNumSections] {};
    double m_alpha[kNumSections] {};
    double m_a0[kNumSections] {};
    double m_a1[kNumSections] {};
    double m_a2[kNumSections] {};
    double m_b0[kNumSections] {};
    double m_b1[kNumSections] {};
    double m_b2[kNumSections] {};
    double m_x1[kNumSections][kNumChannels] {};
    double m_x2[kNumSections][kNumChannels] {};
    double m_y1[kNumSections][kNumChannels] {};
    double m_y2[kNumSections][kNumChannels] {};
    double m_env[2] {};
    double m_blend = 0.0;
    double m_scEnv = 0.0;
    double m_envCoef[kNumEnvCoefs] {};

private:
    // Up to MaxFrames frames; DoProcess uses a stage of one, which the
    // compiler reduces to straight-line code.
    template <int MaxFrames, bool FlushSideChain, typename Sample>
    OutputPeaks ProcessStage (const Frames<Sample>& frames, const FrameSettings& settings, int start, int count);

    // The section coefficients divided by a0 (feedback ones negated), taken
    // once per sample rate. A quotient is the same double whether it is taken
    // here or at every frame, so the filter output does not change.
    struct Quotients
    {
        double b0, b1, b2, a1, a2;
    };
    Quotients m_quotients[kNumSections] {};

    // The linear value of a level in dB, exp(dB / 20 * ln 10), kept for the
    // last level asked: the levels come from parameters, which rarely move.
    class LinearCache
    {
    public:
        double Of (double decibels);

    private:
        double m_decibels = std::numeric_limits<double>::quiet_NaN();
        double m_linear = 0.0;
    };
    LinearCache m_threshold; // Sense
    LinearCache m_target;    // Level
    LinearCache m_boostEdge; // Level - 20 dB: below it the correction is a full boost
    LinearCache m_fullBoost; // the full boost's gain, 20 dB * Amount
};
