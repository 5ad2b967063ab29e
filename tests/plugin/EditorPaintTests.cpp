// What the editor paints, by pixels: the backgrounds, the number displays at
// their worked positions and the LED meter with its smoothing.

#include "ArtTestImages.h"
#include "EditorHarness.h"

#include <cmath>

using namespace editortest;

namespace
{
// Expected pictures are composed in image pixels, d of them per editor pixel
// each way, from the set of that density: the 1x set at 1, the 2x set at 2.
juce::Image glyphStrip (int d) { return arttest::decodeAt (d, temp6, temp6Size); }

// One glyph cut from the strip at a glyph start x: digits are 12 wide, the
// point is columns 3 to 8 of its cell, the minus columns 2 to 11.
void drawGlyph (juce::Graphics& g, char glyph, int x, int y, int d)
{
    const auto strip = glyphStrip (d);
    const auto cut = [&] (int sourceX, int sourceY, int width)
    { g.drawImage (strip, x * d, y * d, width * d, 16 * d, sourceX * d, sourceY * d, width * d, 16 * d); };
    if (glyph == '.')
        cut (3, 11 * 16, 6);
    else if (glyph == '-')
        cut (2, 10 * 16, 10);
    else
        cut (0, (glyph - '0') * 16, 12);
}

struct Glyph
{
    char glyph;
    int x;
};

juce::Image blank (int d = 1) { return arttest::blankImage (260 * d, 550 * d); }

void drawGlyphs (const juce::Image& image, int y, std::initializer_list<Glyph> glyphs, int d = 1)
{
    juce::Graphics g (image);
    for (const auto& glyph : glyphs)
        drawGlyph (g, glyph.glyph, glyph.x, y, d);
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
juce::Image background (const unsigned char* png, int size, int d = 1)
{
    auto image = blank (d);
    juce::Graphics g (image);
    g.fillAll (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.drawImageAt (arttest::decodeAt (d, png, size), 0, 0);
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

juce::Image withMeter (const juce::Image& base, int column, int k, int d = 1)
{
    auto image = base.createCopy(); // images share their pixels when copied
    const auto strip = arttest::decodeAt (d, temp4, temp4Size);
    juce::Graphics g (image);
    const int h = stripHeight (k);
    g.drawImage (strip, arttest::meterColumnX[column] * d, (341 - h) * d, 26 * d, h * d, 0, (222 - h) * d, 26 * d, h * d);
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

// A host may make the window larger than the panel (Ardour widens it to its
// toolbar): the panel stays 1:1 at the top left, and the rest shows the
// window colour the panel's edge is drawn against, at any scale.
TEST_F (EditorTest, AWindowLargerThanThePanelShowsTheWindowColourBesideIt)
{
    const auto windowColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        OpenEditor open;
        hostSetValue (open.processor->enableParam, 0.0f);
        open.tick();
        const auto panel = open.paintOnly (scale);
        open.editor->setSize (392, 600);
        const auto drawn = open.paintOnly (scale);

        EXPECT_TRUE (sameRegion (drawn, panel, panel.getBounds()));
        int others = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                if (! panel.getBounds().contains (x, y) && drawn.getPixelAt (x, y) != windowColour)
                    ++others;
        EXPECT_EQ (others, 0);
    }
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

//==============================================================================
// On a HiDPI screen the host gives the editor a context with 2 (or 1.5)
// physical pixels per editor pixel: the editor draws the 2x set into the same
// editor rectangles, and every image pixel lands on one physical pixel.
namespace
{
constexpr int kDense = 2;

// The numbers at the parameters' defaults: Level -6.0, Sense -60.0, Amount 100.0, Side Chain 0.0.
void drawDefaultNumbers (const juce::Image& image, int d)
{
    drawGlyphs (image, 335, { { '-', 180 }, { '6', 201 }, { '.', 213 }, { '0', 219 } }, d);
    drawGlyphs (image, 501, { { '-', 28 }, { '6', 37 }, { '0', 49 }, { '.', 61 }, { '0', 67 } }, d);
    drawGlyphs (image, 501, { { '1', 101 }, { '0', 113 }, { '0', 125 }, { '.', 137 }, { '0', 143 } }, d);
    drawGlyphs (image, 501, { { '0', 201 }, { '.', 213 }, { '0', 219 } }, d);
}

// The lit window at the defaults with the meter at rest (its lowest LED).
juce::Image litAtDefaults (int d)
{
    auto image = background (temp3, temp3Size, d);
    drawDefaultNumbers (image, d);
    return withMeter (withMeter (image, 0, 0, d), 1, 0, d);
}

juce::Rectangle<int> dense (juce::Rectangle<int> r) { return r * kDense; }
} // namespace

TEST_F (EditorTest, AtScaleTwoTheLitWindowIsThe2xArtWithItsNumbers)
{
    OpenEditor open;
    open.tick();
    const auto drawn = open.paintOnly (2.0f);
    ASSERT_EQ (drawn.getBounds(), juce::Rectangle<int> (520, 1100));
    EXPECT_TRUE (sameRegion (drawn, litAtDefaults (kDense), drawn.getBounds()));
}

TEST_F (EditorTest, AtScaleTwoSwitchedOffShowsOnlyThe2xDarkBackground)
{
    OpenEditor open;
    hostSetValue (open.processor->enableParam, 0.0f);
    open.processor->outputMeterLeft = 11;
    open.tick();
    const auto drawn = open.paintOnly (2.0f);
    EXPECT_TRUE (sameRegion (drawn, background (temp2, temp2Size, kDense), drawn.getBounds()));
}

TEST_F (EditorTest, AtScaleTwoTheMeterCutsThe2xStripAtDoubledOffsets)
{
    OpenEditor open;
    open.tick();
    const auto lit = background (temp3, temp3Size, kDense);

    // From rest, L jumps to all eleven and then falls one step to nine; R
    // holds three.
    struct Step
    {
        int32_t left;
        int leftK;
        int32_t right;
        int rightK;
    };
    for (const auto& step : { Step { 11, 11, 3, 3 }, Step { 0, 9, 3, 3 } })
    {
        open.processor->outputMeterLeft = step.left;
        open.processor->outputMeterRight = step.right;
        const auto drawn = open.paintOnly (2.0f);
        EXPECT_TRUE (sameRegion (drawn, withMeter (lit, 0, step.leftK, kDense), dense (kMeterColumns[0]))) << "L k " << step.leftK;
        EXPECT_TRUE (sameRegion (drawn, withMeter (lit, 1, step.rightK, kDense), dense (kMeterColumns[1]))) << "R k " << step.rightK;
    }
}

TEST_F (EditorTest, AtScaleTwoALowFaderLiesOverTheLevelNumberAndTheRestIsThe2xBackground)
{
    OpenEditor open;
    *open.processor->mainParam = 0.0f;
    open.tick();
    const auto drawn = open.paintWindow (2.0f);

    // The 2x thumb at value 0 (top 190 in the fader), its shadow over the
    // LEVEL number -12.0.
    auto expected = background (temp3, temp3Size, kDense);
    drawGlyphs (expected, 335, { { '-', 180 }, { '1', 189 }, { '2', 201 }, { '.', 213 }, { '0', 219 } }, kDense);
    {
        juce::Graphics g (expected);
        g.drawImageAt (arttest::decodeAt (kDense, temp5, temp5Size), 190 * kDense, (87 + 190) * kDense);
    }
    const juce::Rectangle<int> fader { 190, 87, 32, 268 };
    EXPECT_TRUE (sameRegion (drawn, expected, dense (fader)));
    EXPECT_TRUE (sameRegion (drawn, expected, dense (kNumberWindows[0])));

    // Wherever no control, meter or number draws, the 2x background itself.
    const auto plain = background (temp3, temp3Size, kDense);
    const juce::Rectangle<int> drawnOver[] { fader, { 32, 426, 45, 45 }, { 108, 426, 45, 45 }, { 184, 426, 45, 45 },
                                             kMeterColumns[0], kMeterColumns[1], kNumberWindows[0], kNumberWindows[1],
                                             kNumberWindows[2], kNumberWindows[3] };
    int differing = 0;
    for (int y = 0; y < 550; ++y)
        for (int x = 0; x < 260; ++x)
        {
            if (std::any_of (std::begin (drawnOver), std::end (drawnOver), [=] (auto r) { return r.contains (x, y); }))
                continue;
            differing += sameRegion (drawn, plain, dense ({ x, y, 1, 1 })) ? 0 : 1;
        }
    EXPECT_EQ (differing, 0);
}

TEST_F (EditorTest, AtScaleOneAndAHalfThe2xArtIsScaledDownSmoothly)
{
    OpenEditor open;
    hostSetValue (open.processor->enableParam, 0.0f);
    open.tick();
    const auto drawn = open.paintOnly (1.5f);
    ASSERT_EQ (drawn.getBounds(), juce::Rectangle<int> (390, 825));

    const auto drawnAt = [&drawn] (const juce::Image& art, int density, juce::Graphics::ResamplingQuality quality)
    {
        auto image = arttest::blankImage (drawn.getWidth(), drawn.getHeight());
        juce::Graphics g (image);
        g.fillAll (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        g.setImageResamplingQuality (quality);
        g.drawImageTransformed (art, juce::AffineTransform::scale (1.5f / (float) density));
        return image;
    };
    const auto smooth2x = drawnAt (arttest::decodeAt (2, temp2, temp2Size), 2, juce::Graphics::highResamplingQuality);
    const auto enlarged1x = drawnAt (arttest::decode (temp2, temp2Size), 1, juce::Graphics::lowResamplingQuality);

    EXPECT_TRUE (sameRegion (drawn, smooth2x, drawn.getBounds()));
    EXPECT_FALSE (sameRegion (drawn, enlarged1x, { 60, 30, 150, 60 })) << "the logo is the 1x art enlarged";
}

namespace
{
// Every image of one set replaced in the framework's image cache by a flat
// magenta image of its size, so anything the editor draws from that set shows.
// Made before the editor opens, so the editor finds no other copy; the cache
// drops the stand-ins again once nothing holds them.
class MagentaSet
{
public:
    explicit MagentaSet (int density)
    {
        juce::ImageCache::releaseUnusedImages();
        for (size_t i = 0; i < 8; ++i)
        {
            const auto& art = arttest::embeddedImages()[density == 1 ? i : i + 8];
            juce::Image flat (juce::Image::ARGB, art.width, art.height, false, juce::SoftwareImageType());
            flat.clear (flat.getBounds(), juce::Colours::magenta);
            juce::ImageCache::addImageToCache (flat, (juce::int64) (juce::pointer_sized_int) art.data);
        }
    }

    ~MagentaSet() { juce::ImageCache::releaseUnusedImages(); }

    static int pixelsShowing (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                count += pixel.getRed() > 150 && pixel.getBlue() > 150 && pixel.getGreen() < 90 ? 1 : 0;
            }
        return count;
    }
};
} // namespace

TEST_F (EditorTest, EachScaleDrawsFromItsOwnSetOnly)
{
    // At scale 2 not one 1x image, at scale 1 not one 2x image: lit with the
    // numbers and the meter, the fader and the knobs away from their ends,
    // then switched off.
    for (const auto& [scale, foreignDensity] : { std::pair { 2.0f, 1 }, { 1.0f, 2 } })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        const MagentaSet foreign (foreignDensity);
        OpenEditor open;
        *open.processor->mainParam = 0.3f;
        *open.processor->senseParam = 0.2f;
        *open.processor->amountParam = 0.7f;
        *open.processor->sideChainParam = 0.9f;
        open.processor->outputMeterLeft = 11;
        open.processor->outputMeterRight = 5;
        open.tick();
        EXPECT_EQ (MagentaSet::pixelsShowing (open.paintWindow (scale)), 0) << "lit";
        EXPECT_GT (MagentaSet::pixelsShowing (open.paintWindow ((float) foreignDensity)), 100000) << "the stand-ins show at their own scale";

        hostSetValue (open.processor->enableParam, 0.0f);
        open.tick();
        EXPECT_EQ (MagentaSet::pixelsShowing (open.paintWindow (scale)), 0) << "off";
    }
}
