#pragma once

#include <JuceHeader.h>

// Common base of the control skins. It adds nothing to the framework's look;
// each skin overrides the one drawing operation of its control.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel() = default;
};
