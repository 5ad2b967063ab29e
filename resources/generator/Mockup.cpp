/*
 * Builds a preview sheet of the editor from the finished PNG files. Images loads the eight files
 * from a folder, and composeMockup stops with an invalid image unless all of them loaded. For each
 * EditorState it then paints one panel, side by side on a grey sheet. drawEditor stacks the
 * pictures in a fixed order: the background chosen by processingOn, then the number displays and
 * meter columns only when processing is on, then the fader thumb, the rotated knobs and finally
 * the badge. All positions come from the shared geometry, so the preview puts each image where
 * that geometry places it.
 */
#include "Mockup.h"

#include "ArtGeometry.h"
#include "ImageFiles.h"

namespace art
{
namespace
{
// The finished images, read back from their files.
struct Images
{
    // Indexed by processingOn: 0 is the dark background and 1 the lit one.
    juce::Image background[2], ledStrip, faderThumb, glyphStrip, whiteKnob, redKnob, greenKnob;

    explicit Images (const juce::File& folder)
    {
        const auto load = [&folder] (const char* name) { return juce::ImageFileFormat::loadFrom (folder.getChildFile (name)); };
        background[0] = load (files::darkBackground);
        background[1] = load (files::litBackground);
        ledStrip = load (files::ledStrip);
        faderThumb = load (files::faderThumb);
        glyphStrip = load (files::glyphStrip);
        whiteKnob = load (files::whiteKnob);
        redKnob = load (files::redKnob);
        greenKnob = load (files::greenKnob);
    }

