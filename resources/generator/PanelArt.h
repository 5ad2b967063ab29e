#pragma once

#include "ArtGeometry.h"

// The two full-window backgrounds. They share every pixel except the power
// icon and the four number windows, which are lit only while processing is on.
namespace art
{
juce::Image drawBackground (bool processingOn);
} // namespace art
