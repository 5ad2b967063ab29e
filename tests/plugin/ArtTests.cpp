// The embedded images, decoded through the framework, against the geometry
// the editor and the skins draw them with. Each geometry test runs on the 1x
// set and on the 2x set brought back to editor pixels (each 2 x 2 block
// averaged), so the 2x art keeps every row, cell, pivot and region exactly
// where the 1x art has it: a 2x feature one image pixel out of place leaves
// a half-covered editor pixel that the same checks catch.

#include "ArtTestImages.h"

#include <gtest/gtest.h>

using namespace arttest;

namespace
{
int maxChannel (juce::Colour c)
{
    return std::max ({ (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() });
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
}

uint32_t bigEndian (const unsigned char* bytes)
{
    return ((uint32_t) bytes[0] << 24) | ((uint32_t) bytes[1] << 16) | ((uint32_t) bytes[2] << 8) | bytes[3];
}

// The parameter is the density of the set under test: 1 or 2.
class EachDensity : public ::testing::TestWithParam<int>
{
protected:
    // The image of a 1x array in the set under test, in editor pixels.
    static juce::Image art (const unsigned char* single, int singleSize)
    {
        return GetParam() == 1 ? decode (single, singleSize) : averagedToHalfSize (decodeDoubled (single));
    }
};

std::string densityName (const ::testing::TestParamInfo<int>& info)
{
    return std::to_string (info.param) + "x";
}

using LedStrip = EachDensity;
using GlyphStrip = EachDensity;
using FaderThumb = EachDensity;
using KnobImages = EachDensity;
using Backgrounds = EachDensity;
} // namespace

INSTANTIATE_TEST_SUITE_P (Density, LedStrip, ::testing::Values (1, 2), densityName);
INSTANTIATE_TEST_SUITE_P (Density, GlyphStrip, ::testing::Values (1, 2), densityName);
INSTANTIATE_TEST_SUITE_P (Density, FaderThumb, ::testing::Values (1, 2), densityName);
INSTANTIATE_TEST_SUITE_P (Density, KnobImages, ::testing::Values (1, 2), densityName);
INSTANTIATE_TEST_SUITE_P (Density, Backgrounds, ::testing::Values (1, 2), densityName);

//==============================================================================
TEST (EmbeddedImages, EveryArrayIsAnRgbaPngOfItsSize)
{
    for (const auto& image : embeddedImages())
    {
        SCOPED_TRACE (image.name);
        ASSERT_GT (image.size, 33);
        const auto* bytes = image.data;
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 1, 3), "PNG");
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 12, 4), "IHDR");
        EXPECT_EQ (bigEndian (bytes + 16), (uint32_t) image.width);
        EXPECT_EQ (bigEndian (bytes + 20), (uint32_t) image.height);
        EXPECT_EQ (bytes[24], 8) << "bit depth";
        EXPECT_EQ (bytes[25], 6) << "colour type RGBA";
        EXPECT_EQ (bytes[28], 0) << "interlace";

        const auto decoded = decode (image.data, image.size);
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getWidth(), image.width);
        EXPECT_EQ (decoded.getHeight(), image.height);
        EXPECT_TRUE (decoded.hasAlphaChannel());
    }
}

//==============================================================================
TEST_P (LedStrip, SegmentsSitOnTheirRowsInTheirColoursOnADarkGround)
{
    const auto strip = art (temp4, temp4Size);
    ASSERT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 0, 26, 222));

    std::array<const Segment*, 222> segmentOfRow {};
    for (const auto& segment : ledSegments())
        for (int row = segment.firstRow; row <= segment.lastRow; ++row)
            segmentOfRow[(size_t) row] = &segment;

    for (int row = 0; row < strip.getHeight(); ++row)
    {
        SCOPED_TRACE ("strip row " + std::to_string (row));
        for (int x = 0; x < strip.getWidth(); ++x)
        {
            const auto pixel = strip.getPixelAt (x, row);
            ASSERT_EQ (pixel.getAlpha(), 255);
            if (segmentOfRow[(size_t) row] == nullptr)
            {
                ASSERT_LT (maxChannel (pixel), 30) << "x " << x;
            }
        }

        // Lit rows are lit across the full width, in about the segment's colour.
        if (const auto* segment = segmentOfRow[(size_t) row])
        {
            const bool innerRow = row > segment->firstRow && row < segment->lastRow;
            for (int x = innerRow ? 1 : 0; x < (innerRow ? 25 : 26); ++x)
            {
                const auto pixel = strip.getPixelAt (x, row);
                if (innerRow)
                {
                    ASSERT_LE (channelDistance (pixel, segment->colour), 12) << "x " << x;
                }
                ASSERT_GT (maxChannel (pixel), 70) << "x " << x;
            }
        }
    }
}

