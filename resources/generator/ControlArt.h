#pragma once

#include "ArtGeometry.h"

// The images of the controls: knobs, fader thumb, LED strip and glyph strip,
// each at a density of 1 or 2 image pixels per editor pixel (ArtCanvas.h).
namespace art
{
juce::Image drawKnob (const Knob& knob, int density);
juce::Image drawFaderThumb (int density);
juce::Image drawLedStrip (int density);
juce::Image drawGlyphStrip (int density);

// The outline of one glyph-strip cell (digit 0..9, minusCell or pointCell),
// in the cell's own pixels; the panel uses it for the unlit segments.
juce::Path glyphPath (int cell);

// The colours of an LED segment, lit or unlit, for row `row` of the segment
// (0 = top of `rows`) and strip column `column`, in editor pixels. The strip
// and the panel's unlit LEDs share this, so lit and unlit LEDs have exactly
// the same shape.
juce::Colour ledPixel (juce::Colour lit, bool isLit, int row, int rows, int column);

// Paints every LED segment, lit or unlit, into `image` (of the given density)
// with the strip's row 0 on editor row `top` and its column 0 on editor column `left`.
void paintLedSegments (juce::Image& image, int density, int left, int top, bool isLit);

// The ground of the meter columns, behind the LEDs, in the strip and the panel.
const juce::Colour meterGround { 13, 13, 14 };
} // namespace art
