#pragma once

#include <JuceHeader.h>

#include "../skins/LookAndFeels.h"
#include "UpdateCheck.h"

#include <atomic>
#include <cstdint>
#include <memory>

class QuillmarAudioProcessor;

// The plug-in window: a fixed 260 x 550 panel of bitmaps with seven controls
// over it. The controls write their parameters by name inside the host's
// change gestures; a 50 ms timer brings every parameter back into its control
// and repaints the numbers and the meter.
class QuillmarAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Slider::Listener,
                                     public juce::Timer,
                                     public juce::Button::Listener
{
public:
    explicit QuillmarAudioProcessorEditor (QuillmarAudioProcessor& processor);
    ~QuillmarAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    // The float parameter whose name is the slider's component name, or none.
    juce::AudioParameterFloat* getParameterForSlider (juce::Slider* slider);

    // One seven-segment number, right-aligned in a field of n glyph cells with
    // its top-left corner at (x, y); nothing for -99.9 or less.
    void setNumberDisplay (juce::Graphics& g, int x, int y, int n, double value, bool isSigned);

    // The logo and the update badge both lead here.
    void showAboutDialog();

private:
    // Created as their controls are configured, and declared before the
    // controls so that each outlives every control that refers to it.
    std::unique_ptr<CustomLookAndFeel_EnableBtn> enableButtonLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_MainSlider> mainSliderLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_SenseSlider> senseSliderLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_AmountSlider> amountSliderLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_SideChainSlider> sideChainSliderLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_NoticationBtn> notificationButtonLookAndFeel;

public:
    QuillmarAudioProcessor& ownerProcessor;

    juce::ToggleButton enableButton;
    juce::ImageButton aboutButton;
    juce::Slider mainSlider;
    juce::Slider senseSlider;
    juce::Slider amountSlider;
    juce::Slider sideChainSlider;

    // What the number displays show, refreshed by every timer tick.
    double levelDisplayValue = 0.0;
    double senseDisplayValue = 0.0;
    double amountDisplayValue = 0.0;
    double sideChainDisplayValue = 0.0;

    // The meter's smoothing state, advanced once per paint while processing is on.
    int32_t smoothedMeterLeft = 0;
    int32_t smoothedMeterRight = 0;

    juce::ImageButton notificationButton;

    // The update check's answer, polled by the timer. The check's thread writes
    // only into the check it shares with this, never into the editor.
    quillmar::UpdateAnswer updateAvailable;

    std::unique_ptr<juce::AlertWindow> updateAlert;
    std::unique_ptr<juce::AlertWindow> aboutAlert;

private:
    void configureEnableButton (const juce::AudioParameterBool& parameter);
    void configureSlider (juce::Slider& slider, const juce::AudioProcessorParameter& parameter,
                          juce::Slider::SliderStyle style, double doubleClickValue, juce::LookAndFeel& lookAndFeel);
    void configureFloatControl (const juce::AudioParameterFloat& parameter);
    void configureNotificationButton();
    void syncControlsFromParameters();
    void startUpdateCheck();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillmarAudioProcessorEditor)
};