TEST_P (LedStrip, BottomTwentyRowsShowOnlyTheLowestSegment)
{
    const auto strip = art (temp4, temp4Size);
    const auto& lowest = ledSegments().back();
    for (int row = 222 - 20; row < 222; ++row)
    {
        const bool lit = maxChannel (strip.getPixelAt (13, row)) > 90;
        EXPECT_EQ (lit, row >= lowest.firstRow && row <= lowest.lastRow) << "strip row " << row;
    }
}

//==============================================================================
namespace
{
struct CutOut
{
    int cell;
    juce::Rectangle<int> area; // in the cell, as the number display cuts it out
};

const CutOut glyphCutOuts[] {
    { 0, { 0, 0, 12, 16 } }, { 1, { 0, 0, 12, 16 } }, { 2, { 0, 0, 12, 16 } }, { 3, { 0, 0, 12, 16 } },
    { 4, { 0, 0, 12, 16 } }, { 5, { 0, 0, 12, 16 } }, { 6, { 0, 0, 12, 16 } }, { 7, { 0, 0, 12, 16 } },
    { 8, { 0, 0, 12, 16 } }, { 9, { 0, 0, 12, 16 } },
    { 10, { 2, 6, 10, 3 } }, // minus: columns 2..11, rows 6..8
    { 11, { 3, 13, 6, 3 } }, // point: columns 3..8, rows 13..15
};

int inkInCell (const juce::Image& strip, int cell, juce::Rectangle<int> area)
{
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink += strip.getPixelAt (x, cell * 16 + y).getAlpha() > 128 ? 1 : 0;
    return ink;
}
} // namespace

TEST_P (GlyphStrip, EachGlyphIsBlackAndLiesInsideWhatTheDisplayCutsOut)
{
    const auto strip = art (temp6, temp6Size);
    ASSERT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 0, 12, 192));

    for (const auto& cutOut : glyphCutOuts)
    {
        SCOPED_TRACE ("cell " + std::to_string (cutOut.cell));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 12; ++x)
            {
                const auto pixel = strip.getPixelAt (x, cutOut.cell * 16 + y);
                if (! cutOut.area.contains (x, y))
                {
                    ASSERT_EQ (pixel.getAlpha(), 0) << "outside at " << x << ", " << y;
                }
                if (pixel.getAlpha() > 0)
                {
                    ASSERT_EQ (maxChannel (pixel), 0) << "not black at " << x << ", " << y;
                }
            }

        const auto minimumInk = cutOut.cell == 11 ? 4 : cutOut.cell == 10 ? 8 : 16;
        EXPECT_GE (inkInCell (strip, cutOut.cell, cutOut.area), minimumInk);
    }
}

TEST_P (GlyphStrip, DigitsAreDistinctSevenSegmentFigures)
{
    // Every lit segment of any digit, and the minus, is a segment of the 8.
    const auto strip = art (temp6, temp6Size);
    const auto inkAt = [&strip] (int cell, int x, int y) { return strip.getPixelAt (x, cell * 16 + y).getAlpha() > 40; };

    for (int cell = 0; cell <= 10; ++cell)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 12; ++x)
                if (inkAt (cell, x, y))
                {
                    ASSERT_TRUE (inkAt (8, x, y)) << "cell " << cell << " at " << x << ", " << y;
                }

    for (int a = 0; a < 10; ++a)
        for (int b = a + 1; b < 10; ++b)
        {
            bool differ = false;
            for (int i = 0; i < 12 * 16 && ! differ; ++i)
                differ = inkAt (a, i % 12, i / 12) != inkAt (b, i % 12, i / 12);
            EXPECT_TRUE (differ) << a << " and " << b;
        }

    // The 1 is the narrowest figure and the 8 the fullest.
    for (int cell = 0; cell < 10; ++cell)
    {
        EXPECT_LE (inkInCell (strip, 1, { 0, 0, 12, 16 }), inkInCell (strip, cell, { 0, 0, 12, 16 }));
        EXPECT_GE (inkInCell (strip, 8, { 0, 0, 12, 16 }), inkInCell (strip, cell, { 0, 0, 12, 16 }));
    }
}

