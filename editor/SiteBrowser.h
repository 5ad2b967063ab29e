#pragma once

#include <JuceHeader.h>

#include <functional>

namespace quillmar
{
// Opens a page in the user's default browser.
void openInBrowser (const juce::URL& page);

// Replaces how pages are opened (tests, which must never start a browser);
// an empty function restores the default browser.
void setBrowserOpener (std::function<void (const juce::URL&)> opener);
} // namespace quillmar
