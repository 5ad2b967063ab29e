#include "PluginEditor.h"

#include "TypefaceRule.h"

#include "../plugin/PluginProcessor.h"
#include "../resources/EmbeddedImages.h"
#include "../skins/ArtImages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int kWidth = 260;
constexpr int kHeight = 550;
constexpr int kTimerPeriodMs = 50;

// The parameter whose name is the given one, compared exactly; the search
// stops at the first match, whatever its kind.
template <typename ParameterType>
ParameterType* findParameterNamed (const juce::AudioProcessor& processor, const juce::String& name)
{
    const auto parameters = processor.getParameters();
    for (auto* parameter : parameters)
        if (parameter->getName (100) == name)
            return dynamic_cast<ParameterType*> (parameter);
    return nullptr;
}

void showParamError (const juce::String& parameterID)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "ParamError",
                                            "paramID : " + parameterID, {}, nullptr, nullptr);
}

// One column of the LED meter: attack and release smoothing of the meter
// value v against the integer state s, then the bottom slice of the strip.
void drawMeterColumn (juce::Graphics& g, const quillmar::ArtImage& strip, int x, int32_t v, int32_t& s)
{
    const double a = v > s ? 0.99 * v + (1.0 - 0.99) * s : 0.1 * v + 0.9 * s;
    const auto k = (int) std::round (a);
    const int h = k == 0 ? 20 : (k > 10 ? 222 : (int) (k * 20.18));
    s = (int32_t) a;
    quillmar::drawArt (g, strip, x, 341 - h, { 0, strip.getHeight() - h, strip.getWidth(), h });
}

// The window colour under and around the background. It shows through the
// background's translucent outermost ring of pixels, and beside the panel
// where a host makes the window larger than the panel (which stays 1:1 at the
// top left). Only those pixels are filled, unless the background cannot be
// drawn: at a content scale of 2 a fill of the whole window would cost a
// fifth of each paint for pixels the opaque art covers anyway.
void fillWindowColour (juce::Graphics& g, const quillmar::ArtImage& background, juce::Colour colour)
{
    const juce::Graphics::ScopedSaveState state (g);
    if (background.image.isValid())
        g.excludeClipRegion (juce::Rectangle<int> (kWidth, kHeight).reduced (1));
    g.fillAll (colour);
}

// A whole background at the window's origin.
void drawBackground (juce::Graphics& g, const quillmar::ArtImage& background)
{
    quillmar::drawArt (g, background, 0, 0, { background.getWidth(), background.getHeight() });
}
} // namespace

QuillmarAudioProcessorEditor::QuillmarAudioProcessorEditor (QuillmarAudioProcessor& processor)
    : AudioProcessorEditor (processor), ownerProcessor (processor)
{
    quillmar::applyTypefaceRule();

    const auto parameters = processor.getParameters();
    for (auto* parameter : parameters)
    {
        if (auto* boolParameter = dynamic_cast<juce::AudioParameterBool*> (parameter))
        {
            if (boolParameter->getParameterID() == "dbEnable")
                configureEnableButton (*boolParameter);
            else
                showParamError (boolParameter->getParameterID());
        }
        else if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            configureFloatControl (*floatParameter);
        }
    }

    addAndMakeVisible (aboutButton);
    aboutButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    aboutButton.addListener (this);

    configureNotificationButton();

    setSize (kWidth, kHeight);
    startTimer (kTimerPeriodMs);
    startUpdateCheck();
}

QuillmarAudioProcessorEditor::~QuillmarAudioProcessorEditor()
{
    enableButton.setLookAndFeel (nullptr);
    mainSlider.setLookAndFeel (nullptr);
    senseSlider.setLookAndFeel (nullptr);
    amountSlider.setLookAndFeel (nullptr);
    sideChainSlider.setLookAndFeel (nullptr);
    notificationButton.setLookAndFeel (nullptr);
}

void QuillmarAudioProcessorEditor::configureEnableButton (const juce::AudioParameterBool& parameter)
{
    enableButton.setName (parameter.getName (100));
    addAndMakeVisible (enableButton);
    enableButton.setToggleState (true, juce::dontSendNotification);
    enableButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    enableButton.addListener (this);
    enableButtonLookAndFeel = std::make_unique<CustomLookAndFeel_EnableBtn>();
    enableButton.setLookAndFeel (enableButtonLookAndFeel.get());
}

