#include "TypefaceRule.h"

#include "PreferredLanguage.h"

namespace quillmar
{
juce::String sansSerifTypefaceFor (const juce::String& languageTag)
{
    const auto language = languageTag.substring (0, 2);
    if (language == "zh")
        return "PingFang SC";
    if (language == "ja")
        return "Arial Unicode MS";
    return {};
}

void applyTypefaceRule()
{
    const auto typeface = sansSerifTypefaceFor (preferredLanguage());
    if (typeface.isNotEmpty())
        juce::Desktop::getInstance().getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (typeface);
}
} // namespace quillmar
