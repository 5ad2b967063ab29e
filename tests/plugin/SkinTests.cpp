// The control skins, drawn through real framework controls into images.

#include "ArtTestImages.h"

#include <skins/LookAndFeels.h>

#include <gtest/gtest.h>

using namespace arttest;

namespace
{
// Fixture that shares one GUI initialiser across the suite and offers helpers that paint
// components into images and compare them.
class Skins : public ::testing::Test
{
protected:
    // Created once before the first test and destroyed after the last, so every test draws with
    // the framework already initialised.
    static void SetUpTestSuite() { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { gui.reset(); }

    static juce::Image paint (juce::Component& component)
    {
        // Paints into a blank image of the component's size; the true flag makes the component's
        // own alpha level be ignored.
        auto image = blankImage (component.getWidth(), component.getHeight());
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }

    // On a context with two physical pixels per editor pixel, as on a HiDPI screen.
    static juce::Image paintAtScaleTwo (juce::Component& component)
    {
        // At twice the size with a scale-2 transform, each component pixel covers 2x2 image
        // pixels, as the 2x art checks expect.
        auto image = blankImage (component.getWidth() * 2, component.getHeight() * 2);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        component.paintEntireComponent (g, true);
        return image;
    }

    // A slider set up as the editor's are: 0 to 1 in steps of 0.001, no text
    // box, drawn by the given skin (declared before the slider, so it outlives it).
    static std::unique_ptr<juce::Slider> makeSlider (juce::Slider::SliderStyle style, int width, int height,
                                                     juce::LookAndFeel& skin, double value = 0.0)
    {
        auto slider = std::make_unique<juce::Slider> (style, juce::Slider::NoTextBox);
        slider->setRange (0.0, 1.0, 0.001);
        slider->setValue (value, juce::dontSendNotification);
        slider->setBounds (0, 0, width, height);
        slider->setLookAndFeel (&skin);
        return slider;
    }

    static bool sameImages (const juce::Image& a, const juce::Image& b) { return largestDifference (a, b) == 0; }

    // The largest difference of any channel of any pixel.
    static int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        // Different sizes give 256, which is more than any channel can differ (0 to 255), so such
        // images never pass a tolerance check.
        if (a.getBounds() != b.getBounds())
            return 256;
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            }
        return largest;
    }

    // Empty means every pixel has alpha 0.
    static bool isEmpty (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }

private:
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// Knob art of `size` pixels square turned about a pivot in its own pixels.
juce::Image turned (const juce::Image& art, int size, float degrees, float pivotX, float pivotY)
{
    // Draws the art into a size-by-size image, rotated about the pivot with high-quality
    // resampling, as the expected picture of a knob at that angle.
    auto image = blankImage (size, size);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (art, juce::AffineTransform::rotation (juce::degreesToRadians (degrees), pivotX, pivotY));
    return image;
}

// Opaque and near white, with every channel above 230. The fader checks rely on the index line
// being the only such pixels there.
bool isIndexWhite (juce::Colour c)
{
    return c.getAlpha() == 255 && std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) > 230;
}
} // namespace

TEST_F (Skins, HoldNoDataOfTheirOwn)
{
    // Each skin is the same size as its base, so none adds data members.
    EXPECT_EQ (sizeof (CustomLookAndFeel), sizeof (juce::LookAndFeel_V4));
    EXPECT_EQ (sizeof (CustomLookAndFeel_EnableBtn), sizeof (juce::LookAndFeel_V4));
    EXPECT_EQ (sizeof (CustomLookAndFeel_MainSlider), sizeof (juce::LookAndFeel_V4));
    EXPECT_EQ (sizeof (CustomLookAndFeel_SenseSlider), sizeof (juce::LookAndFeel_V4));
    EXPECT_EQ (sizeof (CustomLookAndFeel_AmountSlider), sizeof (juce::LookAndFeel_V4));
    EXPECT_EQ (sizeof (CustomLookAndFeel_SideChainSlider), sizeof (juce::LookAndFeel_V4));
    EXPECT_EQ (sizeof (CustomLookAndFeel_NoticationBtn), sizeof (juce::LookAndFeel_V4));
}