void QuillmarAudioProcessorEditor::configureFloatControl (const juce::AudioParameterFloat& parameter)
{
    const auto id = parameter.getParameterID();
    if (id == "dbMain")
    {
        mainSliderLookAndFeel = std::make_unique<CustomLookAndFeel_MainSlider>();
        configureSlider (mainSlider, parameter, juce::Slider::LinearVertical, 0.5, *mainSliderLookAndFeel);
    }
    else if (id == "dbSense")
    {
        senseSliderLookAndFeel = std::make_unique<CustomLookAndFeel_SenseSlider>();
        configureSlider (senseSlider, parameter, juce::Slider::RotaryHorizontalVerticalDrag, 0.0, *senseSliderLookAndFeel);
    }
    else if (id == "dbAmount")
    {
        amountSliderLookAndFeel = std::make_unique<CustomLookAndFeel_AmountSlider>();
        configureSlider (amountSlider, parameter, juce::Slider::RotaryHorizontalVerticalDrag, 1.0, *amountSliderLookAndFeel);
    }
    else if (id == "dbSideChain")
    {
        sideChainSliderLookAndFeel = std::make_unique<CustomLookAndFeel_SideChainSlider>();
        configureSlider (sideChainSlider, parameter, juce::Slider::RotaryHorizontalVerticalDrag, 0.0,
                         *sideChainSliderLookAndFeel);
    }
    else
    {
        showParamError (id);
    }
}

// The double-click value is the parameter's default. Dragging is relative
// (no snap to the mouse): a click on the fader's track does not move it.
void QuillmarAudioProcessorEditor::configureSlider (juce::Slider& slider, const juce::AudioProcessorParameter& parameter,
                                                    juce::Slider::SliderStyle style, double doubleClickValue,
                                                    juce::LookAndFeel& lookAndFeel)
{
    slider.setName (parameter.getName (100));
    addAndMakeVisible (slider);
    slider.setSliderStyle (style);
    slider.addListener (this);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 1.0, 0.001);
    slider.setDoubleClickReturnValue (true, doubleClickValue);
    slider.setSliderSnapsToMousePosition (false);
    slider.setLookAndFeel (&lookAndFeel);
}

// The badge starts hidden. Its skin draws the badge itself, but the button
// only asks the skin to draw while it holds a valid image.
void QuillmarAudioProcessorEditor::configureNotificationButton()
{
    addAndMakeVisible (notificationButton);
    notificationButtonLookAndFeel = std::make_unique<CustomLookAndFeel_NoticationBtn>();
    notificationButton.setLookAndFeel (notificationButtonLookAndFeel.get());
    notificationButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    notificationButton.addListener (this);
    notificationButton.setVisible (false);

    const auto image = juce::ImageCache::getFromMemory (temp1, temp1Size);
    const auto none = juce::Colours::transparentBlack;
    notificationButton.setImages (false, false, false, image, 1.0f, none, image, 1.0f, none, image, 1.0f, none, 0.0f);
}

void QuillmarAudioProcessorEditor::resized()
{
    enableButton.setBounds (27, 17, 38, 38);
    mainSlider.setBounds (190, 87, 32, 268);
    senseSlider.setBounds (32, 426, 45, 45);
    amountSlider.setBounds (108, 426, 45, 45);
    sideChainSlider.setBounds (184, 426, 45, 45);
    aboutButton.setBounds (73, 17, 169, 48);
    notificationButton.setBounds (230, 6, 24, 24);
}

//==============================================================================
void QuillmarAudioProcessorEditor::timerCallback()
{
    syncControlsFromParameters();

    if (isShowing())
    {
        notificationButton.setVisible (updateAvailable.load());
        repaint();
    }
}

// Host automation, state restore and the user's own writes all come back
// this way; nothing here notifies anyone, so nothing goes back to the host.
void QuillmarAudioProcessorEditor::syncControlsFromParameters()
{
    auto& p = ownerProcessor;

    if (p.enableParam != nullptr)
        enableButton.setToggleState (p.enableParam->get(), juce::dontSendNotification);

    struct Binding
    {
        juce::AudioParameterFloat* parameter;
        juce::Slider& slider;
        double& displayValue;
        double (*display) (double);
    };
    const Binding bindings[] = {
        { p.mainParam, mainSlider, levelDisplayValue, [] (double v) { return (1.0 - v) * -12.0; } },
        { p.senseParam, senseSlider, senseDisplayValue, [] (double v) { return v * 30.0 - 60.0; } },
        { p.amountParam, amountSlider, amountDisplayValue, [] (double v) { return v * 100.0; } },
        { p.sideChainParam, sideChainSlider, sideChainDisplayValue, [] (double v) { return v * 100.0; } },
    };
    for (const auto& binding : bindings)
    {
        if (binding.parameter == nullptr)
            continue;
        const auto v = (double) binding.parameter->get();
        binding.slider.setValue (v, juce::dontSendNotification);
        binding.displayValue = binding.display (v);
    }
}

