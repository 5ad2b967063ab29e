#pragma once

#include "ArtGeometry.h"

// The images of the controls: knobs, fader thumb, LED strip and glyph strip.
namespace art
{
juce::Image drawKnob (const Knob& knob);
juce::Image drawFaderThumb();
juce::Image drawLedStrip();
juce::Image drawGlyphStrip();

// The outline of one glyph-strip cell (digit 0..9, minusCell or pointCell),
// in the cell's own pixels; the panel uses it for the unlit segments.
juce::Path glyphPath (int cell);

// The colours of an LED segment, lit or unlit, for row `row` of the segment
// (0 = top of `rows`) and strip column `column`. The strip and the panel's
// unlit LEDs share this, so lit and unlit LEDs have exactly the same shape.
juce::Colour ledPixel (juce::Colour lit, bool isLit, int row, int rows, int column);

// The ground of the meter columns, behind the LEDs, in the strip and the panel.
const juce::Colour meterGround { 13, 13, 14 };
} // namespace art