//==============================================================================
TEST_F (Skins, KnobsSweepAFixed300DegreesAboutTheirPivots)
{
    CustomLookAndFeel_SenseSlider sense;
    CustomLookAndFeel_AmountSlider amount;
    CustomLookAndFeel_SideChainSlider sideChain;
    // Indexed in step with knobCases(), whose first three entries must be the sense, amount and
    // side-chain art in that order.
    juce::LookAndFeel* skins[] { &sense, &amount, &sideChain };

    for (size_t k = 0; k < 3; ++k)
    {
        const auto& knob = knobCases()[k];
        const auto art = decode (knob.data, knob.size);
        const auto art2x = decodeDoubled (knob.data);

        auto slider = makeSlider (juce::Slider::RotaryHorizontalVerticalDrag, 45, 45, *skins[k]);
        // The rotary angles are set far from the expected ones, so a match shows the skin uses its
        // own fixed sweep.
        slider->setRotaryParameters (0.4f, 2.9f, true); // ignored by the skins

        // Values 0, 0.5 and 1 map linearly onto -150, 0 and 150 degrees, a 300-degree sweep
        // centred straight up.
        const std::pair<double, float> anglesForValues[] { { 0.0, -150.0f }, { 0.5, 0.0f }, { 1.0, 150.0f } };
        for (const auto& [value, degrees] : anglesForValues)
        {
            SCOPED_TRACE (juce::String (knob.name) + " at " + juce::String (value));
            slider->setValue (value, juce::dontSendNotification);
            const auto drawn = paint (*slider);
            EXPECT_LE (largestDifference (drawn, turned (art, 45, degrees, knob.pivotX, knob.pivotY)), 2); // rounding of the angle aside

            // On a HiDPI context the 2x image turns the same way about the same pivot.
            EXPECT_LE (largestDifference (paintAtScaleTwo (*slider), turned (art2x, 90, degrees, 2.0f * knob.pivotX, 2.0f * knob.pivotY)), 2);

            // The tick outside the skirt points where the angle says.
            const auto radians = juce::degreesToRadians (degrees);
            // A point 20 pixels from the pivot along the pointer. At -150 degrees sin is -0.5 and
            // cos about -0.87, so the tick lies 10 pixels left of the pivot and about 17 below it.
            const auto tickX = knob.pivotX + 20.0f * std::sin (radians), tickY = knob.pivotY - 20.0f * std::cos (radians);
            EXPECT_GT (drawn.getPixelAt ((int) tickX, (int) tickY).getAlpha(), 100);
        }
    }
}

TEST_F (Skins, SideChainKnobTurnsAboutItsOwnPivot)
{
    CustomLookAndFeel_SideChainSlider sideChain;
    const auto art = decode (temp8, temp8Size);
    const auto drawn = paint (*makeSlider (juce::Slider::RotaryHorizontalVerticalDrag, 45, 45, sideChain, 1.0));

    // Turning the side-chain art about 22.5, 22.81 differs by more than 20, so the drawing must
    // not match a turn about that point.
    EXPECT_GT (largestDifference (drawn, turned (art, 45, 150.0f, 22.5f, 22.81f)), 20);
}

//==============================================================================
namespace
{
// Fader value and the expected top row of the thumb bitmap, which may lie above the image.
struct FaderCase
{
    double value;
    int thumbTop;
};
} // namespace

