#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Every place on the panel that the editor and the skins rely on, in editor
// pixels (origin top left), plus the pixel layout of the control images.
// The editor's drawing code hard-codes the same numbers; change them only
// together with it.
namespace art
{
//==============================================================================
// Image sizes.
constexpr int panelWidth = 260;
constexpr int panelHeight = 550;
constexpr int knobSize = 45;
constexpr int stripWidth = 26;
constexpr int stripHeight = 222;
constexpr int thumbWidth = 32;
constexpr int thumbHeight = 65;
constexpr int glyphWidth = 12;
constexpr int glyphHeight = 16;
constexpr int glyphCells = 12;

//==============================================================================
// Header: power switch, logo and the place of the update badge.
const juce::Rectangle<int> powerIcon { 27, 17, 38, 38 };
const juce::Rectangle<int> logoArea { 73, 17, 169, 48 };
const juce::Rectangle<int> notificationPlace { 230, 6, 24, 24 };

//==============================================================================
// OUTPUT meter. The LED strip is drawn with its bottom row on editor row
// stripBottomRow, so strip row r lands on editor row stripTopRow + r.
constexpr int meterColumnX[] { 50, 108 };
constexpr int stripBottomRow = 340;
constexpr int stripTopRow = stripBottomRow + 1 - stripHeight;
constexpr int ledCount = 11;

struct LedSegment
{
    int firstRow, lastRow; // strip rows, inclusive
    juce::Colour lit;
    const char* legend;
};

const juce::Colour ledRed { 255, 21, 20 };
const juce::Colour ledYellow { 255, 211, 59 };
const juce::Colour ledGreen { 63, 189, 85 };

// From the top of the strip: the loudest segment first.
const std::array<LedSegment, ledCount> ledSegments { {
    { 1, 5, ledRed, "+3" },
    { 21, 25, ledYellow, "0" },
    { 41, 45, ledYellow, "-3" },
    { 61, 66, ledYellow, "-6" },
    { 82, 86, ledYellow, "-9" },
    { 102, 106, ledGreen, "-12" },
    { 122, 126, ledGreen, "-18" },
    { 142, 146, ledGreen, "-24" },
    { 162, 167, ledGreen, "-36" },
    { 182, 187, ledGreen, "-48" },
    { 203, 207, ledGreen, "INF" },
} };

//==============================================================================
// LEVEL fader: the slider's bounds, and the thumb's layout in its own pixels.
const juce::Rectangle<int> faderBounds { 190, 87, 32, 268 };
const juce::Rectangle<int> thumbCap { 3, 3, 26, 47 }; // rows 3..49, columns 3..28
constexpr int thumbIndexRow = 26;                     // and the row below it
constexpr int thumbShadowEndRow = 64;
constexpr int levelScaleSteps = 12; // 0 dB down to -12 dB in 1 dB steps

// The thumb's top edge, relative to the fader, as the fader's skin computes it
// for a value 0..1: the framework's thumb position on a 32 x 268 vertical
// slider with a 12-pixel thumb radius, mapped in single precision.
inline int thumbTopForValue (double value)
{
    const float radius = 12.0f;
    const float maxSliderPos = (float) (faderBounds.getHeight() - 12);
    const float sliderPos = (float) (12.0 + (1.0 - value) * (faderBounds.getHeight() - 24));
    const float halfHeight = (float) (thumbHeight / 2);
    return (int) (((maxSliderPos - halfHeight - radius) / (radius + maxSliderPos)) * sliderPos - radius);
}

//==============================================================================
// Number windows and the top-left corner of the text drawn into them.
struct NumberWindow
{
    juce::Rectangle<int> window;
    juce::Point<int> textOrigin;
    int fieldWidth;
    bool isSigned;
    const char* unit;
};

const NumberWindow levelWindow { { 178, 333, 55, 22 }, { 180, 335 }, 4, true, "dB" };
const NumberWindow senseWindow { { 26, 499, 56, 21 }, { 28, 501 }, 4, true, "dB" };
const NumberWindow amountWindow { { 99, 499, 58, 21 }, { 101, 501 }, 5, false, "%" };
const NumberWindow sideChainWindow { { 175, 499, 58, 21 }, { 177, 501 }, 5, false, "%" };
const std::array<const NumberWindow*, 4> numberWindows { &levelWindow, &senseWindow, &amountWindow, &sideChainWindow };

//==============================================================================
// Knobs: the slider's top-left corner and the pivot inside the knob image.
struct Knob
{
    juce::Point<int> origin;
    juce::Point<float> pivot;
    juce::Colour cap;
    const char* name;
    const char* minLegend;
    const char* maxLegend;

    juce::Point<float> centre() const { return origin.toFloat() + pivot; }
};

const Knob senseKnob { { 32, 426 }, { 22.5f, 22.81f }, { 232, 230, 224 }, "SENSE", "-60", "-30" };
const Knob amountKnob { { 108, 426 }, { 22.5f, 22.81f }, { 206, 38, 34 }, "AMOUNT", "0", "100" };
const Knob sideChainKnob { { 184, 426 }, { 22.3f, 22.81f }, { 46, 160, 78 }, "SIDE CHAIN", "0", "100" };
const std::array<const Knob*, 3> knobs { &senseKnob, &amountKnob, &sideChainKnob };

constexpr float knobSweepDegrees = 300.0f; // from -150 (value 0) to +150 (value 1)

// The knob image's own layout, radii from the pivot.
constexpr float knobCapRadius = 13.0f;
constexpr float knobSkirtRadius = 17.5f;
constexpr float knobSlotInnerRadius = 3.5f;
constexpr float knobSlotHalfWidth = 1.0f;
constexpr float knobTickInnerRadius = 18.6f;
constexpr float knobTickOuterRadius = 21.6f;
constexpr float knobTickHalfWidth = 1.0f;
constexpr int knobSkirtRidges = 32;

//==============================================================================
// Glyph strip cells: digits 0..9, then these two.
constexpr int minusCell = 10;
constexpr int pointCell = 11;
const juce::Rectangle<int> minusInCell { 2, 6, 10, 3 }; // columns 2..11, rows 6..8
const juce::Rectangle<int> pointInCell { 3, 13, 6, 3 }; // columns 3..8, rows 13..15
} // namespace art
