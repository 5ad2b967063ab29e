#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing helpers shared by the panel and control artwork. Everything here is
// deterministic: fonts come from files named below, never from the machine's
// font list, and noise comes from a fixed hash.
//
// Every image is drawn at a density: 1 image pixel per editor pixel, or 2 for
// HiDPI screens, the same design with twice the pixels each way. Paths, text
// and gradients are drawn in editor pixels through a scaled context, so they
// are rendered at the image's own resolution; textures and noise are computed
// per image pixel. Density 1 draws exactly what the art has always been.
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

// A fresh transparent ARGB image of the given size in editor pixels.
juce::Image makeImage (int width, int height, int density = 1);

// Lets `g`, which draws into an image of `density`, take editor pixels.
void useEditorPixels (juce::Graphics& g, int density);

// Where the centre of image pixel `pixel` lies in editor pixels, less one
// half, so that at density 1 it is the pixel itself.
float editorPosition (int pixel, int density);

// A value in [0, 1) from integer coordinates and a seed; the same everywhere.
float hashNoise (int x, int y, int seed);

// Multiplies the alpha (and so, premultiplied, every channel) of each pixel of
// `image` by 1 - coverage, where coverage is how much of the pixel `hole`
// covers: cuts antialiased transparent holes into finished art. The path is
// in editor pixels, the image of the given density.
void cutHole (juce::Image& image, const juce::Path& hole, int density);

// Makes `silhouette` the only outline of finished art: each pixel keeps its
// colour and takes its alpha from how much of it the silhouette covers, so
// edges carry one clean antialiasing step however many layers meet there.
// The art must be opaque wherever the silhouette touches.
void applySilhouette (juce::Image& image, const juce::Path& silhouette, int density);

// Writes `image` as an 8-bit RGBA PNG; returns false on failure.
bool writePng (const juce::Image& image, const juce::File& file);
} // namespace art