//==============================================================================
TEST_P (FaderThumb, RedCapWhiteIndexLineAndFadingShadow)
{
    const auto thumb = art (temp5, temp5Size);
    ASSERT_EQ (thumb.getBounds(), juce::Rectangle<int> (0, 0, 32, 65));

    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const auto pixel = thumb.getPixelAt (x, y);
            const bool inCap = x >= 3 && x <= 28 && y >= 3 && y <= 49;
            const bool belowCap = y >= 50 && y <= 64;
            if (! inCap && ! belowCap)
            {
                ASSERT_EQ (pixel.getAlpha(), 0) << x << ", " << y;
            }
            if (belowCap && pixel.getAlpha() > 0)
            {
                ASSERT_EQ (maxChannel (pixel), 0) << "shadow not black at " << x << ", " << y;
            }
        }

    // The index line: rows 26 and 27, white, across the cap.
    for (int x = 4; x <= 27; ++x)
        for (int y : { 26, 27 })
        {
            const auto pixel = thumb.getPixelAt (x, y);
            ASSERT_EQ (pixel.getAlpha(), 255);
            ASSERT_GT (std::min ({ pixel.getRed(), pixel.getGreen(), pixel.getBlue() }), 230) << x << ", " << y;
        }

    // Everywhere else the cap is opaque and red.
    for (int y = 3; y <= 49; ++y)
    {
        if (y == 26 || y == 27)
            continue;
        const auto pixel = thumb.getPixelAt (15, y);
        EXPECT_EQ (pixel.getAlpha(), 255) << "row " << y;
        EXPECT_GT ((int) pixel.getRed(), (int) pixel.getGreen() + 50) << "row " << y;
        EXPECT_GT ((int) pixel.getRed(), (int) pixel.getBlue() + 50) << "row " << y;
    }

    // The shadow fades row by row and is gone by row 64.
    EXPECT_GT (thumb.getPixelAt (15, 50).getAlpha(), 60);
    for (int y = 51; y <= 64; ++y)
        EXPECT_LE (thumb.getPixelAt (15, y).getAlpha(), thumb.getPixelAt (15, y - 1).getAlpha()) << "row " << y;
    EXPECT_LE (thumb.getPixelAt (15, 64).getAlpha(), 4);
}

//==============================================================================
namespace
{
// Where alpha crosses one half between the pixel centres of a scan, found by
// linear interpolation: the sub-pixel position of a shape's edge.
float firstCrossing (const std::function<int (int)>& alphaAt, int from, int to)
{
    const int step = to > from ? 1 : -1;
    for (int i = from + step; i != to; i += step)
    {
        const int before = alphaAt (i - step), here = alphaAt (i);
        if (before < 128 && here >= 128)
        {
            const auto t = (127.5f - (float) before) / (float) (here - before);
            return (float) (i - step) + 0.5f + (float) step * t;
        }
    }
    return std::numeric_limits<float>::quiet_NaN();
}
} // namespace

TEST_P (KnobImages, CentredOnTheirPivots)
{
    for (const auto& knob : knobCases())
    {
        SCOPED_TRACE (knob.name);
        const auto image = art (knob.data, knob.size);
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 45, 45));
        for (auto corner : { juce::Point<int> (0, 0), { 44, 0 }, { 0, 44 }, { 44, 44 } })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0);

        // Centroid of the body's opaque pixels, leaving out the vertical band
        // through the pivot where the slot and the tick lie.
        double sum = 0, sumX = 0, sumY = 0;
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 45; ++x)
            {
                const auto cx = (float) x + 0.5f, cy = (float) y + 0.5f;
                if (std::abs (cx - knob.pivotX) <= 3.0f || std::hypot (cx - knob.pivotX, cy - knob.pivotY) > 20.0f)
                    continue;
                const auto alpha = image.getPixelAt (x, y).getAlpha();
                sum += alpha;
                sumX += alpha * cx;
                sumY += alpha * cy;
            }
        ASSERT_GT (sum, 0.0);
        EXPECT_NEAR (sumX / sum, knob.pivotX, 0.1);
        EXPECT_NEAR (sumY / sum, knob.pivotY, 0.1);

        // Centre of the outer edge: left and right where the row through the
        // pivot crosses it, top and bottom on columns three pixels either side
        // of the pivot, clear of the tick.
        const int row = (int) knob.pivotY;
        const auto rowAlpha = [&] (int x) { return (int) image.getPixelAt (x, row).getAlpha(); };
        const auto left = firstCrossing (rowAlpha, 0, 44), right = firstCrossing (rowAlpha, 44, 0);
        EXPECT_NEAR ((left + right) * 0.5f, knob.pivotX, 0.1f);

        for (int column : { (int) knob.pivotX - 3, (int) knob.pivotX + 3 })
        {
            const auto columnAlpha = [&] (int y) { return (int) image.getPixelAt (column, y).getAlpha(); };
            const auto top = firstCrossing (columnAlpha, 0, 44), bottom = firstCrossing (columnAlpha, 44, 0);
            EXPECT_NEAR ((top + bottom) * 0.5f, knob.pivotY, 0.1f) << "column " << column;
        }
    }
}

