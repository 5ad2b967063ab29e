// Draws the panel artwork into resources/ as 8-bit RGBA PNG files, and the
// same images at twice the density into resources/2x/:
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
// Reports a failed write with the file's full path, so callers only need to pass on the result.
bool writeImage (const juce::Image& image, const juce::File& file)
{
    if (art::writePng (image, file))
        return true;
    std::fprintf (stderr, "Cannot write %s\n", file.getFullPathName().toRawUTF8());
    return false;
}

int writeImages (const juce::File& folder, int density)
{
    // Each file name is paired with a drawing lambda, so an image is drawn only when the loop
    // reaches it. A failed write stops the loop before any later image is drawn.
    const std::pair<const char*, std::function<juce::Image()>> images[] {
        { art::files::redKnob, [density] { return art::drawKnob (art::amountKnob, density); } },
        { art::files::darkBackground, [density] { return art::drawBackground (false, density); } },
        { art::files::litBackground, [density] { return art::drawBackground (true, density); } },
        { art::files::ledStrip, [density] { return art::drawLedStrip (density); } },
        { art::files::faderThumb, [density] { return art::drawFaderThumb (density); } },
        { art::files::glyphStrip, [density] { return art::drawGlyphStrip (density); } },
        { art::files::whiteKnob, [density] { return art::drawKnob (art::senseKnob, density); } },
        { art::files::greenKnob, [density] { return art::drawKnob (art::sideChainKnob, density); } },
    };

    // If the folder cannot be created, the function returns 1 before any image is drawn.
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "Cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }
    // The first failed write returns 1, and the files written before it stay on disk.
    for (const auto& [name, draw] : images)
        if (! writeImage (draw(), folder.getChildFile (name)))
            return 1;

    // The icon is drawn at the desktop's own sizes, so it has no 2x set.
    if (density == 1)
        for (const auto& [name, size] : { std::pair { art::files::icon48, 48 }, std::pair { art::files::icon256, 256 } })
            if (! writeImage (art::drawIcon (size), folder.getChildFile (name)))
                return 1;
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
    // A relative argument is resolved against the directory the program was started from.
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc == 2)
    {
        const auto folder = fileFromArgument (argv[1]);
        // The 1x set is written into the given folder first. Only if that succeeds is the 2x set
        // written into its 2x subfolder. A failure in either gives 1.
        return writeImages (folder, 1) != 0 ? 1 : writeImages (folder.getChildFile (art::files::doubleDensityFolder), 2);
    }
    // The mockup form needs exactly four arguments, with --mockup in the first position.
    if (argc == 4 && juce::String (argv[1]) == "--mockup")
        return writeMockup (fileFromArgument (argv[2]), fileFromArgument (argv[3]));

    // Any other shape of command line prints the usage and exits with 2. This is separate from the
    // 1 that drawing and file failures return.
    std::fprintf (stderr, "usage: %s <resources folder>\n       %s --mockup <resources folder> <output PNG>\n", argv[0], argv[0]);
    return 2;
}
