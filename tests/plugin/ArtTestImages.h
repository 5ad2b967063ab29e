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

// The 1x set, then the same images at twice the width and height.
inline const std::array<EmbeddedImage, 16>& embeddedImages()
{
    static const std::array<EmbeddedImage, 16> images { {
        { "temp1 red knob", temp1, temp1Size, 45, 45 },
        { "temp2 dark background", temp2, temp2Size, 260, 550 },
        { "temp3 lit background", temp3, temp3Size, 260, 550 },
        { "temp4 LED strip", temp4, temp4Size, 26, 222 },
        { "temp5 fader thumb", temp5, temp5Size, 32, 65 },
        { "temp6 glyph strip", temp6, temp6Size, 12, 192 },
        { "temp7 white knob", temp7, temp7Size, 45, 45 },
        { "temp8 green knob", temp8, temp8Size, 45, 45 },
        { "temp1_2x red knob", temp1_2x, temp1_2xSize, 90, 90 },
        { "temp2_2x dark background", temp2_2x, temp2_2xSize, 520, 1100 },
        { "temp3_2x lit background", temp3_2x, temp3_2xSize, 520, 1100 },
        { "temp4_2x LED strip", temp4_2x, temp4_2xSize, 52, 444 },
        { "temp5_2x fader thumb", temp5_2x, temp5_2xSize, 64, 130 },
        { "temp6_2x glyph strip", temp6_2x, temp6_2xSize, 24, 384 },
        { "temp7_2x white knob", temp7_2x, temp7_2xSize, 90, 90 },
        { "temp8_2x green knob", temp8_2x, temp8_2xSize, 90, 90 },
    } };
    return images;
}

inline juce::Image decode (const unsigned char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// The 2x image of a 1x array, decoded; invalid for an array of neither set.
inline juce::Image decodeDoubled (const unsigned char* single)
{
    const auto& images = embeddedImages();
    for (size_t i = 0; i < 8; ++i)
        if (images[i].data == single)
            return decode (images[i + 8].data, images[i + 8].size);
    return {};
}

// The image of a 1x array at the given density: the array itself at 1, its
// 2x image at 2.
inline juce::Image decodeAt (int density, const unsigned char* single, int singleSize)
{
    return density == 1 ? decode (single, singleSize) : decodeDoubled (single);
}

// Each 2 x 2 block of pixels averaged into one, in premultiplied colour: a
// 2x image brought back to editor pixels, where its geometry can be held to
// what the drawing code relies on, as the 1x image's is.
inline juce::Image averagedToHalfSize (const juce::Image& image)
{
    jassert (image.getFormat() == juce::Image::ARGB);
    juce::Image half (juce::Image::ARGB, image.getWidth() / 2, image.getHeight() / 2, true, juce::SoftwareImageType());
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (half, juce::Image::BitmapData::writeOnly);
    const auto pixelAt = [] (const juce::Image::BitmapData& data, int x, int y)
    { return reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)); };

    for (int y = 0; y < half.getHeight(); ++y)
        for (int x = 0; x < half.getWidth(); ++x)
        {
            int a = 0, r = 0, g = 0, b = 0;
            for (int i = 0; i < 4; ++i)
            {
                const auto* pixel = pixelAt (source, 2 * x + i % 2, 2 * y + i / 2);
                a += pixel->getAlpha();
                r += pixel->getRed();
                g += pixel->getGreen();
                b += pixel->getBlue();
            }
            const auto mean = [] (int sum) { return (juce::uint8) ((sum + 2) / 4); };
            pixelAt (target, x, y)->setARGB (mean (a), mean (r), mean (g), mean (b));
        }
    return half;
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
