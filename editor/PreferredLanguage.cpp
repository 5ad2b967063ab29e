#include "PreferredLanguage.h"

#if JUCE_MAC
 #include <CoreFoundation/CoreFoundation.h>
#endif

#include <cstdlib>

namespace quillmar
{
namespace
{
// Only ever touched on the message thread, like every caller of preferredLanguage().
std::function<juce::String()>& injectedSource()
{
    static std::function<juce::String()> source;
    return source;
}

// "ja_JP.UTF-8@euro" -> "ja-JP": the codeset and modifier say nothing about the language.
juce::String tagFromPosixLocale (const juce::String& locale)
{
    const auto name = locale.upToFirstOccurrenceOf ("@", false, false).upToFirstOccurrenceOf (".", false, false).trim();
    if (name.isEmpty() || name == "C" || name == "POSIX")
        return {};
    return name.replaceCharacter ('_', '-');
}

juce::String platformPreferredLanguage()
{
   #if JUCE_MAC
    juce::String first;
    if (auto languages = CFLocaleCopyPreferredLanguages())
    {
        if (CFArrayGetCount (languages) > 0)
            first = juce::String::fromCFString ((CFStringRef) CFArrayGetValueAtIndex (languages, 0));
        CFRelease (languages);
    }
    return first;
   #else
    return languageTagFromEnvironment ([] (const char* name) {
        const char* value = std::getenv (name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    });
   #endif
}
} // namespace

juce::String preferredLanguage()
{
    if (const auto& source = injectedSource())
        return source();
    return platformPreferredLanguage();
}

void setPreferredLanguageSource (std::function<juce::String()> source)
{
    injectedSource() = std::move (source);
}

juce::String languageTagFromEnvironment (const std::function<juce::String (const char* name)>& getEnv)
{
    // gettext's order: LANGUAGE is a list whose first entry wins; the others
    // hold one locale each, and the first one set decides.
    for (const auto& entry : juce::StringArray::fromTokens (getEnv ("LANGUAGE"), ":", ""))
        if (entry.trim().isNotEmpty())
            return tagFromPosixLocale (entry);

    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const auto value = getEnv (name);
        if (value.trim().isNotEmpty())
            return tagFromPosixLocale (value);
    }
    return {};
}
} // namespace quillmar
