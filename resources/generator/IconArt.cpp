/*
 * Draws the desktop icon for the Standalone app into a square image. drawIcon creates the image
 * and picks a fine-line width from its size. It then paints the tile, the meter and the fader in
 * that order, so each layer sits on the one before. Every layout value is a share of the icon's
 * side, and snapped turns it into a whole-pixel rectangle, so each size gets its own crisp edges.
 * Depth comes from stacked translucent fills in drawTile and drawRecess. The meter uses the same
 * ground colour and LED colours as the panel.
 */
#include "IconArt.h"

#include "ArtCanvas.h"
#include "ArtGeometry.h"
#include "ControlArt.h"

namespace art
{
namespace
{
// The layout, in shares of the icon's side.
const juce::Rectangle<float> tileArea { 0.06f, 0.06f, 0.88f, 0.88f };
// A share of the side like the rectangles. drawIcon multiplies it by the size, so 0.17 × 256 gives
// a corner radius of about 43.5 pixels.
constexpr float tileCorner = 0.17f;
const juce::Rectangle<float> meterWell { 0.19f, 0.17f, 0.25f, 0.66f };
// The groove is given by its centre and width. drawFader turns this into a rectangle whose left
// edge is at 0.665 − 0.03 = 0.635 of the side.
constexpr float grooveCentreX = 0.665f, grooveTop = 0.17f, grooveBottom = 0.83f, grooveWidth = 0.06f;
const juce::Rectangle<float> thumbArea { 0.535f, 0.30f, 0.26f, 0.30f };

// From the top: the loudest LED first; the lower ones are lit.
const juce::Colour iconLeds[] { ledRed, ledYellow, ledYellow, ledGreen, ledGreen, ledGreen, ledGreen };
constexpr int iconLedCount = (int) std::size (iconLeds);
// LEDs at this index or later are lit. Of the seven, the red one and the first yellow one are
// drawn dim and the lower five are drawn lit.
constexpr int iconLitFrom = 2;

// A share-of-side rectangle in whole pixels of an icon `size` pixels square.
juce::Rectangle<float> snapped (juce::Rectangle<float> area, int size)
{
    // Each edge is rounded on its own, rather than rounding position and size, so areas that share
    // an edge in shares meet on the same pixel. The jmax keeps every area at least one pixel wide
    // and high. Example: meterWell at 48 pixels gives left round(9.12) = 9, right round(21.12) =
    // 21, top 8 and bottom round(39.84) = 40, so the well is 12 × 32.
    const auto s = (float) size;
    const auto left = std::round (area.getX() * s), top = std::round (area.getY() * s);
    const auto right = std::round (area.getRight() * s), bottom = std::round (area.getBottom() * s);
    return { left, top, juce::jmax (1.0f, right - left), juce::jmax (1.0f, bottom - top) };
}

juce::Path roundedRectangle (juce::Rectangle<float> area, float corner)
{
    // Built as a Path so it can be passed to reduceClipRegion, which clips to a path.
    juce::Path path;
    path.addRoundedRectangle (area, corner);
    return path;
}

void drawTile (juce::Graphics& g, juce::Rectangle<float> tile, float corner)
{
    // A soft drop shadow, then the anodised face lit from above, and a bevel.
    for (int i = 0; i < 3; ++i)
    {
        // Each of the three passes moves down by another 1% of the tile's height and grows by
        // another half pixel. The 0.12-alpha layers pile up into a shadow that is darkest near the
        // tile.
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        g.fillRoundedRectangle (tile.translated (0.0f, tile.getHeight() * 0.01f * (float) (i + 1)).expanded ((float) i * 0.5f), corner);
    }
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (74, 76, 82), tile.getY(), juce::Colour (30, 31, 35), tile.getBottom()));
    g.fillRoundedRectangle (tile, corner);

    // The clip keeps the row streaks inside the rounded corners. restoreState lifts it again, so
    // the bevel drawn after can reach outside the tile.
    g.saveState();
    g.reduceClipRegion (roundedRectangle (tile, corner));
    for (int row = (int) tile.getY(); row < (int) tile.getBottom(); ++row)
    {
        // A row lightens when its noise is above the midpoint and darkens when below. Its alpha
        // grows with the distance from the midpoint, up to 0.08 × 0.5.
        const auto streak = hashNoise (0, row, 11) - 0.5f;
        g.setColour ((streak > 0.0f ? juce::Colours::white : juce::Colours::black).withAlpha (std::abs (streak) * 0.08f));
        g.fillRect (tile.getX(), (float) row, tile.getWidth(), 1.0f);
    }
    g.restoreState();

    // The bevel width follows the tile's width but is never less than one pixel.
    const auto edge = juce::jmax (1.0f, tile.getWidth() / 128.0f);
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawRoundedRectangle (tile.reduced (edge * 0.5f), corner, edge);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The dark rim is drawn outside the tile, and its corner grows by half the edge so it follows
    // the larger outline.
    g.drawRoundedRectangle (tile.expanded (edge * 0.5f), corner + edge * 0.5f, edge);
}

// A recess cut into the tile: shadowed at the top left, lit at the bottom right.
void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill, float edge)
{
    // Light is offset down-right and shadow up-left, then the fill covers the middle. Only a thin
    // lit lip at the bottom right and a shadow at the top left stay visible, so the fill must be
    // painted last.
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.fillRoundedRectangle (area.translated (edge, edge), corner);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (area.translated (-edge, -edge), corner);
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
}

