#pragma once

#include "CustomLookAndFeel.h"

// The power switch is an invisible click area: its lit or dark icon belongs to
// the background that the editor paints.
class CustomLookAndFeel_EnableBtn : public CustomLookAndFeel
{
public:
    ~CustomLookAndFeel_EnableBtn() override = default;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float width, float height, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
