#pragma once

#include <JuceHeader.h>

#include <functional>

namespace quillmar
{
// Reads one environment variable: null when it is not set.
using EnvironmentReader = std::function<const char* (const char* name)>;

// The web site root the update check asks and the update notice opens, with no
// trailing slash, or empty when the check is off. QUILLMAR_UPDATE_SITE, when set,
// replaces the site the plug-in was built with: set but empty it turns the check
// off, and any value that is not a plain http:// or https:// address means no check.
juce::String updateSiteRoot();
juce::String updateSiteRoot (const EnvironmentReader& getEnv);

// The update script and the root page under a site root from updateSiteRoot().
juce::String updateScriptAddress (const juce::String& siteRoot);
juce::String siteRootPage (const juce::String& siteRoot);
} // namespace quillmar
