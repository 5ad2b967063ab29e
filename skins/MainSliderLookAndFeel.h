#pragma once

#include "CustomLookAndFeel.h"

// The LEVEL fader: only the thumb bitmap, over the track printed on the
// background.
class CustomLookAndFeel_MainSlider : public CustomLookAndFeel
{
public:
    ~CustomLookAndFeel_MainSlider() override = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};
