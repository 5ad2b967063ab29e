/*
 * Paints the editor's background image, unlit or lit, at a density of 1 or 2. drawBackground first
 * writes the brushed metal pixel by pixel. It then opens a Graphics set up by useEditorPixels, so
 * every later step works in editor pixels. The header, power switch, separator, fader track, knob
 * wells, number windows and meter follow, and the panel edge comes last. Each step paints over the
 * earlier ones. drawMeter and drawPanelEdge also write pixels straight into the image, and the
 * edge pass darkens whatever lies beneath the outer ring. The knob, window, strip and fader
 * positions come from the shared geometry, so the separately drawn strip, glyphs and thumb land on
 * the marks painted here.
 */
#include "PanelArt.h"

#include "ArtCanvas.h"
#include "ControlArt.h"

namespace art
{
namespace
{
const juce::Colour legendColour { 206, 208, 212 };
const juce::Colour dimLegendColour { 150, 153, 158 };
const juce::Colour wellColour { 15, 15, 17 };
const juce::Colour litOrange { 255, 150, 48 };

constexpr float legendHeight = 10.0f;
constexpr float sectionTitleBaseline = 82.0f; // clear of the fader thumb at its top
constexpr float titleHeight = 11.0f;

// Cap height of the legend face as a share of the font height, for centring
// numbers on a point.
constexpr float legendCapShare = 0.625f;

//==============================================================================
// Dark anodised aluminium with a fine horizontal brush grain, a little lighter
// towards the top where the light comes from. The grain is made per image
// pixel: at a higher density the brush lines are finer, not wider.
void drawBrushedPanel (juce::Image& image, int density)
{
    // The grain at x is the average of grainSamples noise values running along the row from x.
    // This covers grainLength editor pixels at either density, so at density 2 there are 22
    // samples.
    constexpr int grainLength = 11; // editor pixels
    const auto grainSamples = grainLength * density;
    // An average of more samples varies less; this keeps the grain as strong.
    const auto grainStrength = 9.0f * std::sqrt ((float) density);
    // writeOnly is enough because every pixel is set below.
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
    {
        // The base shade falls from 50 at the panel's top to 37 at its bottom.
        const auto shade = 50.0f - 13.0f * editorPosition (y, density) / (float) panelHeight;
        // One streak value applies to the whole row, within ±1.2, giving the long brush lines.
        const auto rowStreak = (hashNoise (0, y, 7) - 0.5f) * 2.4f;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            float grain = 0.0f;
            for (int i = 0; i < grainSamples; ++i)
                grain += hashNoise (x + i, y, 3);
            grain = grain / (float) grainSamples - 0.5f;
            const auto fine = hashNoise (x, y, 5) - 0.5f;
            const auto v = shade + rowStreak + grain * grainStrength + fine * 1.6f;
            // Green is raised by 1.5 and blue by 4 over red, which tints the metal cool.
            pixels.setPixelColour (x, y, juce::Colour::fromFloatRGBA (v / 255.0f, (v + 1.5f) / 255.0f, (v + 4.0f) / 255.0f, 1.0f));
        }
    }
}

// The outermost pixel ring is slightly translucent, so the host's window
// colour softens the edge; inside it a bevel catches the light.
void drawPanelEdge (juce::Graphics& g, juce::Image& image, int density)
{
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) panelWidth, (float) panelHeight);
    g.setColour (juce::Colours::white.withAlpha (0.13f));
    // A light line along the top and left and a dark line along the bottom and right, one editor
    // pixel inside the outer ring.
    g.fillRect (bounds.reduced (1.0f).withHeight (1.0f));
    g.fillRect (bounds.reduced (1.0f).withWidth (1.0f));
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRect (bounds.reduced (1.0f).removeFromBottom (1.0f));
    g.fillRect (bounds.reduced (1.0f).removeFromRight (1.0f));

    // The ring is density image pixels wide, so one editor pixel at either density. Each ring
    // pixel is darkened and given alpha 224, which needs readWrite to read its colour first.
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto lastX = image.getWidth() - density, lastY = image.getHeight() - density;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (x < density || y < density || x >= lastX || y >= lastY)
                pixels.setPixelColour (x, y, pixels.getPixelColour (x, y).darker (0.6f).withAlpha ((juce::uint8) 224));
}

