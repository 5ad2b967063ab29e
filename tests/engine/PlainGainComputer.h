#pragma once

// A deliberately plain, step-by-step transcription of the per-frame gain
// computer, kept apart from the engine so tests can hold the engine (and the
// processor around it) to the same bits. It divides by a0 at every frame and
// takes every exponential and logarithm, as the steps are written.

#include <DSP.h>

#include <algorithm>
#include <cmath>

struct PlainGainComputer
{
    // Coefficients are taken from a prepared engine's fields (data only).
    explicit PlainGainComputer (const CDSP& prepared)
    {
        for (int k = 0; k < 2; ++k)
        {
            a0[k] = prepared.m_a0[k];
            a1[k] = prepared.m_a1[k];
            a2[k] = prepared.m_a2[k];
            b0[k] = prepared.m_b0[k];
            b1[k] = prepared.m_b1[k];
            b2[k] = prepared.m_b2[k];
        }
        for (int i = 0; i < 8; ++i)
            envCoef[i] = prepared.m_envCoef[i];
    }

    static double flush (double v) { return std::fabs (v) < 1e-8 ? 0.0 : v; }

    double section (int k, int ch, double u)
    {
        double y = (b0[k] / a0[k]) * u;
        y = y + (b1[k] / a0[k]) * x1[k][ch];
        y = y + (b2[k] / a0[k]) * x2[k][ch];
        y = y + (-a1[k] / a0[k]) * y1[k][ch];
        y = y + (-a2[k] / a0[k]) * y2[k][ch];
        const double v = flush (y);
        x2[k][ch] = x1[k][ch];
        x1[k][ch] = u;
        y2[k][ch] = y1[k][ch];
        y1[k][ch] = v;
        return v;
    }

    void process (double mainLeft, double mainRight, double scLeft, double scRight,
                  double* outLeft, double* outRight,
                  double main, double sense, double amount, double sideChain, bool mono)
    {
        const double ln10 = 2.302585092994046;

        // 1-3: guard and band filter
        const double uL = flush (mainLeft);
        const double uR = flush (mainRight);
        const double vL = section (0, 0, uL);
        const double vR = section (0, 1, uR);
        const double wL = section (1, 0, vL);
        const double wR = section (1, 1, vR);

        // 4: peaks
        const double pIn = std::max (std::fabs (uL), std::fabs (uR));
        const double pBand = std::max (std::fabs (wL), std::fabs (wR));

        // 5-6: envelopes
        double c = env[0] < pIn ? envCoef[0] : envCoef[1];
        env[0] = pIn + c * (env[0] - pIn);
        c = env[1] < pBand ? envCoef[2] : envCoef[3];
        env[1] = pBand + c * (env[1] - pBand);

        // 7-8: threshold and blend
        const double T = std::exp ((30 * sense - 60) / 20 * ln10);
        if (env[1] > T)
            blend = (blend - 1) * envCoef[4] + 1;
        else
            blend = blend * envCoef[5];
        const double W = blend;

        // 9-12: correction
        const double L = main * 12 - 12;
        const double X = env[0] == 0 ? -160.0 : 20 * std::log10 (env[0]);
        const double Y = std::exp (std::min (20.0, L - X) * amount / 20 * ln10);
        const double preL = uL * Y * W + uL * (1 - W);
        const double preR = uR * Y * W + uR * (1 - W);

        // 13-16: sidechain lift
        const double s = std::max (std::fabs (scLeft), std::fabs (scRight));
        c = s > scEnv ? envCoef[6] : envCoef[7];
        scEnv = s + c * (scEnv - s);
        const double S = scEnv == 0 ? -160.0 : 20 * std::log10 (scEnv);
        const double G = std::exp (std::max (0.0, S - L) * sideChain / 20 * ln10);

        // 17: output
        *outLeft = preL * G;
        if (! mono)
            *outRight = preR * G;
    }

    double a0[2], a1[2], a2[2], b0[2], b1[2], b2[2], envCoef[8];
    double x1[2][2] {}, x2[2][2] {}, y1[2][2] {}, y2[2][2] {};
    double env[2] {}, blend = 0, scEnv = 0;
};