juce::AudioParameterFloat* QuillmarAudioProcessorEditor::getParameterForSlider (juce::Slider* slider)
{
    return findParameterNamed<juce::AudioParameterFloat> (ownerProcessor, slider->getName());
}

void QuillmarAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
        parameter->beginChangeGesture();
}

void QuillmarAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
        parameter->endChangeGesture();
}

// The parameter's assignment writes, and tells the host, only when the value differs.
void QuillmarAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* parameter = getParameterForSlider (slider);
    if (parameter == nullptr)
        return;

    if (slider == &mainSlider || slider == &senseSlider || slider == &amountSlider || slider == &sideChainSlider)
        *parameter = (float) slider->getValue();
}

void QuillmarAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &aboutButton || button == &notificationButton)
    {
        showAboutDialog();
        return;
    }

    // The toggle has already flipped itself. The gesture pair goes out even
    // when the parameter already holds the new state.
    auto* parameter = findParameterNamed<juce::AudioParameterBool> (ownerProcessor, button->getName());
    if (parameter != nullptr && button == &enableButton)
    {
        const bool on = enableButton.getToggleState();
        parameter->beginChangeGesture();
        *parameter = on;
        parameter->endChangeGesture();
    }
}

//==============================================================================
void QuillmarAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const bool on = enableButton.getToggleState();
    const auto background = quillmar::fetchArt (g, on ? quillmar::Art::litBackground : quillmar::Art::darkBackground);
    fillWindowColour (g, background, getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::white);
    g.setOpacity (1.0f);

    drawBackground (g, background);
    if (! on)
        return;

    setNumberDisplay (g, 180, 335, 4, levelDisplayValue, true);
    setNumberDisplay (g, 28, 501, 4, senseDisplayValue, true);
    setNumberDisplay (g, 101, 501, 5, amountDisplayValue, false);
    setNumberDisplay (g, 177, 501, 5, sideChainDisplayValue, false);

    const auto strip = quillmar::fetchArt (g, quillmar::Art::ledStrip);
    drawMeterColumn (g, strip, 50, ownerProcessor.outputMeterLeft.load (std::memory_order_relaxed), smoothedMeterLeft);
    drawMeterColumn (g, strip, 108, ownerProcessor.outputMeterRight.load (std::memory_order_relaxed), smoothedMeterRight);
}

void QuillmarAudioProcessorEditor::setNumberDisplay (juce::Graphics& g, int x, int y, int n, double value, bool isSigned)
{
    if (value <= -99.9)
        return;

    const auto glyphs = quillmar::fetchArt (g, quillmar::Art::glyphStrip);
    const int gw = glyphs.getWidth();
    const int gh = glyphs.getHeight() / 12;

    // The field cuts a longer text after its first n characters.
    char text[16] = {};
    const int room = juce::jlimit (0, (int) sizeof (text) - 1, n);
    std::snprintf (text, (size_t) room + 1, "%.1f", std::abs (value));
    const int len = (int) std::strlen (text);

    int penX = x + gw * (n - len);

    if (isSigned)
    {
        if (value < 0.0)
            quillmar::drawArt (g, glyphs, x, y, { 2, 10 * gh, 10, gh });
        penX += 9;
    }

    for (int i = 0; i < len; ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
        {
            quillmar::drawArt (g, glyphs, penX, y, { 0, (c - '0') * gh, gw, gh });
            penX += gw;
        }
        else if (c == '.')
        {
            quillmar::drawArt (g, glyphs, penX, y, { 3, 11 * gh, 6, gh });
            penX += 6;
        }
        else if (c == '-')
        {
            quillmar::drawArt (g, glyphs, penX, y, { 2, 10 * gh, 10, gh });
            penX += gw;
        }
        else
        {
            penX += gw;
        }
    }
}