TEST_F (Skins, FaderThumbTopFollowsTheValue)
{
    CustomLookAndFeel_MainSlider skin;
    auto fader = makeSlider (juce::Slider::LinearVertical, 32, 268, skin);

    // The top moves linearly over 192 rows, from -2 at value 1 to 190 at value 0, so value 0.5
    // gives -2 + 96 = 94.
    const FaderCase cases[] { { 1.0, -2 }, { 0.5, 94 }, { 0.0, 190 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("value " + std::to_string (c.value));
        fader->setValue (c.value, juce::dontSendNotification);
        const auto drawn = paint (*fader);

        // The index line (thumb rows 26 and 27) is the only white on the fader.
        std::vector<int> whiteRows;
        // Scans the centre column x = 16. Exactly the two index rows, 26 and 27 below the thumb
        // top, may be white.
        for (int y = 0; y < 268; ++y)
            if (isIndexWhite (drawn.getPixelAt (16, y)))
                whiteRows.push_back (y);
        EXPECT_EQ (whiteRows, (std::vector<int> { c.thumbTop + 26, c.thumbTop + 27 }));

        // The whole thumb is drawn 1:1 at the fader's left edge.
        const auto thumb = decode (temp5, temp5Size);
        // Rows above the image are skipped: at value 1 the top is -2, so the check starts at image
        // row 0 against thumb row 2. The thumb is 65 rows by 32 columns.
        for (int y = std::max (0, c.thumbTop); y < c.thumbTop + 65; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ (drawn.getPixelAt (x, y), thumb.getPixelAt (x, y - c.thumbTop)) << x << ", " << y;
    }
}

TEST_F (Skins, AtScaleTwoTheFaderDrawsThe2xThumbAtTheSameTop)
{
    CustomLookAndFeel_MainSlider skin;
    auto fader = makeSlider (juce::Slider::LinearVertical, 32, 268, skin);
    const auto thumb = decodeDoubled (temp5);

    const FaderCase cases[] { { 1.0, -2 }, { 0.5, 94 }, { 0.0, 190 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("value " + std::to_string (c.value));
        fader->setValue (c.value, juce::dontSendNotification);
        const auto drawn = paintAtScaleTwo (*fader);

        // At scale two the top doubles, and the 2x thumb is 130 rows by 64 columns, compared pixel
        // for pixel.
        const int top = 2 * c.thumbTop;
        for (int y = std::max (0, top); y < top + 130; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ (drawn.getPixelAt (x, y), thumb.getPixelAt (x, y - top)) << x << ", " << y;
    }
}

TEST_F (Skins, FaderOfAnotherStyleGetsThePlainFrameworkThumb)
{
    CustomLookAndFeel_MainSlider skin;
    // A horizontal fader with the same skin. No index white anywhere means the thumb bitmap was
    // not used, and a non-empty image shows something else was drawn.
    const auto drawn = paint (*makeSlider (juce::Slider::LinearHorizontal, 268, 32, skin, 0.5));

    EXPECT_FALSE (isEmpty (drawn));
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            ASSERT_FALSE (isIndexWhite (drawn.getPixelAt (x, y))) << "thumb bitmap drawn at " << x << ", " << y;
}

TEST_F (Skins, FaderIndexLineLandsOnTheLevelScaleTicks)
{
    // For every 1 dB step from 0 to -12 the printed tick lies under the
    // thumb's index line, on both sides of the groove.
    CustomLookAndFeel_MainSlider skin;
    auto fader = makeSlider (juce::Slider::LinearVertical, 32, 268, skin);
    const auto background = decode (temp3, temp3Size);
    // A background pixel counts as a printed tick when its brightness exceeds 0.45.
    const auto light = [&background] (int x, int y) { return background.getPixelAt (x, y).getBrightness() > 0.45f; };

    for (int dB = 0; dB >= -12; --dB)
    {
        SCOPED_TRACE (std::to_string (dB) + " dB");
        // Twelve dB span the whole range, so -6 dB is value 0.5 and -12 dB is 0.
        fader->setValue (1.0 + dB / 12.0, juce::dontSendNotification);
        const auto drawn = paint (*fader);
        int indexRow = -1;
        for (int y = 0; y < 268 && indexRow < 0; ++y)
            if (isIndexWhite (drawn.getPixelAt (16, y)))
                indexRow = 87 + y;
        ASSERT_GE (indexRow, 0);

        for (int x : { 195, 217 })
        {
            // The two rows under the index line must be light, and the rows three above and three
            // below that pair must be dark, so a line a few rows off fails.
            EXPECT_TRUE (light (x, indexRow) && light (x, indexRow + 1)) << "x " << x << ", row " << indexRow;
            EXPECT_FALSE (light (x, indexRow - 3) || light (x, indexRow + 4)) << "x " << x << ", row " << indexRow;
        }
    }
}

//==============================================================================
TEST_F (Skins, EnableToggleDrawsNothing)
{
    CustomLookAndFeel_EnableBtn skin;
    juce::ToggleButton toggle;
    toggle.setSize (38, 38);
    toggle.setLookAndFeel (&skin);
    // Six cases, on or off in each of normal, over and down; every paint must leave the image
    // fully transparent.
    for (const bool on : { false, true })
        for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            toggle.setToggleState (on, juce::dontSendNotification);
            toggle.setState (state);
            EXPECT_TRUE (isEmpty (paint (toggle))) << "on " << on << ", state " << (int) state;
        }
    toggle.setLookAndFeel (nullptr);

    // The four low bits of flags give all 16 true and false mixes of ticked, enabled, highlighted
    // and down.
    for (int flags = 0; flags < 16; ++flags)
    {
        auto image = blankImage (38, 38);
        juce::Graphics g (image);
        skin.drawTickBox (g, toggle, 0.0f, 0.0f, 38.0f, 38.0f, flags & 1, flags & 2, flags & 4, flags & 8);
        EXPECT_TRUE (isEmpty (image)) << "flags " << flags;
    }
}

TEST_F (Skins, BadgeIsTheSameRedDiscInEveryStateWhateverItsImage)
{
    CustomLookAndFeel_NoticationBtn skin;
    const auto knob = decode (temp1, temp1Size);
    // A plain green image used alongside the decoded temp1 art, to show the skin ignores the
    // button's images.
    auto green = blankImage (24, 24);
    green.clear (green.getBounds(), juce::Colours::green);

    juce::ImageButton button;
    button.setSize (24, 24);
    button.setLookAndFeel (&skin);

    std::vector<juce::Image> drawn;
    for (const auto& image : { knob, green })
    {
        // The same image is used for normal, over and down.
        button.setImages (false, false, true, image, 1.0f, {}, image, 1.0f, {}, image, 1.0f, {});
        for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            button.setState (state);
            drawn.push_back (paint (button));
        }
        // The disabled drawing is taken in the normal state, and the button is then enabled again
        // for the next image.
        button.setState (juce::Button::buttonNormal);
        button.setEnabled (false);
        drawn.push_back (paint (button));
        button.setEnabled (true);
    }
    button.setLookAndFeel (nullptr);

    // All eight drawings (three states plus disabled, for each of the two images) must equal the
    // first.
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_TRUE (sameImages (drawn[0], drawn[i])) << "drawing " << i;

    const auto& badge = drawn[0];
    EXPECT_EQ (badge.getPixelAt (12, 9), juce::Colours::white);  // the bar
    EXPECT_EQ (badge.getPixelAt (12, 19), juce::Colours::white); // the dot
    EXPECT_EQ (badge.getPixelAt (12, 15), juce::Colours::red);   // between them
    EXPECT_EQ (badge.getPixelAt (4, 12), juce::Colours::red);
    EXPECT_EQ (badge.getPixelAt (12, 2), juce::Colours::red);
    // Transparent corners show the disc does not fill the 24x24 button.
    EXPECT_EQ (badge.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (badge.getPixelAt (23, 23).getAlpha(), 0);
}