// A recess cut into the panel: its upper-left wall is in shadow and its
// lower-right lip catches the light.
void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill)
{
    // Works like the icon's recess, but the lip and shadow are always one editor pixel wide.
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillRoundedRectangle (area.translated (1.0f, 1.0f), corner);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (area.translated (-1.0f, -1.0f), corner);
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
}

void drawInnerShadow (juce::Graphics& g, juce::Rectangle<float> area, float strength)
{
    g.setColour (juce::Colours::black.withAlpha (strength));
    g.fillRect (area.withHeight (1.0f));
    // The left column starts below the top row, so the corner pixel is not darkened twice. A
    // weaker row just inside the top follows.
    g.fillRect (area.withWidth (1.0f).withTrimmedTop (1.0f));
    g.setColour (juce::Colours::black.withAlpha (strength * 0.45f));
    g.fillRect (area.withTrimmedTop (1.0f).withTrimmedLeft (1.0f).withHeight (1.0f));
}

float legendBaseline (float centreY, float height)
{
    // The baseline sits half a cap height below the centre, so capitals centre on centreY.
    // Example: height 10 gives 3.125, so a centre of 200 gives round(203.125) = 203.
    return std::round (centreY + height * legendCapShare * 0.5f);
}

//==============================================================================
void drawHeader (juce::Graphics& g)
{
    const juce::Rectangle<float> plate { 8.0f, 8.0f, 244.0f, 62.0f };
    drawRecess (g, plate, 4.0f, { 17, 17, 19 });
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.05f), plate.getY(),
                                                       juce::Colours::transparentWhite, plate.getCentreY()));
    // A faint white wash fades out by the plate's middle. The inner shadow is inset one pixel from
    // each side.
    g.fillRoundedRectangle (plate, 4.0f);
    drawInnerShadow (g, plate.reduced (1.0f, 0.0f), 0.5f);

    // The logo: the product's name in brushed silver over the maker's name,
    // clear of the update badge's place at the area's top right.
    const auto& fonts = Fonts::get();
    const auto area = logoArea.toFloat();
    const auto left = area.getX() + 11.0f;
    const auto wordmarkBaseline = area.getY() + 28.0f;
    const auto ruleY = area.getY() + 34.0f;
    const auto makerBaseline = area.getY() + 45.0f;
    const auto wordmark = fonts.wordmark (30.0f);
    juce::GlyphArrangement logo;
    logo.addLineOfText (wordmark.withExtraKerningFactor (-0.02f), "Quillmar", left, wordmarkBaseline);
    juce::Path logoPath;
    logo.createPath (logoPath);
    // The text path is filled twice: first a dark copy one pixel lower as a shadow, then the
    // silver gradient that runs from 20 pixels above the baseline to 1 below it.
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillPath (logoPath, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (246, 247, 249), wordmarkBaseline - 20.0f,
                                                       juce::Colour (150, 153, 160), wordmarkBaseline + 1.0f));
    g.fillPath (logoPath);

    // The maker's name, spaced out to the wordmark's width under an orange rule.
    const auto logoBounds = logo.getBoundingBox (0, -1, false);
    // The rule spans the wordmark's bounding box with its ends rounded to whole pixels.
    const auto ruleLeft = std::round (logoBounds.getX()), ruleRight = std::round (logoBounds.getRight());
    g.setColour (litOrange);
    g.fillRect (juce::Rectangle<float> (ruleLeft, ruleY, ruleRight - ruleLeft, 1.0f));
    const auto makerFont = fonts.wordmark (10.0f);
    const juce::String maker ("VELMORRA");
    const auto plainWidth = juce::GlyphArrangement::getStringWidth (makerFont, maker);
    // The width left between the rule's ends and the plain text is shared among the length − 1
    // letter gaps. It is then divided by the font height, giving tracking as a share of that
    // height.
    const auto tracking = (ruleRight - ruleLeft - plainWidth) / ((float) (maker.length() - 1) * makerFont.getHeight());
    drawText (g, maker, makerFont, ruleLeft, makerBaseline, Align::left, litOrange, tracking);
}

