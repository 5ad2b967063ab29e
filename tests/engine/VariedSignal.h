#pragma once

// A deterministic stereo signal with a sidechain, built from segments of
// different kinds: noise bursts at levels from -70 to +12 dB, in-band tones,
// silence, sub-threshold dust, one-sided bursts and sidechain bursts. The same
// seed always gives the same samples on every platform.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct VariedSignal
{
    std::vector<double> left, right, scLeft, scRight;
    int size() const { return static_cast<int> (left.size()); }
};

class SignalRandom
{
public:
    explicit SignalRandom (uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 1) {}

    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double> (next() >> 11) * 0x1.0p-53; }
    double between (double lo, double hi) { return lo + (hi - lo) * unit(); }
    int below (int n) { return static_cast<int> (next() % static_cast<uint64_t> (n)); }

private:
    uint64_t state;
};

inline double linearFromDecibels (double dB) { return std::pow (10.0, dB / 20.0); }

inline VariedSignal makeVariedSignal (int numFrames, uint64_t seed = 1, double fs = 48000.0)
{
    VariedSignal sig;
    for (auto* ch : { &sig.left, &sig.right, &sig.scLeft, &sig.scRight })
        ch->assign (static_cast<size_t> (numFrames), 0.0);

    SignalRandom rnd (seed);
    const double twoPi = 6.283185307179586;

    for (int start = 0; start < numFrames;)
    {
        const int length = std::min (numFrames - start, 480 + rnd.below (14000));
        const int kind = rnd.below (6);
        const double gain = linearFromDecibels (rnd.between (-70.0, 12.0));
        const double freq = rnd.between (300.0, 900.0);
        for (int i = start; i < start + length; ++i)
        {
            double l = 0.0, r = 0.0;
            switch (kind)
            {
                case 0: l = gain * rnd.between (-1, 1); r = gain * rnd.between (-1, 1); break;
                case 1: l = r = gain * std::sin (twoPi * freq * i / fs); break;
                case 2: break; // silence
                case 3: l = rnd.between (-2e-8, 2e-8); r = rnd.between (-2e-8, 2e-8); break;
                case 4: l = gain * rnd.between (-1, 1); break;
                default: l = gain * std::sin (twoPi * freq * i / fs) + 0.3 * gain * rnd.between (-1, 1);
                         r = 0.5 * l; break;
            }
            sig.left[(size_t) i] = l;
            sig.right[(size_t) i] = r;
        }
        start += length;
    }

    for (int start = 0; start < numFrames;)
    {
        const int length = std::min (numFrames - start, 960 + rnd.below (24000));
        const bool active = rnd.below (3) != 0;
        const double gain = linearFromDecibels (rnd.between (-30.0, 6.0));
        for (int i = start; i < start + length && active; ++i)
        {
            sig.scLeft[(size_t) i] = gain * rnd.between (-1, 1);
            sig.scRight[(size_t) i] = gain * rnd.between (-1, 1);
        }
        start += length;
    }
    return sig;
}

// Silences long enough for the followers and the blend to fall below the
// smallest normal number (about 30 s) into subnormal numbers, where the plain
// steps keep them (a decay step rounds back to the same value), with material
// resuming shortly after they get there and long after.
inline VariedSignal withLongSilences (double fs)
{
    const auto frames = [fs] (double seconds) { return static_cast<int> (seconds * fs); };
    const double stretches[] = { 1.0, 30.8, 0.5, 33.0, 0.5 }; // material, silence, material, ...
    int total = 0;
    for (double seconds : stretches)
        total += frames (seconds);
    const auto material = makeVariedSignal (total, 9, fs);

    VariedSignal sig;
    for (auto* ch : { &sig.left, &sig.right, &sig.scLeft, &sig.scRight })
        ch->assign ((size_t) total, 0.0);
    int start = 0;
    bool silent = false;
    for (double seconds : stretches)
    {
        const int length = frames (seconds);
        for (int i = start; i < start + length && ! silent; ++i)
        {
            sig.left[(size_t) i] = material.left[(size_t) i];
            sig.right[(size_t) i] = material.right[(size_t) i];
            sig.scLeft[(size_t) i] = material.scLeft[(size_t) i];
            sig.scRight[(size_t) i] = material.scRight[(size_t) i];
        }
        start += length;
        silent = ! silent;
    }
    return sig;
}
