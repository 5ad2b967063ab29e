#include "ControlArt.h"

#include "ArtCanvas.h"

namespace art
{
namespace
{
juce::Path ring (juce::Point<float> centre, float innerRadius, float outerRadius)
{
    juce::Path path;
    path.addEllipse (juce::Rectangle<float> (outerRadius * 2.0f, outerRadius * 2.0f).withCentre (centre));
    path.addEllipse (juce::Rectangle<float> (innerRadius * 2.0f, innerRadius * 2.0f).withCentre (centre));
    path.setUsingNonZeroWinding (false);
    return path;
}

void fillDisc (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
}

juce::ColourGradient radialGradient (juce::Point<float> centre, float radius, juce::Colour inner, juce::Colour outer)
{
    return juce::ColourGradient (inner, centre, outer, centre.translated (radius, 0.0f), true);
}
} // namespace

//==============================================================================
// Knobs. Anything lit from one side would turn with the knob, so all shading
// here is rotationally symmetric; the panel's knob well carries the shadow.
// Only the slot and the tick break the symmetry, and both are mirror images
// of themselves about the pivot's vertical.
juce::Image drawKnob (const Knob& knob, int density)
{
    auto image = makeImage (knobSize, knobSize, density);
    const auto c = knob.pivot;
    const juce::Rectangle<float> tick { c.x - knobTickHalfWidth, c.y - knobTickOuterRadius,
                                        knobTickHalfWidth * 2.0f, knobTickOuterRadius - knobTickInnerRadius };
    {
        // Every layer reaches a little past the silhouette applied below.
        juce::Graphics g (image);
        useEditorPixels (g, density);
        constexpr float overdraw = 1.0f;

        // Knurled skirt: a dark body with fine radial ridges and a thin rim.
        g.setGradientFill (radialGradient (c, knobSkirtRadius, { 72, 72, 77 }, { 34, 34, 38 }));
        fillDisc (g, c, knobSkirtRadius + overdraw);

        for (int i = 0; i < knobSkirtRidges; ++i)
        {
            const auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) knobSkirtRidges;
            juce::Path ridge;
            ridge.addRectangle (c.x - 0.5f, c.y - knobSkirtRadius + 0.5f, 1.0f, knobSkirtRadius - knobCapRadius - 1.0f);
            g.setColour (juce::Colour (120, 121, 128).withAlpha (0.6f));
            g.fillPath (ridge, juce::AffineTransform::rotation (angle, c.x, c.y));
        }

        g.setColour (juce::Colour (130, 131, 138).withAlpha (0.55f));
        g.fillPath (ring (c, knobSkirtRadius - 1.4f, knobSkirtRadius - 0.7f));
        g.setColour (juce::Colour (8, 8, 9));
        g.fillPath (ring (c, knobSkirtRadius - 0.7f, knobSkirtRadius + overdraw));
        g.setColour (juce::Colour (0, 0, 0).withAlpha (0.6f));
        g.fillPath (ring (c, knobCapRadius, knobCapRadius + 0.9f));

        // The coloured cap: a slightly domed face and a darker chamfer.
        const auto cap = knob.cap;
        g.setGradientFill (radialGradient (c, knobCapRadius, cap.brighter (0.12f), cap.darker (0.5f)));
        fillDisc (g, c, knobCapRadius);
        g.setGradientFill (radialGradient (c, knobCapRadius - 1.6f, cap.brighter (0.22f), cap.darker (0.05f)));
        fillDisc (g, c, knobCapRadius - 1.6f);

        // The tick outside the skirt, in the cap's colour.
        g.setColour (cap.brighter (0.1f));
        g.fillRect (tick.expanded (overdraw));
    }

    juce::Path silhouette;
    silhouette.addEllipse (juce::Rectangle<float> (knobSkirtRadius * 2.0f, knobSkirtRadius * 2.0f).withCentre (c));
    silhouette.addRectangle (tick);
    applySilhouette (image, silhouette, density);

    // The slot runs from near the centre out to the cap's rim.
    juce::Path slot;
    const auto slotTop = c.y - knobCapRadius - 0.4f;
    slot.addRoundedRectangle (c.x - knobSlotHalfWidth, slotTop, knobSlotHalfWidth * 2.0f,
                              c.y - knobSlotInnerRadius - slotTop, knobSlotHalfWidth);
    cutHole (image, slot, density);
    return image;
}