void drawPowerSwitch (juce::Graphics& g, bool lit)
{
    const auto centre = powerIcon.toFloat().getCentre();
    const auto disc = [centre] (float radius) { return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre); };

    // Chrome bezel lit from the top left, then the button face inside it.
    g.setGradientFill (juce::ColourGradient (juce::Colour (178, 180, 186), centre.translated (-12.0f, -12.0f),
                                             juce::Colour (38, 39, 43), centre.translated (12.0f, 12.0f), false));
    g.fillEllipse (disc (17.0f));
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.fillEllipse (disc (15.0f));
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (66, 68, 73), centre.y - 14.0f, juce::Colour (24, 25, 28), centre.y + 14.0f));
    g.fillEllipse (disc (14.0f));

    if (lit)
    {
        // When lit, a radial orange glow fades to clear 13.5 pixels from the centre.
        g.setGradientFill (juce::ColourGradient (litOrange.withAlpha (0.42f), centre, litOrange.withAlpha (0.0f), centre.translated (13.5f, 0.0f), true));
        g.fillEllipse (disc (14.0f));
    }

    juce::Path symbol;
    // The arc runs from 38 to 322 degrees, leaving a gap at the top where the vertical bar starts.
    // Its centre is one pixel low, so the bar from −7.5 to +0.5 reaches into it.
    symbol.addCentredArc (centre.x, centre.y + 1.0f, 6.5f, 6.5f, 0.0f, juce::degreesToRadians (38.0f), juce::degreesToRadians (322.0f), true);
    symbol.startNewSubPath (centre.x, centre.y - 7.5f);
    symbol.lineTo (centre.x, centre.y + 0.5f);
    const juce::PathStrokeType stroke (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (lit)
    {
        // Lit: a wide translucent stroke under the bright one makes a glow.
        g.setColour (litOrange.withAlpha (0.35f));
        g.strokePath (symbol, juce::PathStrokeType (4.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (juce::Colour (255, 196, 120));
        g.strokePath (symbol, stroke);
    }
    else
    {
        // Unlit: a dark copy one pixel higher makes the symbol look engraved.
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.strokePath (symbol, stroke, juce::AffineTransform::translation (0.0f, -1.0f));
        g.setColour (juce::Colour (118, 121, 127));
        g.strokePath (symbol, stroke);
    }
}

//==============================================================================
void drawMeter (juce::Graphics& g, juce::Image& image, int density)
{
    const auto& fonts = Fonts::get();
    // The span runs from the left column's left edge to the right column's right edge, so the
    // title and legends centre between both columns.
    const auto left = (float) meterColumnX[0], right = (float) (meterColumnX[1] + stripWidth);
    const auto centreX = (left + right) * 0.5f;

    drawText (g, "OUTPUT", fonts.legend (titleHeight), centreX, sectionTitleBaseline, Align::centre, legendColour, 0.15f);
    for (auto columnX : meterColumnX)
        drawText (g, columnX == meterColumnX[0] ? "L" : "R", fonts.legend (titleHeight), (float) columnX + stripWidth * 0.5f, 102.0f,
                  Align::centre, legendColour);

    // The recess reaches 8 pixels beyond the columns on each side and runs 240 rows down from row
    // 109.
    drawRecess (g, { left - 8.0f, 109.0f, right - left + 16.0f, 240.0f }, 3.0f, meterGround);

    // Unlit LEDs where the strip's lit segments land, and their legends.
    for (auto columnX : meterColumnX)
        paintLedSegments (image, density, columnX, stripTopRow, false);
    for (const auto& segment : ledSegments)
    {
        // Rows firstRow..lastRow are inclusive, so the middle is (first + last + 1) / 2 below
        // stripTopRow. For example, rows 0..9 centre at 5.
        const auto centreY = (float) stripTopRow + (float) (segment.firstRow + segment.lastRow + 1) * 0.5f;
        drawText (g, segment.legend, fonts.legend (legendHeight), centreX, legendBaseline (centreY, legendHeight), Align::centre,
                  dimLegendColour.interpolatedWith (legendColour, 0.5f));
    }
}

//==============================================================================
void drawFaderTrack (juce::Graphics& g)
{
    const auto& fonts = Fonts::get();
    const auto fader = faderBounds.toFloat();
    const auto centreX = fader.getCentreX();
    drawText (g, "LEVEL", fonts.legend (titleHeight), centreX, sectionTitleBaseline, Align::centre, legendColour, 0.15f);

    // The scale: one tick per dB exactly where the thumb's index line lands.
    for (int step = 0; step <= levelScaleSteps; ++step)
    {
        // Step 0 is value 1 at the top and the last step is value 0. Labels count down as −step.
        const auto value = (double) (levelScaleSteps - step) / levelScaleSteps;
        const auto row = (float) (faderBounds.getY() + thumbTopForValue (value) + thumbIndexRow);
        // Even steps get long light ticks with a label; odd steps get short dim ticks. Ticks are
        // drawn on both sides of a 12-pixel gap around the groove.
        const bool major = step % 2 == 0;
        const auto length = major ? 15.0f : 9.0f;
        g.setColour (major ? legendColour : dimLegendColour);
        g.fillRect (juce::Rectangle<float> (centreX - 6.0f - length, row, length, 2.0f));
        g.fillRect (juce::Rectangle<float> (centreX + 6.0f, row, length, 2.0f));
        if (major)
            drawText (g, step == 0 ? juce::String ("0") : "-" + juce::String (step), fonts.legend (legendHeight),
                      centreX - 24.0f, legendBaseline (row + 1.0f, legendHeight), Align::right, legendColour);
    }

    // The groove runs at a fixed position from row 100 to row 316.
    const juce::Rectangle<float> groove { centreX - 3.0f, 100.0f, 6.0f, 216.0f };
    drawRecess (g, groove, 3.0f, { 6, 6, 7 });
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    // A faint highlight one pixel in from the groove's left side, inset 4 pixels at both ends.
    g.fillRect (groove.reduced (2.0f, 4.0f).withWidth (1.0f).translated (1.0f, 0.0f));
}

//==============================================================================
void drawKnobWell (juce::Graphics& g, const Knob& knob)
{
    const auto& fonts = Fonts::get();
    const auto centre = knob.centre();
    const auto disc = [centre] (float radius) { return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre); };

    drawText (g, knob.name, fonts.legend (titleHeight), centre.x, 409.0f, Align::centre, legendColour, 0.15f);

    // Scale: eleven ticks over the knob's 300 degrees, the ends labelled.
    for (int i = 0; i <= 10; ++i)
    {
        // Each tick is built pointing straight up from the centre and then rotated about it. The
        // angles go in tenths from −sweep/2 to +sweep/2, and the ends and middle are major.
        const auto angle = juce::degreesToRadians (-knobSweepDegrees * 0.5f + knobSweepDegrees * (float) i / 10.0f);
        const bool major = i == 0 || i == 5 || i == 10;
        juce::Path tick;
        tick.addRectangle (centre.x - 0.6f, centre.y - (major ? 29.5f : 28.0f), 1.2f, major ? 5.0f : 3.5f);
        g.setColour (major ? legendColour : dimLegendColour);
        g.fillPath (tick, juce::AffineTransform::rotation (angle, centre.x, centre.y));
    }
    // The min and max legends sit 20 pixels left and right of the centre and 34 pixels below it.
    const auto legendY = std::round (centre.y + 34.0f);
    drawText (g, knob.minLegend, fonts.legend (legendHeight), centre.x - 20.0f, legendY, Align::centre, legendColour);
    drawText (g, knob.maxLegend, fonts.legend (legendHeight), centre.x + 20.0f, legendY, Align::centre, legendColour);

    // The well: a bevelled recess, and the knob's static shadow inside it.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.7f), centre.translated (-16.0f, -16.0f),
                                             juce::Colours::white.withAlpha (0.2f), centre.translated (16.0f, 16.0f), false));
    // The gradient disc at radius 23 and the well at radius 22 leave a one-pixel bevel: dark at
    // the top left and light at the bottom right.
    g.fillEllipse (disc (23.0f));
    g.setColour (wellColour);
    g.fillEllipse (disc (22.0f));
    // Four rings grow outward from just past the skirt radius, offset right and down. The
    // 0.16-alpha layers overlap most near the knob, so the shadow is darkest there.
    for (int i = 0; i < 4; ++i)
    {
        g.setColour (juce::Colours::black.withAlpha (0.16f));
        g.fillEllipse (disc (knobSkirtRadius + 0.5f + (float) i).translated (1.2f, 1.8f));
    }
}