TEST_P (KnobImages, SlotAndTickPointUpSymmetricAboutThePivot)
{
    for (const auto& knob : knobCases())
    {
        SCOPED_TRACE (knob.name);
        const auto image = art (knob.data, knob.size);

        // The slot: what is missing from the cap, all of it above the centre.
        double slotSum = 0, slotX = 0, slotBelow = 0;
        // The tick: what is opaque outside the body.
        double tickSum = 0, tickX = 0, tickY = 0;
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 45; ++x)
            {
                const auto cx = (float) x + 0.5f, cy = (float) y + 0.5f;
                const auto radius = std::hypot (cx - knob.pivotX, cy - knob.pivotY);
                const auto alpha = (double) image.getPixelAt (x, y).getAlpha();
                if (radius < 12.0f)
                {
                    slotSum += 255.0 - alpha;
                    slotX += (255.0 - alpha) * cx;
                    if (cy > knob.pivotY)
                        slotBelow += 255.0 - alpha;
                }
                else if (radius > 18.5f)
                {
                    tickSum += alpha;
                    tickX += alpha * cx;
                    tickY += alpha * cy;
                }
            }

        ASSERT_GT (slotSum, 255.0 * 10);
        EXPECT_NEAR (slotX / slotSum, knob.pivotX, 0.1);
        EXPECT_EQ (slotBelow, 0.0);

        ASSERT_GT (tickSum, 255.0 * 3);
        EXPECT_NEAR (tickX / tickSum, knob.pivotX, 0.1);
        EXPECT_LT (tickY / tickSum, knob.pivotY - 18.0);

        // The slot really is see-through.
        for (int y = (int) (knob.pivotY - 11.0f); y < (int) (knob.pivotY - 5.0f); ++y)
            EXPECT_LT (image.getPixelAt ((int) knob.pivotX, y).getAlpha(), 20) << "row " << y;
    }
}

TEST_P (KnobImages, CapsAreWhiteRedAndGreen)
{
    const auto capColour = [] (const KnobCase& knob)
    {
        return art (knob.data, knob.size).getPixelAt ((int) knob.pivotX, (int) knob.pivotY + 6);
    };
    const auto white = capColour (knobCases()[0]), red = capColour (knobCases()[1]), green = capColour (knobCases()[2]);
    EXPECT_GT (std::min ({ white.getRed(), white.getGreen(), white.getBlue() }), 180);
    EXPECT_GT ((int) red.getRed(), (int) red.getGreen() + 100);
    EXPECT_GT ((int) green.getGreen(), (int) green.getRed() + 60);
}

//==============================================================================
namespace
{
// The places where the lit and the dark background may differ; the windows
// are given a little room around their nominal rectangles.
const juce::Rectangle<int> powerIcon { 27, 17, 38, 38 };
const juce::Rectangle<int> numberWindows[] {
    { 178, 333, 55, 22 }, { 26, 499, 56, 21 }, { 102, 499, 56, 21 }, { 178, 499, 56, 21 },
};
} // namespace

TEST_P (Backgrounds, DifferOnlyInThePowerIconAndTheNumberWindows)
{
    const auto dark = art (temp2, temp2Size), lit = art (temp3, temp3Size);
    ASSERT_EQ (dark.getBounds(), lit.getBounds());

    int changedInIcon = 0;
    int changedInWindow[4] {};
    for (int y = 0; y < 550; ++y)
        for (int x = 0; x < 260; ++x)
        {
            if (dark.getPixelAt (x, y) == lit.getPixelAt (x, y))
                continue;
            if (powerIcon.contains (x, y))
            {
                ++changedInIcon;
                continue;
            }
            bool inWindow = false;
            for (int i = 0; i < 4; ++i)
                if (numberWindows[i].expanded (4, 2).contains (x, y))
                {
                    ++changedInWindow[i];
                    inWindow = true;
                }
            ASSERT_TRUE (inWindow) << "differs at " << x << ", " << y;
        }

    EXPECT_GT (changedInIcon, 100);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT (changedInWindow[i], 500) << "window " << i;
}