    bool areValid() const
    {
        // A missing or unreadable file leaves its image invalid, and a single invalid image fails
        // the whole set.
        for (const auto* image : { &background[0], &background[1], &ledStrip, &faderThumb, &glyphStrip, &whiteKnob, &redKnob, &greenKnob })
            if (! image->isValid())
                return false;
        return true;
    }
};

struct EditorState
{
    bool processingOn;
    double level, sense, amount, sideChain; // parameter values 0..1
    int meterLeft, meterRight;              // lit LED counts 0..11
    bool showBadge;
};

void drawKnobAt (juce::Graphics& g, const juce::Image& image, const Knob& knob, double value)
{
    // Maps 0..1 onto an angle centred on zero: 0 gives −sweep/2, 0.5 gives 0 and 1 gives +sweep/2.
    // The knob image turns about its pivot and is then moved to its origin, so it rotates in
    // place.
    const auto degrees = (float) value * knobSweepDegrees - knobSweepDegrees * 0.5f;
    const auto radians = degrees * 3.1415927f / 180.0f;
    g.drawImageTransformed (image, juce::AffineTransform::rotation (radians, knob.pivot.x, knob.pivot.y)
                                       .translated ((float) knob.origin.x, (float) knob.origin.y));
}

void drawMeterColumn (juce::Graphics& g, const juce::Image& strip, int x, int litCount)
{
    // With no LEDs lit a 20-pixel slice still shows, and above ten the whole strip shows;
    // otherwise the height grows with the count. For 4 LEDs, (int) 80.72 = 80. The slice is taken
    // from the bottom of the strip and drawn up from stripBottomRow, so the column fills from the
    // bottom.
    const auto height = litCount == 0 ? 20 : litCount > 10 ? stripHeight : (int) (litCount * 20.18);
    g.drawImage (strip, x, stripBottomRow + 1 - height, stripWidth, height, 0, stripHeight - height, stripWidth, height);
}

void drawNumber (juce::Graphics& g, const juce::Image& glyphs, const NumberWindow& display, double value)
{
    // The absolute value is formatted with one decimal and cut to the field width, and the sign is
    // drawn separately. Example: −6.0 becomes "6.0", three characters. In a four-wide field x
    // starts one glyph width further right, so the number is right-aligned.
    auto text = juce::String (std::abs (value), 1).substring (0, display.fieldWidth);
    auto x = display.textOrigin.x + glyphWidth * (display.fieldWidth - text.length());
    const auto y = display.textOrigin.y;
    if (display.isSigned)
    {
        if (value < 0.0)
            g.drawImage (glyphs, display.textOrigin.x, y, minusInCell.getWidth(), glyphHeight,
                         minusInCell.getX(), minusCell * glyphHeight, minusInCell.getWidth(), glyphHeight);
        // A signed display always leaves room for the minus, even when none is drawn, so positive
        // and negative values line up.
        x += 9;
    }
    for (auto character : text)
    {
        if (character == '.')
        {
            g.drawImage (glyphs, x, y, pointInCell.getWidth(), glyphHeight,
                         pointInCell.getX(), pointCell * glyphHeight, pointInCell.getWidth(), glyphHeight);
            // The point cell is narrower than a digit, so x advances by its own width.
            x += pointInCell.getWidth();
            continue;
        }
        if (juce::CharacterFunctions::isDigit (character))
            g.drawImage (glyphs, x, y, glyphWidth, glyphHeight, 0, (character - '0') * glyphHeight, glyphWidth, glyphHeight);
        // A character that is neither a point nor a digit draws nothing but still takes one glyph
        // width.
        x += glyphWidth;
    }
}

void drawBadge (juce::Graphics& g)
{
    const auto place = notificationPlace.toFloat();
    g.setColour (juce::Colours::red);
    g.fillEllipse (place);
    g.setColour (juce::Colours::white);
    g.fillRect (place.getX() + 10.0f, place.getY() + 4.0f, 4.0f, 10.0f);
    g.fillRect (place.getX() + 10.0f, place.getY() + 17.0f, 4.0f, 4.0f);
}

void drawEditor (juce::Graphics& g, const Images& images, const EditorState& state)
{
    // Low quality suits the images drawn at their own size. It is switched to high before the
    // knobs because they are drawn rotated.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setColour (juce::Colours::white);
    g.drawImageAt (images.background[state.processingOn ? 1 : 0], 0, 0);

    if (state.processingOn)
    {
        const auto& glyphs = images.glyphStrip;
        // Level 0..1 shows as −12..0, sense as −60..−30, and amount and side-chain as 0..100.
        drawNumber (g, glyphs, levelWindow, -12.0 * (1.0 - state.level));
        drawNumber (g, glyphs, senseWindow, -60.0 + 30.0 * state.sense);
        drawNumber (g, glyphs, amountWindow, 100.0 * state.amount);
        drawNumber (g, glyphs, sideChainWindow, 100.0 * state.sideChain);

        const auto& strip = images.ledStrip;
        drawMeterColumn (g, strip, meterColumnX[0], state.meterLeft);
        drawMeterColumn (g, strip, meterColumnX[1], state.meterRight);
    }

    g.drawImageAt (images.faderThumb, faderBounds.getX(), faderBounds.getY() + thumbTopForValue (state.level));

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawKnobAt (g, images.whiteKnob, senseKnob, state.sense);
    drawKnobAt (g, images.redKnob, amountKnob, state.amount);
    drawKnobAt (g, images.greenKnob, sideChainKnob, state.sideChain);

    if (state.showBadge)
        drawBadge (g);
}
} // namespace

juce::Image composeMockup (const juce::File& folder)
{
    const Images images (folder);
    if (! images.areValid())
        return {};

    // The three states show a full and a partial meter, the knobs at both ends and the middle, the
    // badge on and off, and the unlit panel with the fader at 1.
    const EditorState states[] {
        { true, 0.5, 0.0, 0.5, 1.0, 11, 7, true },
        { true, 0.0, 1.0, 0.0, 0.5, 4, 0, false },
        { false, 1.0, 0.5, 1.0, 0.0, 0, 0, false },
    };

    constexpr int gap = 16;
    const auto count = (int) std::size (states);
    // Each panel has a gap on both sides, so the sheet is three panel widths plus 4 × 16 = 64
    // pixels wide.
    juce::Image mockup (juce::Image::ARGB, count * panelWidth + (count + 1) * gap, panelHeight + 2 * gap, true, juce::SoftwareImageType());
    juce::Graphics g (mockup);
    g.fillAll (juce::Colour (0xff8d9096));
    for (int i = 0; i < count; ++i)
    {
        // The saved state restores the origin and clip after each panel, so the next setOrigin is
        // measured from the sheet and not added to the previous one.
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (gap + i * (panelWidth + gap), gap);
        g.reduceClipRegion (0, 0, panelWidth, panelHeight);
        // This colour shows through the panel's translucent outer ring.
        g.fillAll (juce::Colour (0xff323e44)); // the framework's default window colour
        drawEditor (g, images, states[i]);
    }
    return mockup;
}
} // namespace art
