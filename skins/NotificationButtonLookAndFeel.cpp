/*
 * Paints the badge from vector shapes at fixed coordinates in a 24-by-24 area and ignores the
 * image, position, colour and opacity arguments.
 */
#include "NotificationButtonLookAndFeel.h"

void CustomLookAndFeel_NoticationBtn::drawImageButton (juce::Graphics& g, juce::Image*, int, int, int, int,
                                                       const juce::Colour&, float, juce::ImageButton&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    juce::Path path;
    g.setColour (juce::Colours::red);
    path.addEllipse (0.0f, 0.0f, 24.0f, 24.0f);
    g.fillPath (path);

    // Clearing stops the disc from being refilled in white.
    path.clear();
    g.setColour (juce::Colours::white);
    path.addRectangle (10.0f, 4.0f, 4.0f, 10.0f);
    path.addRectangle (10.0f, 17.0f, 4.0f, 4.0f);
    g.fillPath (path);
}
