#pragma once

#include <JuceHeader.h>

class QuillmarAudioProcessor;

class QuillmarAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuillmarAudioProcessorEditor (QuillmarAudioProcessor& processor);
    ~QuillmarAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillmarAudioProcessorEditor)
};
