#pragma once

// The embedded images as the drawing code sees them, and the panel places the
// editor draws into, for the art and skin tests.

#include <resources/EmbeddedImages.h>

#include <JuceHeader.h>

#include <array>

namespace arttest
{
struct EmbeddedImage
{
    const char* name;
    const unsigned char* data;
    int size;
    int width, height;
};

inline const std::array<EmbeddedImage, 8>& embeddedImages()
{
    static const std::array<EmbeddedImage, 8> images { {
        { "temp1 red knob", temp1, temp1Size, 45, 45 },
        { "temp2 dark background", temp2, temp2Size, 260, 550 },
        { "temp3 lit background", temp3, temp3Size, 260, 550 },
        { "temp4 LED strip", temp4, temp4Size, 26, 222 },
        { "temp5 fader thumb", temp5, temp5Size, 32, 65 },
        { "temp6 glyph strip", temp6, temp6Size, 12, 192 },
        { "temp7 white knob", temp7, temp7Size, 45, 45 },
        { "temp8 green knob", temp8, temp8Size, 45, 45 },
    } };
    return images;
}

inline juce::Image decode (const unsigned char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

inline juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// Knob images and the pivot each is turned about.
struct KnobCase
{
    const char* name;
    const unsigned char* data;
    int size;
    float pivotX, pivotY;
};

inline const std::array<KnobCase, 3>& knobCases()
{
    static const std::array<KnobCase, 3> cases { {
        { "white (Sense)", temp7, temp7Size, 22.5f, 22.81f },
        { "red (Amount)", temp1, temp1Size, 22.5f, 22.81f },
        { "green (SideChain)", temp8, temp8Size, 22.3f, 22.81f },
    } };
    return cases;
}

// Strip rows of the eleven LED segments, top first, with their colours.
struct Segment
{
    int firstRow, lastRow;
    juce::Colour colour;
};

inline const std::array<Segment, 11>& ledSegments()
{
    const juce::Colour red (255, 21, 20), yellow (255, 211, 59), green (63, 189, 85);
    static const std::array<Segment, 11> segments { {
        { 1, 5, red }, { 21, 25, yellow }, { 41, 45, yellow }, { 61, 66, yellow }, { 82, 86, yellow },
        { 102, 106, green }, { 122, 126, green }, { 142, 146, green }, { 162, 167, green }, { 182, 187, green },
        { 203, 207, green },
    } };
    return segments;
}

constexpr int stripTopRow = 119; // editor row of strip row 0 when the strip ends on row 340
constexpr int meterColumnX[] { 50, 108 };
} // namespace arttest
