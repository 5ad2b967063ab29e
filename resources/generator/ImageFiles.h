#pragma once

// The PNG file of each embedded image; resources/CMakeLists.txt maps the same
// files to the arrays temp1..temp8, and the same names in the 2x folder to
// the arrays temp1_2x..temp8_2x.
namespace art::files
{
constexpr const char* doubleDensityFolder = "2x";

constexpr const char* redKnob = "knob_red.png";             // temp1
constexpr const char* darkBackground = "background_dark.png"; // temp2
constexpr const char* litBackground = "background_lit.png";   // temp3
constexpr const char* ledStrip = "led_strip.png";           // temp4
constexpr const char* faderThumb = "fader_thumb.png";       // temp5
constexpr const char* glyphStrip = "glyph_strip.png";       // temp6
constexpr const char* whiteKnob = "knob_white.png";         // temp7
constexpr const char* greenKnob = "knob_green.png";         // temp8
} // namespace art::files