//==============================================================================
// Number window slots: where the display puts its minus, digits and point.
void drawNumberWindow (juce::Graphics& g, const NumberWindow& display, bool lit)
{
    const auto& fonts = Fonts::get();
    const auto window = display.window.toFloat();

    // The recess is one pixel larger than the window all round, so its lip surrounds the glass.
    drawRecess (g, window.expanded (1.0f), 2.0f, { 8, 8, 9 });
    if (lit)
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (255, 182, 86), window.getY(), juce::Colour (244, 136, 38), window.getBottom()));
        g.fillRect (window);

        // Unlit segments show faintly through the backlight.
        g.setColour (juce::Colours::black.withAlpha (0.07f));
        // The ghost segments sit in the slots drawNumber uses: a minus if the display is signed,
        // fieldWidth − 2 eights, a point, then one eight after the point's width. A field width of
        // 4 therefore shows 88.8. Subtracting the cell's X puts the minus and point ink at x, as
        // drawNumber does.
        auto x = (float) display.textOrigin.x;
        const auto y = (float) display.textOrigin.y;
        if (display.isSigned)
        {
            g.fillPath (glyphPath (minusCell), juce::AffineTransform::translation (x - (float) minusInCell.getX(), y));
            x += 9.0f;
        }
        for (int i = 0; i < display.fieldWidth - 2; ++i, x += glyphWidth)
            g.fillPath (glyphPath (8), juce::AffineTransform::translation (x, y));
        g.fillPath (glyphPath (pointCell), juce::AffineTransform::translation (x - (float) pointInCell.getX(), y));
        g.fillPath (glyphPath (8), juce::AffineTransform::translation (x + (float) pointInCell.getWidth(), y));

        // A shadow under the top and left edges and a light lip along the bottom make the lit
        // glass look set in.
        drawInnerShadow (g, window, 0.3f);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillRect (window.reduced (2.0f, 0.0f).removeFromBottom (1.0f));
    }
    else
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (34, 26, 21), window.getY(), juce::Colour (20, 16, 14), window.getBottom()));
        g.fillRect (window);
        drawInnerShadow (g, window, 0.5f);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (window.reduced (2.0f, 0.0f).removeFromBottom (1.0f));
    }

    // The unit legend sits 11 pixels below the window, in the dim colour.
    drawText (g, display.unit, fonts.legend (legendHeight), window.getCentreX(), window.getBottom() + 11.0f, Align::centre, dimLegendColour);
}

void drawSeparator (juce::Graphics& g, float y)
{
    // A dark line with a light line just below it looks like a groove cut across the panel.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (juce::Rectangle<float> (10.0f, y, (float) panelWidth - 20.0f, 1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.09f));
    g.fillRect (juce::Rectangle<float> (10.0f, y + 1.0f, (float) panelWidth - 20.0f, 1.0f));
}
} // namespace

juce::Image drawBackground (bool processingOn, int density)
{
    auto image = makeImage (panelWidth, panelHeight, density);
    // The metal is written before any Graphics exists, because every other step paints over it.
    drawBrushedPanel (image, density);
    {
        // The scope ends the Graphics before the image is returned.
        juce::Graphics g (image);
        useEditorPixels (g, density);
        drawHeader (g);
        drawPowerSwitch (g, processingOn);
        // Separates the upper section from the knob row.
        drawSeparator (g, 374.0f);
        drawFaderTrack (g);
        for (const auto* knob : knobs)
            drawKnobWell (g, *knob);
        for (const auto* display : numberWindows)
            drawNumberWindow (g, *display, processingOn);
        drawMeter (g, image, density);
        drawPanelEdge (g, image, density);
    }
    return image;
}
} // namespace art
