#pragma once

#include <JuceHeader.h>

class QuillmarAudioProcessor;

// The settings block a host keeps in its project: the five parameter values as
// attributes of one MYPLUGINSETTINGS element, in the framework's binary XML
// wrapping (magic number, text length, one-line UTF-8 text, zero byte).
void writeSettingsState (const QuillmarAudioProcessor& processor, juce::MemoryBlock& destination);

// Restores the five parameters from such a block. Anything malformed is
// ignored without a trace; a well-formed block sets and notifies all five,
// keeping the current value of any attribute that is missing.
void restoreSettingsState (QuillmarAudioProcessor& processor, const void* data, int sizeInBytes);

// The number a text starts with: optional white space and sign, digits with an
// optional fraction, an optional exponent. Text that does not start with a
// number reads as 0, and so do spellings such as "nan" and "inf" that the
// framework's own conversion would accept; the result is always finite.
double readLeadingNumber (const juce::String& text);
