#include "KnobLookAndFeels.h"

#include "ArtImages.h"

namespace
{
// Proportion 0 turns the pointer 150 degrees anticlockwise from straight up,
// 1 turns it 150 degrees clockwise. Single precision throughout. The pivot is
// in editor pixels: a 2x image is shrunk to the knob's size, then turned.
void drawKnob (juce::Graphics& g, quillmar::Art art, float proportion, float pivotX, float pivotY)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto knob = quillmar::fetchArt (g, art);
    const float degrees = proportion * 300.0f + (-150.0f);
    const float radians = degrees * 3.1415927f / 180.0f;
    const auto toEditorPixels = juce::AffineTransform::scale (1.0f / (float) knob.density);
    g.drawImageTransformed (knob.image, toEditorPixels.followedBy (juce::AffineTransform::rotation (radians, pivotX, pivotY)), false);
}
} // namespace

void CustomLookAndFeel_SenseSlider::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                                      float, float, juce::Slider&)
{
    drawKnob (g, quillmar::Art::whiteKnob, sliderPos, 22.5f, 22.81f);
}

void CustomLookAndFeel_AmountSlider::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                                       float, float, juce::Slider&)
{
    drawKnob (g, quillmar::Art::redKnob, sliderPos, 22.5f, 22.81f);
}

// The green knob's art is centred 0.2 pixel further left than the others.
void CustomLookAndFeel_SideChainSlider::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                                          float, float, juce::Slider&)
{
    drawKnob (g, quillmar::Art::greenKnob, sliderPos, 22.3f, 22.81f);
}
