#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing helpers shared by the panel and control artwork. Everything here is
// deterministic: fonts come from files named below, never from the machine's
// font list, and noise comes from a fixed hash.
namespace art
{
// The legend typefaces, loaded once from Debian's DejaVu package.
struct Fonts
{
    juce::Font legend (float height) const;   // silkscreen legends, condensed
    juce::Font wordmark (float height) const; // the logo's names, wide

    static const Fonts& get();

private:
    Fonts();
    juce::Typeface::Ptr condensedBold, sansBold;
};

enum class Align { left, centre, right };

// Draws one line of text with its baseline on row `baseline`; x is the left
// edge, the centre or the right edge as `align` says. The start is snapped to
// a whole pixel so that equal legends look equal wherever they sit.
void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
               float x, float baseline, Align align, juce::Colour colour, float tracking = 0.0f);

// A fresh transparent ARGB image.
juce::Image makeImage (int width, int height);

// A value in [0, 1) from integer coordinates and a seed; the same everywhere.
float hashNoise (int x, int y, int seed);

// Multiplies the alpha (and so, premultiplied, every channel) of each pixel of
// `image` by 1 - coverage, where coverage is how much of the pixel `hole`
// covers: cuts antialiased transparent holes into finished art.
void cutHole (juce::Image& image, const juce::Path& hole);

// Makes `silhouette` the only outline of finished art: each pixel keeps its
// colour and takes its alpha from how much of it the silhouette covers, so
// edges carry one clean antialiasing step however many layers meet there.
// The art must be opaque wherever the silhouette touches.
void applySilhouette (juce::Image& image, const juce::Path& silhouette);

// Writes `image` as an 8-bit RGBA PNG; returns false on failure.
bool writePng (const juce::Image& image, const juce::File& file);
} // namespace art
