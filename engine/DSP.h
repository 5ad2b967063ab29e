#pragma once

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

    void DoProcess (double mainLeft, double mainRight,
                    double sideChainLeft, double sideChainRight,
                    double* outLeft, double* outRight,
                    double main, double sense, double amount, double sideChain,
                    bool mono);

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
};
