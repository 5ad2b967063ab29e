#pragma once

#include <juce_graphics/juce_graphics.h>

// A preview of the editor composed from the finished PNG files, drawn the way
// the editor and its skins draw them: several panels side by side, showing
// both backgrounds, the knobs and the fader at their ends and middle, the
// meter at several heights, the number displays and the update badge.
namespace art
{
// Reads the images from `folder`; returns an invalid image if one is missing.
juce::Image composeMockup (const juce::File& folder);
} // namespace art
