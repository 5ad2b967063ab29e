#pragma once

#include "CustomLookAndFeel.h"

// The three knobs: each draws its bitmap turned about the bitmap's pivot over
// a fixed 300-degree sweep, whatever rotary angles the slider carries.

class CustomLookAndFeel_SenseSlider : public CustomLookAndFeel
{
public:
    ~CustomLookAndFeel_SenseSlider() override = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

class CustomLookAndFeel_AmountSlider : public CustomLookAndFeel
{
public:
    ~CustomLookAndFeel_AmountSlider() override = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

class CustomLookAndFeel_SideChainSlider : public CustomLookAndFeel
{
public:
    ~CustomLookAndFeel_SideChainSlider() override = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
