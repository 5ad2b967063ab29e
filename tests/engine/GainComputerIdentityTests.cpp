#include "PlainGainComputer.h"
#include "VariedSignal.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

struct Settings
{
    double main, sense, amount, sideChain;
    bool mono;
};

// Exact ends of each range turn up often: they are where shortcuts live.
double pickValue (SignalRandom& rnd)
{
    switch (rnd.below (5))
    {
        case 0: return 0.0;
        case 1: return 1.0;
        default: return rnd.below (1001) / 1000.0;
    }
}

Settings pickSettings (SignalRandom& rnd)
{
    return { pickValue (rnd), pickValue (rnd), pickValue (rnd), pickValue (rnd), rnd.below (5) == 0 };
}

class GainComputerIdentity : public ::testing::TestWithParam<double> {};

TEST_P (GainComputerIdentity, EngineMatchesThePlainStepsBitForBit)
{
    const double fs = GetParam();
    constexpr int kFrames = 1'500'000;
    const auto sig = makeVariedSignal (kFrames, 7, fs);

    CDSP engine;
    engine.SetSampleRate (fs);
    PlainGainComputer plain (engine);

    SignalRandom rnd (11);
    Settings p = pickSettings (rnd);
    int nextChange = 0;
    int mismatches = 0;

    for (int i = 0; i < kFrames && mismatches < 5; ++i)
    {
        if (i == nextChange)
        {
            p = pickSettings (rnd);
            nextChange = i + 1 + rnd.below (6000);
        }
        const double sentinel = -12345.0;
        double engineOut[2] = { 0.0, sentinel };
        double plainOut[2] = { 0.0, sentinel };
        const size_t n = (size_t) i;
        const double right = p.mono ? sig.left[n] : sig.right[n];
        const double scRight = p.mono ? sig.scLeft[n] : sig.scRight[n];

        engine.DoProcess (sig.left[n], right, sig.scLeft[n], scRight, &engineOut[0], &engineOut[1],
                          p.main, p.sense, p.amount, p.sideChain, p.mono);
        plain.process (sig.left[n], right, sig.scLeft[n], scRight, &plainOut[0], &plainOut[1],
                       p.main, p.sense, p.amount, p.sideChain, p.mono);

        if (! sameBits (engineOut[0], plainOut[0]) || ! sameBits (engineOut[1], plainOut[1]))
        {
            ++mismatches;
            ADD_FAILURE() << "frame " << i << ": engine " << engineOut[0] << ", " << engineOut[1]
                          << " vs plain " << plainOut[0] << ", " << plainOut[1];
        }
        if (p.mono)
        {
            EXPECT_EQ (engineOut[1], sentinel) << "mono wrote the right output at frame " << i;
        }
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

INSTANTIATE_TEST_SUITE_P (Rates, GainComputerIdentity, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return "fs" + std::to_string (static_cast<int> (info.param)); });
} // namespace
