/*
 * Holds the shared drawing helpers for the artwork generator. Two DejaVu typefaces are loaded once
 * from fixed files into a singleton. `drawText` lays out tracked, aligned text with its start
 * snapped to a whole pixel. Images are made at a density, and `useEditorPixels` and
 * `editorPosition` map between image pixels and editor pixels. The mask operations fill a path
 * into a single-channel coverage image of the same size, then recolour every pixel from its
 * coverage. Noise comes from an integer hash, and finished images are written as PNG.
 */
#include "ArtCanvas.h"

namespace art
{
namespace
{
const char* const fontFolder = "/usr/share/fonts/truetype/dejavu/";

juce::Typeface::Ptr loadTypeface (const char* fileName)
{
    // The typeface refers to the file data for as long as the program runs.
    static juce::OwnedArray<juce::MemoryBlock> fontData;
    // The block is kept in a static array and never freed, because the typeface reads from it.
    auto* data = fontData.add (new juce::MemoryBlock());
    if (! juce::File (juce::String (fontFolder) + fileName).loadFileAsData (*data))
    {
        std::fprintf (stderr, "Cannot read %s%s (install fonts-dejavu-core)\n", fontFolder, fileName);
        // A missing font ends the program instead of falling back to a system font.
        std::exit (1);
    }
    return juce::Typeface::createSystemTypefaceFor (data->getData(), data->getSize());
}
} // namespace

Fonts::Fonts()
    : condensedBold (loadTypeface ("DejaVuSansCondensed-Bold.ttf")),
      sansBold (loadTypeface ("DejaVuSans-Bold.ttf"))
{
}

const Fonts& Fonts::get()
{
    // The fonts are loaded on first use and kept for the rest of the run.
    static const Fonts fonts;
    return fonts;
}

juce::Font Fonts::legend (float height) const
{
    return juce::Font (juce::FontOptions (condensedBold).withHeight (height));
}

juce::Font Fonts::wordmark (float height) const
{
    return juce::Font (juce::FontOptions (sansBold).withHeight (height));
}

void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
               float x, float baseline, Align align, juce::Colour colour, float tracking)
{
    // The kerning factor is a share of the font height, added after each glyph.
    const auto trackedFont = font.withExtraKerningFactor (tracking);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (trackedFont, text, 0.0f, 0.0f);

    // With tracking, the last glyph's trailing space is not part of the text.
    auto width = juce::GlyphArrangement::getStringWidth (trackedFont, text);
    // With a height of 10 and tracking of 0.1, the width shrinks by 1 pixel, dropping the space
    // added after the last glyph.
    if (tracking != 0.0f && text.isNotEmpty())
        width -= tracking * trackedFont.getHeight();

    auto left = x;
    if (align == Align::centre)
        left = x - width * 0.5f;
    else if (align == Align::right)
        left = x - width;

    // The glyphs were laid out at the origin, so this moves all of them (range 0, -1). Only the
    // horizontal start is rounded; the baseline is used as given.
    glyphs.moveRangeOfGlyphs (0, -1, std::round (left), baseline);
    g.setColour (colour);
    glyphs.draw (g);
}

juce::Image makeImage (int width, int height, int density)
{
    // The true flag clears the image to transparent.
    return juce::Image (juce::Image::ARGB, width * density, height * density, true, juce::SoftwareImageType());
}

void useEditorPixels (juce::Graphics& g, int density)
{
    if (density != 1)
        g.addTransform (juce::AffineTransform::scale ((float) density));
}

float editorPosition (int pixel, int density)
{
    // At density 2, image pixels 0 and 1 lie at -0.25 and 0.25 in editor pixels. At density 1,
    // pixel n gives n.
    return ((float) pixel + 0.5f) / (float) density - 0.5f;
}

float hashNoise (int x, int y, int seed)
{
    // The coordinates and seed are mixed by multiplication and xor-shifts, so the same inputs
    // always give the same value.
    auto h = (uint32_t) x * 374761393u + (uint32_t) y * 668265263u + (uint32_t) seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits divided by 2^24 give a value from 0 up to, but not including, 1.
    return (float) (h & 0xffffffu) / 16777216.0f;
}

namespace
{
juce::Image coverageOf (const juce::Path& path, int width, int height, int density)
{
    // The mask is the image's own size in image pixels, while the path is given in editor pixels
    // and scaled by density.
    juce::Image mask (juce::Image::SingleChannel, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (mask);
    useEditorPixels (g, density);
    g.setColour (juce::Colours::white);
    g.fillPath (path);
    return mask;
}

// Replaces each pixel by what `recolour` makes of it and its coverage.
template <typename Recolour>
void applyMask (juce::Image& image, const juce::Path& path, int density, Recolour recolour)
{
    const auto mask = coverageOf (path, image.getWidth(), image.getHeight(), density);
    const juce::Image::BitmapData maskData (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.setPixelColour (x, y, recolour (pixels.getPixelColour (x, y), maskData.getPixelColour (x, y).getAlpha()));
}
} // namespace

void cutHole (juce::Image& image, const juce::Path& hole, int density)
{
    applyMask (image, hole, density, [] (juce::Colour colour, juce::uint8 coverage)
               { return coverage == 0 ? colour : colour.withMultipliedAlpha (1.0f - (float) coverage / 255.0f); });
}

void applySilhouette (juce::Image& image, const juce::Path& silhouette, int density)
{
    // The alpha is set, not multiplied, so it equals coverage: 0 outside the silhouette and 255
    // well inside it.
    applyMask (image, silhouette, density, [] (juce::Colour colour, juce::uint8 coverage) { return colour.withAlpha (coverage); });
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // `juce::FileOutputStream` appends to an existing file, so the old file is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace art
