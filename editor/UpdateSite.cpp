#include "UpdateSite.h"

#include <cstdlib>

namespace quillmar
{
namespace
{
constexpr const char* kSiteVariable = "QUILLMAR_UPDATE_SITE";

// The root page reaches a shell command when the framework starts the browser
// on Linux, so a site address may hold only characters that no shell and no URL
// parser reads as anything but part of the address: no quotes, spaces, "$",
// backquotes, query or fragment.
bool isPlainAddressCharacter (juce::juce_wchar c)
{
    return (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c))
        || juce::String ("-._~:/[]%").containsChar (c);
}

juce::String acceptedRoot (juce::String address)
{
    address = address.trim();
    while (address.endsWithChar ('/'))
        address = address.dropLastCharacters (1);

    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);

    if ((scheme != "http" && scheme != "https") || rest.isEmpty() || rest.startsWithChar ('/'))
        return {};

    for (auto c : address)
        if (! isPlainAddressCharacter (c))
            return {};

    return address;
}
} // namespace

juce::String updateSiteRoot()
{
    return updateSiteRoot ([] (const char* name) { return std::getenv (name); });
}

juce::String updateSiteRoot (const EnvironmentReader& getEnv)
{
    if (const auto* override = getEnv (kSiteVariable))
        return acceptedRoot (juce::String::fromUTF8 (override));

    return acceptedRoot (QUILLMAR_WEBSITE);
}

juce::String updateScriptAddress (const juce::String& siteRoot)
{
    return siteRoot + "/quillmar_update.php";
}

juce::String siteRootPage (const juce::String& siteRoot)
{
    return siteRoot + "/";
}
} // namespace quillmar
