// Draws the panel artwork into resources/ as 8-bit RGBA PNG files:
//   quillmar_art_generator <resources folder>
// or composes a preview of the editor from the PNG files found there:
//   quillmar_art_generator --mockup <resources folder> <output PNG>

#include "ControlArt.h"
#include "IconArt.h"
#include "ImageFiles.h"
#include "Mockup.h"
#include "PanelArt.h"

#include "ArtCanvas.h"

#include <functional>

namespace
{
int writeImages (const juce::File& folder)
{
    const std::pair<const char*, std::function<juce::Image()>> images[] {
        { art::files::redKnob, [] { return art::drawKnob (art::amountKnob); } },
        { art::files::darkBackground, [] { return art::drawBackground (false); } },
        { art::files::litBackground, [] { return art::drawBackground (true); } },
        { art::files::ledStrip, [] { return art::drawLedStrip(); } },
        { art::files::faderThumb, [] { return art::drawFaderThumb(); } },
        { art::files::glyphStrip, [] { return art::drawGlyphStrip(); } },
        { art::files::whiteKnob, [] { return art::drawKnob (art::senseKnob); } },
        { art::files::greenKnob, [] { return art::drawKnob (art::sideChainKnob); } },
        { art::files::icon48, [] { return art::drawIcon (48); } },
        { art::files::icon256, [] { return art::drawIcon (256); } },
    };

    for (const auto& [name, draw] : images)
    {
        const auto file = folder.getChildFile (name);
        if (! art::writePng (draw(), file))
        {
            std::fprintf (stderr, "Cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    return 0;
}

int writeMockup (const juce::File& folder, const juce::File& output)
{
    const auto mockup = art::composeMockup (folder);
    if (! mockup.isValid())
    {
        std::fprintf (stderr, "Cannot read the images in %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }
    if (! art::writePng (mockup, output))
    {
        std::fprintf (stderr, "Cannot write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}

juce::File fileFromArgument (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc == 2)
        return writeImages (fileFromArgument (argv[1]));
    if (argc == 4 && juce::String (argv[1]) == "--mockup")
        return writeMockup (fileFromArgument (argv[2]), fileFromArgument (argv[3]));

    std::fprintf (stderr, "usage: %s <resources folder>\n       %s --mockup <resources folder> <output PNG>\n", argv[0], argv[0]);
    return 2;
}
