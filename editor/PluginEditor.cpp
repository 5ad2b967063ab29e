#include "PluginEditor.h"

#include "../plugin/PluginProcessor.h"

QuillmarAudioProcessorEditor::QuillmarAudioProcessorEditor (QuillmarAudioProcessor& processor)
    : AudioProcessorEditor (processor)
{
    setSize (260, 550);
}

QuillmarAudioProcessorEditor::~QuillmarAudioProcessorEditor() = default;

void QuillmarAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void QuillmarAudioProcessorEditor::resized() {}
