// What the editor paints, by pixels: the backgrounds, the number displays at
// their worked positions and the LED meter with its smoothing.

#include "ArtTestImages.h"
#include "EditorHarness.h"

#include <cmath>

using namespace editortest;

namespace
{
juce::Image glyphStrip() { return arttest::decode (temp6, temp6Size); }

// One glyph cut from the strip at a glyph start x: digits are 12 wide, the
// point is columns 3 to 8 of its cell, the minus columns 2 to 11.
void drawGlyph (juce::Graphics& g, char glyph, int x, int y)
{
    const auto strip = glyphStrip();
    if (glyph == '.')
        g.drawImage (strip, x, y, 6, 16, 3, 11 * 16, 6, 16);
    else if (glyph == '-')
        g.drawImage (strip, x, y, 10, 16, 2, 10 * 16, 10, 16);
    else
        g.drawImage (strip, x, y, 12, 16, 0, (glyph - '0') * 16, 12, 16);
}

struct Glyph
{
    char glyph;
    int x;
};

juce::Image blank() { return arttest::blankImage (260, 550); }

void drawGlyphs (const juce::Image& image, int y, std::initializer_list<Glyph> glyphs)
{
    juce::Graphics g (image);
    for (const auto& glyph : glyphs)
        drawGlyph (g, glyph.glyph, glyph.x, y);
}

bool sameRegion (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> r)
{
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The whole window as paint starts it: the window colour under a background.
juce::Image background (const unsigned char* png, int size)
{
    auto image = blank();
    juce::Graphics g (image);
    g.fillAll (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.drawImageAt (arttest::decode (png, size), 0, 0);
    return image;
}

// The number windows with a margin, so a stray glyph beside one shows too.
const juce::Rectangle<int> kNumberWindows[] = {
    { 174, 330, 62, 28 }, { 22, 496, 64, 27 }, { 97, 496, 64, 27 }, { 173, 496, 64, 27 },
};

// LED strip rows lit for k lit LEDs: the bottom h rows, ending on row 340.
int stripHeight (int k)
{
    static const int heights[] = { 20, 20, 40, 60, 80, 100, 121, 141, 161, 181, 201, 222 };
    return heights[k];
}

juce::Image withMeter (const juce::Image& base, int column, int k)
{
    auto image = base.createCopy(); // images share their pixels when copied
    const auto strip = arttest::decode (temp4, temp4Size);
    juce::Graphics g (image);
    const int h = stripHeight (k);
    g.drawImage (strip, arttest::meterColumnX[column], 341 - h, 26, h, 0, 222 - h, 26, h);
    return image;
}

const juce::Rectangle<int> kMeterColumns[] = { { 46, 100, 34, 250 }, { 104, 100, 34, 250 } };
} // namespace

TEST_F (EditorTest, NumberDisplaysDrawTheWorkedExamplesToThePixel)
{
    struct Case
    {
        const char* what;
        int x, y, n;
        double value;
        bool isSigned;
        std::initializer_list<Glyph> glyphs;
    };
    const Case cases[] = {
        { "LEVEL -12.0", 180, 335, 4, -12.0, true, { { '-', 180 }, { '1', 189 }, { '2', 201 }, { '.', 213 }, { '0', 219 } } },
        { "LEVEL -6.5", 180, 335, 4, -6.5, true, { { '-', 180 }, { '6', 201 }, { '.', 213 }, { '5', 219 } } },
        { "LEVEL 0.0", 180, 335, 4, 0.0, true, { { '0', 201 }, { '.', 213 }, { '0', 219 } } },
        { "LEVEL -0.0", 180, 335, 4, -0.0, true, { { '0', 201 }, { '.', 213 }, { '0', 219 } } },
        { "LEVEL -0.03", 180, 335, 4, -0.03, true, { { '-', 180 }, { '0', 201 }, { '.', 213 }, { '0', 219 } } },
        { "LEVEL cut to 4", 180, 335, 4, 1234.5, true, { { '1', 189 }, { '2', 201 }, { '3', 213 }, { '4', 225 } } },
        { "SENSE -60.0", 28, 501, 4, -60.0, true, { { '-', 28 }, { '6', 37 }, { '0', 49 }, { '.', 61 }, { '0', 67 } } },
        { "AMOUNT 100.0", 101, 501, 5, 100.0, false, { { '1', 101 }, { '0', 113 }, { '0', 125 }, { '.', 137 }, { '0', 143 } } },
        { "AMOUNT 50.0", 101, 501, 5, 50.0, false, { { '5', 113 }, { '0', 125 }, { '.', 137 }, { '0', 143 } } },
        { "AMOUNT -25 unsigned", 101, 501, 5, -25.0, false, { { '2', 113 }, { '5', 125 }, { '.', 137 }, { '0', 143 } } },
        { "SIDE CHAIN 0.0", 177, 501, 5, 0.0, false, { { '0', 201 }, { '.', 213 }, { '0', 219 } } },
        { "LEVEL -99.9", 180, 335, 4, -99.9, true, {} },
        { "LEVEL -infinity", 180, 335, 4, -std::numeric_limits<double>::infinity(), true, {} },
        { "LEVEL not a number", 180, 335, 4, std::nan (""), true, {} },
    };

    OpenEditor open;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto drawn = blank();
        {
            juce::Graphics g (drawn);
            open.editor->setNumberDisplay (g, c.x, c.y, c.n, c.value, c.isSigned);
        }
        auto expected = blank();
        drawGlyphs (expected, c.y, c.glyphs);
        EXPECT_TRUE (sameRegion (drawn, expected, drawn.getBounds()));
    }
}

TEST_F (EditorTest, LitWindowShowsTheParametersInItsNumberWindows)
{
    OpenEditor open;
    *open.processor->mainParam = 0.0f;
    *open.processor->senseParam = 0.0f;
    *open.processor->amountParam = 1.0f;
    *open.processor->sideChainParam = 0.5f;
    open.tick();
    const auto drawn = open.paintOnly();

    auto expected = background (temp3, temp3Size);
    drawGlyphs (expected, 335, { { '-', 180 }, { '1', 189 }, { '2', 201 }, { '.', 213 }, { '0', 219 } });
    drawGlyphs (expected, 501, { { '-', 28 }, { '6', 37 }, { '0', 49 }, { '.', 61 }, { '0', 67 } });
    drawGlyphs (expected, 501, { { '1', 101 }, { '0', 113 }, { '0', 125 }, { '.', 137 }, { '0', 143 } });
    drawGlyphs (expected, 501, { { '5', 189 }, { '0', 201 }, { '.', 213 }, { '0', 219 } });

    for (const auto& window : kNumberWindows)
        EXPECT_TRUE (sameRegion (drawn, expected, window)) << window.toString();

    // Outside the numbers and the meter: the lit background itself.
    const auto plain = background (temp3, temp3Size);
    EXPECT_TRUE (sameRegion (drawn, plain, { 0, 0, 260, 100 }));
}

TEST_F (EditorTest, SwitchedOffShowsOnlyTheDarkBackground)
{
    OpenEditor open;
    *open.processor->mainParam = 0.0f;
    hostSetValue (open.processor->enableParam, 0.0f);
    open.processor->outputMeterLeft = 11;
    open.processor->outputMeterRight = 6;
    open.tick();

    const auto drawn = open.paintOnly();
    EXPECT_TRUE (sameRegion (drawn, background (temp2, temp2Size), drawn.getBounds()));
    EXPECT_EQ (open.editor->smoothedMeterLeft, 0);
    EXPECT_EQ (open.editor->smoothedMeterRight, 0);

    // Switched on again, the meter smooths from where it stood.
    hostSetValue (open.processor->enableParam, 1.0f);
    open.tick();
    open.paintOnly();
    EXPECT_EQ (open.editor->smoothedMeterLeft, 10);
    EXPECT_EQ (open.editor->smoothedMeterRight, 5);
}

TEST_F (EditorTest, MeterJumpsUpAtOnceAndFallsBackStepByStep)
{
    OpenEditor open;
    open.tick();
    const auto lit = background (temp3, temp3Size);

    auto paintAndCheck = [&] (int32_t left, int32_t right, int expectedLeftK, int expectedRightK) {
        open.processor->outputMeterLeft = left;
        open.processor->outputMeterRight = right;
        const auto drawn = open.paintOnly();
        EXPECT_TRUE (sameRegion (drawn, withMeter (lit, 0, expectedLeftK), kMeterColumns[0])) << "L k " << expectedLeftK;
        EXPECT_TRUE (sameRegion (drawn, withMeter (lit, 1, expectedRightK), kMeterColumns[1])) << "R k " << expectedRightK;
    };

    // At rest either value lights the lowest LED only.
    paintAndCheck (0, 1, 0, 1);
    EXPECT_EQ (open.editor->smoothedMeterLeft, 0);
    EXPECT_EQ (open.editor->smoothedMeterRight, 0);

    // A jump to 11 lights all eleven at once; the state becomes 10, and stays
    // there while the value stays 11, still showing eleven.
    paintAndCheck (11, 11, 11, 11);
    EXPECT_EQ (open.editor->smoothedMeterLeft, 10);
    paintAndCheck (11, 11, 11, 11);
    EXPECT_EQ (open.editor->smoothedMeterRight, 10);

    // Falling to 0, about half a second at 20 paints a second.
    for (int k : { 9, 8, 7, 6, 5, 5, 4, 3, 2, 1, 0 })
        paintAndCheck (0, 11, k, 11);
    EXPECT_EQ (open.editor->smoothedMeterLeft, 0);
}
