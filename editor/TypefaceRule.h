#pragma once

#include <JuceHeader.h>

namespace quillmar
{
// The default sans-serif typeface that Chinese and Japanese users get in every
// window of the plug-in, by the first two letters of their first preferred
// language (case-sensitive); empty when the framework's choice stays.
juce::String sansSerifTypefaceFor (const juce::String& languageTag);

// The typeface to use for the one wanted: itself where it is installed, else
// an installed typeface that covers the language's script, else none (empty):
// the framework's default stays.
juce::String installedTypefaceFor (const juce::String& wanted, const juce::String& languageTag);

// Sets that typeface (as installed) on the framework's default look-and-feel, shared by every
// instance in the process, for as long as the plug-in stays loaded.
void applyTypefaceRule();
} // namespace quillmar
