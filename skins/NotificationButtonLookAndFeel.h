#pragma once

#include <JuceHeader.h>

// The update badge: a red disc with a white exclamation mark, the same in
// every button state. The image the button carries is never shown.
class CustomLookAndFeel_NoticationBtn : public juce::LookAndFeel_V4
{
public:
    ~CustomLookAndFeel_NoticationBtn() override = default;

    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;
};
