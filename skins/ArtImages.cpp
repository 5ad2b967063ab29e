/*
 * Chooses the 1x or 2x embedded PNG of each art piece by the context's physical pixel scale, loads
 * it through the framework's image cache, and draws editor-pixel rectangles of it by multiplying
 * source coordinates by the chosen density.
 */
#include "ArtImages.h"

#include "../resources/EmbeddedImages.h"

namespace quillmar
{
namespace
{
struct EmbeddedPng
{
    const unsigned char* data;
    const int* size;
};

struct ArtFiles
{
    EmbeddedPng single, doubled;
};

// In the order of Art.
constexpr ArtFiles artFiles[] {
    { { temp1, &temp1Size }, { temp1_2x, &temp1_2xSize } },
    { { temp2, &temp2Size }, { temp2_2x, &temp2_2xSize } },
    { { temp3, &temp3Size }, { temp3_2x, &temp3_2xSize } },
    { { temp4, &temp4Size }, { temp4_2x, &temp4_2xSize } },
    { { temp5, &temp5Size }, { temp5_2x, &temp5_2xSize } },
    { { temp6, &temp6Size }, { temp6_2x, &temp6_2xSize } },
    { { temp7, &temp7Size }, { temp7_2x, &temp7_2xSize } },
    { { temp8, &temp8Size }, { temp8_2x, &temp8_2xSize } },
};

float physicalPixelScale (const juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}
} // namespace

ArtImage fetchArt (const juce::Graphics& g, Art art)
{
    const auto& files = artFiles[(size_t) art];
    // Any scale above 1, such as 1.25, takes the 2x set, which is shrunk when drawn.
    const bool dense = physicalPixelScale (g) > 1.0f;
    const auto& png = dense ? files.doubled : files.single;
    return { juce::ImageCache::getFromMemory (png.data, *png.size), dense ? 2 : 1 };
}

void drawArt (juce::Graphics& g, const ArtImage& art, int x, int y, juce::Rectangle<int> source)
{
    const auto d = art.density;
    // Exact match only: the 2x set at scale 1.5 is resampled.
    const bool oneToOne = juce::exactlyEqual (physicalPixelScale (g), (float) d);
    g.setImageResamplingQuality (oneToOne ? juce::Graphics::lowResamplingQuality : juce::Graphics::highResamplingQuality);
    // A 10x10 source at (4, 6) reads 20x20 image pixels from (8, 12) of a 2x image into 10x10
    // editor pixels.
    g.drawImage (art.image, x, y, source.getWidth(), source.getHeight(),
                 source.getX() * d, source.getY() * d, source.getWidth() * d, source.getHeight() * d);
}
} // namespace quillmar