TEST_P (Backgrounds, OpaqueInsideTheirTranslucentOutermostRing)
{
    // The editor fills its window colour only where the background lets it show.
    for (const auto& background : { art (temp2, temp2Size), art (temp3, temp3Size) })
        for (int y = 0; y < 550; ++y)
            for (int x = 0; x < 260; ++x)
            {
                const bool ring = x == 0 || y == 0 || x == 259 || y == 549;
                const auto alpha = background.getPixelAt (x, y).getAlpha();
                ASSERT_TRUE (ring ? alpha < 255 : alpha == 255) << x << ", " << y;
            }
}

TEST_P (Backgrounds, NumberWindowsDarkOrLitOrange)
{
    const auto dark = art (temp2, temp2Size), lit = art (temp3, temp3Size);
    for (const auto& window : numberWindows)
    {
        const auto inner = window.reduced (4);
        for (int y = inner.getY(); y < inner.getBottom(); y += 3)
            for (int x = inner.getX(); x < inner.getRight(); x += 3)
            {
                EXPECT_LT (maxChannel (dark.getPixelAt (x, y)), 60) << x << ", " << y;
                const auto orange = lit.getPixelAt (x, y);
                EXPECT_GT (orange.getRed(), 200) << x << ", " << y;
                EXPECT_TRUE (orange.getGreen() > 90 && orange.getGreen() < 200) << x << ", " << y;
                EXPECT_LT (orange.getBlue(), 110) << x << ", " << y;
            }
    }
}

TEST_P (Backgrounds, UnlitLedsLieExactlyUnderTheStripsSegments)
{
    // Drawn from y 119, the strip must match the panel wherever it is dark and
    // light up only dim LEDs of the same colour family.
    const auto strip = art (temp4, temp4Size);
    const auto ground = strip.getPixelAt (13, 10);
    for (const auto& background : { art (temp2, temp2Size), art (temp3, temp3Size) })
    {
        for (auto columnX : meterColumnX)
            for (int row = 0; row < 222; ++row)
                for (int x = 0; x < 26; ++x)
                {
                    const auto under = background.getPixelAt (columnX + x, stripTopRow + row);
                    const auto over = strip.getPixelAt (x, row);
                    if (maxChannel (over) < 30)
                    {
                        ASSERT_LE (channelDistance (under, over), 2) << columnX + x << ", " << stripTopRow + row;
                    }
                    else
                    {
                        SCOPED_TRACE (std::to_string (columnX + x) + ", " + std::to_string (stripTopRow + row));
                        ASSERT_GT (maxChannel (under), maxChannel (ground) + 4) << "no unlit LED";
                        ASSERT_LT (maxChannel (under), maxChannel (over) / 2) << "the LED looks lit";
                        ASSERT_LT (under.getBlue(), std::max (under.getRed(), under.getGreen())) << "wrong colour";
                    }
                }
    }
}

//==============================================================================
namespace
{
struct Comparison
{
    double meanDifference = 0.0; // per channel, averaged 2x against 1x
    double copiedShare = 0.0;    // of the 1x image's visible pixels, the share whose 2 x 2 block copies it
};

Comparison compareWithSingle (const juce::Image& single, const juce::Image& doubled)
{
    const auto averaged = averagedToHalfSize (doubled);
    double difference = 0.0;
    int visible = 0, copied = 0;
    for (int y = 0; y < single.getHeight(); ++y)
        for (int x = 0; x < single.getWidth(); ++x)
        {
            const auto pixel = single.getPixelAt (x, y);
            difference += channelDistance (pixel, averaged.getPixelAt (x, y));
            if (pixel.getAlpha() == 0)
                continue;
            ++visible;
            bool copy = true;
            for (int i = 0; i < 4 && copy; ++i)
                copy = doubled.getPixelAt (2 * x + i % 2, 2 * y + i / 2) == pixel;
            copied += copy ? 1 : 0;
        }
    return { difference / (single.getWidth() * single.getHeight()), (double) copied / std::max (1, visible) };
}
} // namespace

TEST (DoubleDensitySet, IsTheSameDesignDrawnWithTwiceThePixels)
{
    const auto& images = embeddedImages();
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (images[i + 8].name);
        const auto result = compareWithSingle (decode (images[i].data, images[i].size), decode (images[i + 8].data, images[i + 8].size));

        // Brought back to editor pixels it is the 1x image, give or take the
        // antialiasing of its edges and its own noise.
        EXPECT_LT (result.meanDifference, 3.0);

        // Curves, text, gradients and noise are drawn anew at the finer pixels,
        // not copied from the 1x ones. The LED strip is flat bars on whole
        // editor pixels, the same at any density.
        if (images[i].data != temp4)
        {
            EXPECT_LT (result.copiedShare, 0.5);
        }
    }
}
