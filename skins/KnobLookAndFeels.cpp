#include "KnobLookAndFeels.h"

#include "../resources/EmbeddedImages.h"

namespace
{
// Proportion 0 turns the pointer 150 degrees anticlockwise from straight up,
// 1 turns it 150 degrees clockwise. Single precision throughout.
void drawKnob (juce::Graphics& g, const unsigned char* png, int pngSize, float proportion, float pivotX, float pivotY)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto image = juce::ImageCache::getFromMemory (png, pngSize);
    const float degrees = proportion * 300.0f + (-150.0f);
    const float radians = degrees * 3.1415927f / 180.0f;
    g.drawImageTransformed (image, juce::AffineTransform::rotation (radians, pivotX, pivotY), false);
}
} // namespace

void CustomLookAndFeel_SenseSlider::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                                      float, float, juce::Slider&)
{
    drawKnob (g, temp7, temp7Size, sliderPos, 22.5f, 22.81f);
}

void CustomLookAndFeel_AmountSlider::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                                       float, float, juce::Slider&)
{
    drawKnob (g, temp1, temp1Size, sliderPos, 22.5f, 22.81f);
}

// The green knob's art is centred 0.2 pixel further left than the others.
void CustomLookAndFeel_SideChainSlider::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                                          float, float, juce::Slider&)
{
    drawKnob (g, temp8, temp8Size, sliderPos, 22.3f, 22.81f);
}
