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

namespace
{
bool coversText (const juce::Typeface& typeface, const juce::String& text)
{
    for (auto c : text)
        if (! typeface.getNominalGlyphForCodepoint (c).has_value())
            return false;
    return true;
}
} // namespace

juce::String installedTypefaceFor (const juce::String& wanted, const juce::String& languageTag)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    if (installed.contains (wanted))
        return wanted;

    // Text set in a typeface that is not installed does not show at all on
    // Linux, not even its Latin letters; so where the named one is missing, the
    // typeface the system picks for the language's own script stands in, and
    // where none covers the script, the framework's default stays.
    const auto language = languageTag.substring (0, 2);
    const auto sample = juce::String::fromUTF8 (language == "ja" ? "新しいバージョンを入手しますか" : "新版本已发布");
    const auto standIn = juce::Font (juce::FontOptions()).findSuitableFontForText (sample, language).getTypefacePtr();
    if (standIn != nullptr && installed.contains (standIn->getName()) && coversText (*standIn, sample))
        return standIn->getName();

    return {};
}

void applyTypefaceRule()
{
    const auto languageTag = preferredLanguage();
    if (const auto wanted = sansSerifTypefaceFor (languageTag); wanted.isNotEmpty())
        if (const auto typeface = installedTypefaceFor (wanted, languageTag); typeface.isNotEmpty())
            juce::Desktop::getInstance().getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (typeface);
}
} // namespace quillmar
