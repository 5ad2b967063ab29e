/*
 * Computes the test signals from channel and frame alone, so every render sees the same input.
 */
#include "TestSignal.h"

#include <cmath>

namespace quillmar::host
{
float mainSample (int channel, int frame)
{
    const double t = frame / kRenderSampleRate;
    // Level changes every 1500 frames: segment n is silent when n % 3 == 2, else 0.05 + 0.3·(n %
    // 4).
    const double burst = (frame / 1500) % 3 == 2 ? 0.0 : 0.05 + 0.3 * ((frame / 1500) % 4);
    return static_cast<float> (burst * std::sin (2.0 * M_PI * (500.0 + 37.0 * channel) * t));
}

float sideChainSample (int channel, int frame)
{
    const double t = frame / kRenderSampleRate;
    return static_cast<float> (0.8 * std::sin (2.0 * M_PI * (90.0 + 11.0 * channel) * t) * ((frame / 4000) % 2));
}

ParameterChanges distinctSettings()
{
    return { { 0, 1, 0.25f }, { 0, 2, 0.1f }, { 0, 3, 0.8f }, { 0, 4, 0.6f } };
}
} // namespace quillmar::host