//==============================================================================
// Fader thumb: a red two-facet cap, lit from the top left, with a white index
// line on the ridge between the facets and a soft shadow beneath.
juce::Image drawFaderThumb (int density)
{
    auto image = makeImage (thumbWidth, thumbHeight, density);
    juce::Graphics g (image);
    useEditorPixels (g, density);
    const auto cap = thumbCap.toFloat();

    // Shadow below the cap, cast down and a little to the right, fading out
    // towards the last row and softly at its sides. The fade is worked out
    // for every image row, at the row's own place.
    const auto rowHeight = 1.0f / (float) density;
    for (int pixelRow = (int) cap.getBottom() * density; pixelRow < (thumbShadowEndRow + 1) * density; ++pixelRow)
    {
        const auto row = editorPosition (pixelRow, density);
        const auto top = (float) pixelRow * rowHeight;
        const auto fade = 1.0f - (float) (row - cap.getBottom() + 1) / (float) (thumbShadowEndRow - cap.getBottom() + 2);
        const auto alpha = 0.5f * fade * fade;
        g.setColour (juce::Colours::black.withAlpha (alpha));
        g.fillRect (juce::Rectangle<float> (cap.getX() + 2.0f, top, cap.getWidth() - 2.0f, rowHeight));
        g.setColour (juce::Colours::black.withAlpha (alpha * 0.5f));
        g.fillRect (juce::Rectangle<float> (cap.getX() + 1.0f, top, 1.0f, rowHeight));
        g.fillRect (juce::Rectangle<float> (cap.getRight(), top, 1.0f, rowHeight));
    }

    const auto indexTop = (float) thumbIndexRow;
    const auto indexBottom = indexTop + 2.0f;
    const auto upper = cap.withBottom (indexTop);
    const auto lower = cap.withTop (indexBottom);

    juce::Path body;
    body.addRoundedRectangle (cap, 2.0f);
    g.saveState();
    g.reduceClipRegion (body);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (232, 70, 60), upper.getY(),
                                                       juce::Colour (160, 26, 22), upper.getBottom()));
    g.fillRect (upper);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (104, 14, 12), lower.getY(),
                                                       juce::Colour (150, 24, 20), lower.getBottom()));
    g.fillRect (lower);

    // Grip ridges across both facets, a shadow line over a highlight.
    for (float row = upper.getY() + 5.0f; row < upper.getBottom() - 3.0f; row += 4.0f)
    {
        g.setColour (juce::Colour (90, 8, 8).withAlpha (0.55f));
        g.fillRect (cap.getX() + 2.0f, row, cap.getWidth() - 4.0f, 1.0f);
        g.setColour (juce::Colour (255, 140, 120).withAlpha (0.25f));
        g.fillRect (cap.getX() + 2.0f, row + 1.0f, cap.getWidth() - 4.0f, 1.0f);
    }
    for (float row = lower.getY() + 4.0f; row < lower.getBottom() - 3.0f; row += 4.0f)
    {
        g.setColour (juce::Colour (60, 4, 4).withAlpha (0.5f));
        g.fillRect (cap.getX() + 2.0f, row, cap.getWidth() - 4.0f, 1.0f);
        g.setColour (juce::Colour (230, 100, 90).withAlpha (0.18f));
        g.fillRect (cap.getX() + 2.0f, row + 1.0f, cap.getWidth() - 4.0f, 1.0f);
    }

    // Bevel: light on the top and left edges, dark on the bottom and right.
    g.setColour (juce::Colour (255, 170, 150).withAlpha (0.7f));
    g.fillRect (cap.getX(), cap.getY(), cap.getWidth(), 1.0f);
    g.setColour (juce::Colour (255, 150, 130).withAlpha (0.35f));
    g.fillRect (cap.getX(), cap.getY(), 1.0f, cap.getHeight());
    g.setColour (juce::Colour (40, 0, 0).withAlpha (0.5f));
    g.fillRect (cap.getRight() - 1.0f, cap.getY(), 1.0f, cap.getHeight());
    g.setColour (juce::Colour (30, 0, 0).withAlpha (0.7f));
    g.fillRect (cap.getX(), cap.getBottom() - 1.0f, cap.getWidth(), 1.0f);
    g.restoreState();

    g.setColour (juce::Colour (250, 250, 246));
    g.fillRect (juce::Rectangle<float> (cap.getX(), indexTop, cap.getWidth(), 2.0f));
    return image;
}

