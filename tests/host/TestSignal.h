#pragma once

// The test signal every render through a built bundle uses, and the parameter
// changes a host sends between blocks.

#include <vector>

namespace quillmar::host
{
constexpr double kRenderSampleRate = 48000.0;
constexpr int kRenderBlockSize = 256;
constexpr int kRenderBlocks = 24;
constexpr int kRenderFrames = kRenderBlockSize * kRenderBlocks;

// Bursts at several levels with gaps, so the blend opens and closes.
float mainSample (int channel, int frame);

// A low tone switched on and off, louder than any target level.
float sideChainSample (int channel, int frame);

// One host-side parameter change, sent before the given block is processed.
// The index is the processor's parameter order: Enable, Level, Sense,
// Amount, SideChain; or kHostBypass for the host's own bypass switch, which
// is no parameter of the processor (1 bypasses).
struct ParameterChange
{
    int block;
    int index;
    float value;
};

constexpr int kHostBypass = 5;

using ParameterChanges = std::vector<ParameterChange>;

// Non-default values for the four controls, sent before the first block.
ParameterChanges distinctSettings();

// Rendered output, one vector of kRenderFrames samples per output channel.
using Channels = std::vector<std::vector<float>>;
} // namespace quillmar::host