void drawMeter (juce::Graphics& g, int size, float edge)
{
    const auto well = snapped (meterWell, size);
    drawRecess (g, well, edge * 2.0f, meterGround, edge);

    // Segments share the well's inner height with one gap between each.
    const auto inner = well.reduced (juce::jmax (2.0f, std::round (well.getWidth() * 0.16f)));
    const auto gap = juce::jmax (1.0f, std::round (inner.getHeight() * 0.04f));
    // Seven pitches cover the inner height plus one gap. Each LED stops one gap short of the next
    // pitch, so the last LED ends exactly on the inner bottom. At 48 pixels the inner height is 28
    // and the gap is 1, so the pitch is 29 / 7 ≈ 4.14.
    const auto pitch = (inner.getHeight() + gap) / (float) iconLedCount;
    for (int i = 0; i < iconLedCount; ++i)
    {
        // Top and bottom are rounded separately so every LED sits on whole pixels. Their heights
        // can therefore differ by one pixel.
        const auto top = std::round (inner.getY() + pitch * (float) i);
        const auto bottom = std::round (inner.getY() + pitch * (float) (i + 1) - gap);
        const juce::Rectangle<float> led { inner.getX(), top, inner.getWidth(), bottom - top };
        const bool lit = i >= iconLitFrom;
        // An unlit LED is mostly the meter ground, with 22% of its LED colour mixed in.
        const auto colour = lit ? iconLeds[i] : meterGround.interpolatedWith (iconLeds[i], 0.22f);
        if (lit && edge > 1.0f) // a glow; at the small size it would fill the gaps
        {
            g.setColour (iconLeds[i].withAlpha (0.25f));
            g.fillRect (led.expanded (edge * 0.5f));
        }
        // The top is lightened and the bottom darkened; lit LEDs get a stronger highlight. The
        // edge width only exceeds 1 from size 192 upward, so the 48-pixel icon never gets the
        // glow.
        g.setGradientFill (juce::ColourGradient::vertical (colour.interpolatedWith (juce::Colours::white, lit ? 0.35f : 0.05f), led.getY(),
                                                           colour.darker (lit ? 0.15f : 0.3f), led.getBottom()));
        g.fillRect (led);
    }
}

void drawFader (juce::Graphics& g, int size, float edge)
{
    const auto s = (float) size;
    const auto groove = snapped ({ grooveCentreX - grooveWidth * 0.5f, grooveTop, grooveWidth, grooveBottom - grooveTop }, size);
    // A corner of half the groove's width rounds its ends fully.
    drawRecess (g, groove, groove.getWidth() * 0.5f, { 6, 6, 7 }, edge);

    // Scale ticks to the right of the groove, one per quarter of its travel.
    g.setColour (juce::Colour (206, 208, 212).withAlpha (0.8f));
    for (int i = 0; i <= 4; ++i)
    {
        // The five ticks sit at 6%, 28%, 50%, 72% and 94% of the groove's height. The even ones
        // are 9% of the side long and the odd ones 5%.
        const auto y = std::round (groove.getY() + groove.getHeight() * (0.06f + 0.22f * (float) i));
        g.fillRect (juce::Rectangle<float> (groove.getRight() + edge * 2.0f, y, std::round (s * (i % 2 == 0 ? 0.09f : 0.05f)), edge));
    }

    // The red thumb: shadow, two facets lit from above, white index line.
    const auto thumb = snapped (thumbArea, size);
    const auto corner = juce::jmax (1.0f, thumb.getWidth() * 0.08f);
    // Four shadow copies, each shifted right by half an edge and down by another 5% of the thumb's
    // height.
    for (int i = 1; i <= 4; ++i)
    {
        g.setColour (juce::Colours::black.withAlpha (0.14f));
        g.fillRoundedRectangle (thumb.translated (edge * 0.5f, thumb.getHeight() * 0.05f * (float) i), corner);
    }
    // The index line is centred on the thumb's middle. The upper facet ends where the line starts
    // and the lower facet begins just below it.
    const auto indexHeight = juce::jmax (1.0f, std::round (thumb.getHeight() * 0.06f));
    const auto indexTop = std::round (thumb.getCentreY() - indexHeight * 0.5f);
    const auto upper = thumb.withBottom (indexTop);
    const auto lower = thumb.withTop (indexTop + indexHeight);

    g.saveState();
    // The clip lets the square facet fills take the thumb's rounded corners, and lets the one-edge
    // highlight and shade strips follow them too.
    g.reduceClipRegion (roundedRectangle (thumb, corner));
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (236, 78, 66), upper.getY(), juce::Colour (160, 26, 22), upper.getBottom()));
    g.fillRect (upper);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (100, 13, 11), lower.getY(), juce::Colour (150, 24, 20), lower.getBottom()));
    g.fillRect (lower);
    g.setColour (juce::Colour (255, 170, 150).withAlpha (0.7f));
    g.fillRect (thumb.withHeight (edge));
    g.setColour (juce::Colour (30, 0, 0).withAlpha (0.7f));
    g.fillRect (thumb.withTop (thumb.getBottom() - edge));
    g.restoreState();

    g.setColour (juce::Colour (250, 250, 246));
    // Drawn after restoreState, so the index line covers the full thumb width unclipped.
    g.fillRect (thumb.withY (indexTop).withHeight (indexHeight));
}
} // namespace

juce::Image drawIcon (int size)
{
    auto image = makeImage (size, size);
    juce::Graphics g (image);
    // The width of a fine line: one pixel at 48, two at 256.
    const auto edge = juce::jmax (1.0f, std::round ((float) size / 128.0f));
    const auto tile = snapped (tileArea, size);
    // The tile comes first because the meter and fader recesses are cut into it.
    drawTile (g, tile, tileCorner * (float) size);
    drawMeter (g, size, edge);
    drawFader (g, size, edge);
    return image;
}
} // namespace art
