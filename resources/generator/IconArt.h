#pragma once

#include <juce_graphics/juce_graphics.h>

// The desktop icon of the Standalone app: the panel's output meter and Level
// fader on an anodised tile. Not embedded in the plug-in; the package installs
// these files into the hicolor icon theme.
namespace art
{
namespace files
{
constexpr const char* icon48 = "app_icon_48.png";
constexpr const char* icon256 = "app_icon_256.png";
} // namespace files

// The icon, `size` pixels square. Edges are snapped to whole pixels at every
// size, so the small one stays crisp rather than being a scaled-down copy.
juce::Image drawIcon (int size);
} // namespace art
