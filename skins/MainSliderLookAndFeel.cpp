/*
 * Draws the LEVEL fader by painting only the thumb bitmap for vertical sliders. Any other style
 * falls back to the V2 thumb drawer. The thumb's top edge is sliderPos scaled by a quotient built
 * from maxSliderPos, half the bitmap height and the thumb radius.
 */
#include "MainSliderLookAndFeel.h"

#include "ArtImages.h"

void CustomLookAndFeel_MainSlider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                     float sliderPos, float minSliderPos, float maxSliderPos,
                                                     juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const auto radius = (float) getSliderThumbRadius (slider);

    if (style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto thumb = quillmar::fetchArt (g, quillmar::Art::faderThumb);
    // If the bitmap is invalid, the half height is 0. Otherwise it is the integer half of the
    // height, so an odd height of 41 gives 20.
    const float halfHeight = thumb.image.isValid() ? (float) (thumb.getHeight() / 2) : 0.0f;

    // The order of operations places the index line on the printed scale.
    const float quotient = (maxSliderPos - halfHeight - radius) / (radius + maxSliderPos);
    const float product = quotient * sliderPos;
    // For example, with maxSliderPos 200, halfHeight 20 and radius 10, the quotient is 170 / 210 ≈
    // 0.81, so sliderPos 100 gives a top of 71.
    const int top = (int) (product - radius);

    quillmar::drawArt (g, thumb, 0, top, { thumb.getWidth(), thumb.getHeight() });
}
