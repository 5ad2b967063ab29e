#pragma once

#include <JuceHeader.h>

namespace quillmar
{
// Every text of the update notice and the About dialog, in one language.
struct DialogTexts
{
    juce::String aboutTitle;
    juce::String aboutMessage;
    juce::String aboutButton;
    juce::String noticeTitle;
    juce::String noticeMessage;
    juce::String noticeYesButton; // result 1: open the web site
    juce::String noticeNoButton;  // result 2: go on to the About dialog
};

// Japanese when the language tag begins with exactly "ja", English otherwise.
bool isJapaneseLanguage (const juce::String& languageTag);

const DialogTexts& dialogTextsFor (const juce::String& languageTag);
} // namespace quillmar
