#pragma once

#include <JuceHeader.h>

// The embedded images as the editor and the skins draw them. Each exists at
// two densities: the 1x set (temp1..temp8), one image pixel per editor pixel,
// and the 2x set (temp1_2x..temp8_2x), the same design at twice the width and
// height, drawn wherever the context has more than one physical pixel per
// editor pixel (a host's content scale, the display's scale). Positions,
// sizes and pivots are always in editor pixels, whichever set is drawn.
namespace quillmar
{
enum class Art
{
    redKnob,        // temp1
    darkBackground, // temp2
    litBackground,  // temp3
    ledStrip,       // temp4
    faderThumb,     // temp5
    glyphStrip,     // temp6
    whiteKnob,      // temp7
    greenKnob       // temp8
};

// An image fetched for one draw, and how many of its pixels make one editor
// pixel each way.
struct ArtImage
{
    juce::Image image;
    int density = 1;

    // In editor pixels; 0 for an image that could not be decoded.
    int getWidth() const { return image.getWidth() / density; }
    int getHeight() const { return image.getHeight() / density; }
};

// Fetches the image from the framework's image cache, from the set the
// context needs: 2x where its physical pixel scale is above 1. Call it at
// every draw; nothing keeps the result.
ArtImage fetchArt (const juce::Graphics& g, Art art);

// Draws the `source` rectangle of the image with its top-left corner at
// (x, y), all in editor pixels. It sets the context's resampling quality:
// low where the image's pixels land 1:1 on the context's (the 1x set at scale
// 1, the 2x set at scale 2), high where they are resampled.
void drawArt (juce::Graphics& g, const ArtImage& art, int x, int y, juce::Rectangle<int> source);
} // namespace quillmar
