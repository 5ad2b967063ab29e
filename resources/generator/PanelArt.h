#pragma once

#include "ArtGeometry.h"

// The two full-window backgrounds. They share every pixel except the power
// icon and the four number windows, which are lit only while processing is on.
// Drawn at a density of 1 or 2 image pixels per editor pixel (ArtCanvas.h).
namespace art
{
juce::Image drawBackground (bool processingOn, int density);
} // namespace art