//==============================================================================
juce::Colour ledPixel (juce::Colour lit, bool isLit, int row, int rows, int column)
{
    auto colour = isLit ? lit : meterGround.interpolatedWith (lit, 0.2f);
    if (row == 0)
        colour = colour.interpolatedWith (juce::Colours::white, isLit ? 0.45f : 0.06f);
    else if (row == rows - 1)
        colour = colour.darker (isLit ? 0.25f : 0.3f);
    if (column == 0 || column == stripWidth - 1)
        colour = colour.interpolatedWith (meterGround, 0.45f);
    return colour;
}

// The LEDs are flat bars on whole editor pixels: every image pixel takes the
// colour of the editor pixel it lies in.
void paintLedSegments (juce::Image& image, int density, int left, int top, bool isLit)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (const auto& segment : ledSegments)
    {
        const auto rows = segment.lastRow - segment.firstRow + 1;
        for (int row = 0; row < rows * density; ++row)
            for (int column = 0; column < stripWidth * density; ++column)
                pixels.setPixelColour (left * density + column, (top + segment.firstRow) * density + row,
                                       ledPixel (segment.lit, isLit, row / density, rows, column / density));
    }
}

juce::Image drawLedStrip (int density)
{
    auto image = makeImage (stripWidth, stripHeight, density);
    image.clear (image.getBounds(), meterGround);
    paintLedSegments (image, density, 0, 0, true);
    return image;
}

//==============================================================================
// Slanted seven-segment figures. Segments are pointed hexagons along the
// edges of an upright frame; a shear then leans the frame to the right.
namespace
{
constexpr float segmentWidth = 2.3f;
constexpr float segmentGap = 0.35f;
constexpr float frameLeft = 1.5f, frameRight = 8.5f;     // segment centre lines
constexpr float frameTop = 1.3f, frameMiddle = 7.75f, frameBottom = 14.7f;
constexpr float slant = 0.13f;                           // x shift per pixel of height
constexpr float baseline = 15.7f;

void addSegment (juce::Path& path, juce::Point<float> from, juce::Point<float> to)
{
    const auto direction = (to - from) / from.getDistanceFrom (to);
    const juce::Point<float> side { -direction.y * segmentWidth * 0.5f, direction.x * segmentWidth * 0.5f };
    const auto tipA = from + direction * segmentGap;
    const auto tipB = to - direction * segmentGap;
    const auto inset = direction * (segmentWidth * 0.5f);
    path.startNewSubPath (tipA);
    path.lineTo (tipA + inset + side);
    path.lineTo (tipB - inset + side);
    path.lineTo (tipB);
    path.lineTo (tipB - inset - side);
    path.lineTo (tipA + inset - side);
    path.closeSubPath();
}

// Bits a..g: top, upper right, lower right, bottom, lower left, upper left, middle.
constexpr int digitSegments[10] { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f };
} // namespace

juce::Path glyphPath (int cell)
{
    const juce::Point<float> topLeft { frameLeft, frameTop }, topRight { frameRight, frameTop },
        midLeft { frameLeft, frameMiddle }, midRight { frameRight, frameMiddle },
        bottomLeft { frameLeft, frameBottom }, bottomRight { frameRight, frameBottom };

    juce::Path path;
    if (cell == pointCell)
        path.addRectangle (4.0f, 13.6f, 2.2f, baseline - 13.6f);
    else if (cell == minusCell)
        addSegment (path, midLeft, midRight);
    else
    {
        const std::pair<juce::Point<float>, juce::Point<float>> segments[] {
            { topLeft, topRight }, { topRight, midRight }, { midRight, bottomRight }, { bottomLeft, bottomRight },
            { midLeft, bottomLeft }, { topLeft, midLeft }, { midLeft, midRight }
        };
        for (int bit = 0; bit < 7; ++bit)
            if ((digitSegments[cell] & (1 << bit)) != 0)
                addSegment (path, segments[bit].first, segments[bit].second);
    }
    path.applyTransform (juce::AffineTransform::shear (-slant, 0.0f).translated (slant * baseline, 0.0f));
    return path;
}

juce::Image drawGlyphStrip (int density)
{
    auto image = makeImage (glyphWidth, glyphHeight * glyphCells, density);
    juce::Graphics g (image);
    useEditorPixels (g, density);
    g.setColour (juce::Colours::black);
    for (int cell = 0; cell < glyphCells; ++cell)
        g.fillPath (glyphPath (cell), juce::AffineTransform::translation (0.0f, (float) (cell * glyphHeight)));
    return image;
}
} // namespace art
