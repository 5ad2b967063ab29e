#pragma once

#include <JuceHeader.h>

#include <functional>

namespace quillmar
{
// The user's first preferred language as a tag such as "ja-JP" or "zh-Hans-CN"; empty when unknown.
juce::String preferredLanguage();

// Replaces where preferredLanguage() reads from (tests); an empty function restores the platform's.
void setPreferredLanguageSource (std::function<juce::String()> source);

// The Linux rule: first entry of LANGUAGE (colon-separated), else LC_ALL, else LC_MESSAGES, else LANG;
// "ja_JP.UTF-8" -> "ja-JP", "zh_CN.GB18030@euro" -> "zh-CN"; "C", "POSIX", empty -> empty.
juce::String languageTagFromEnvironment (const std::function<juce::String (const char* name)>& getEnv);
} // namespace quillmar
