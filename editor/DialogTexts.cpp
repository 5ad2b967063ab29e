/*
 * Supplies the About dialog and update notice texts in English or Japanese. Each language's set is
 * built once, on its first request, into a function-local static, and callers get a reference to
 * it; dialogTextsFor chooses the set from the language tag.
 */
#include "DialogTexts.h"

namespace quillmar
{
namespace
{
const juce::String kProduct = JucePlugin_Name;
const juce::String kVersion = JucePlugin_VersionString;
constexpr const char* kRights = "Copyright (C) 2026 VELMORRA. All rights reserved.";

// Eight lines, a line feed after each but the last.
juce::String aboutMessage (const char* soundDesign, const char* uiDesign, const char* development,
                           const char* distribution)
{
    // The credits pass through fromUTF8 because the Japanese ones are UTF-8 bytes, which a plain
    // char conversion would garble.
    return "Version:" + kVersion + "\n"
         + "\n"
         + juce::String::fromUTF8 (soundDesign) + "\n"
         + juce::String::fromUTF8 (uiDesign) + "\n"
         + juce::String::fromUTF8 (development) + "\n"
         + juce::String::fromUTF8 (distribution) + "\n"
         + "\n"
         + kRights;
}

const DialogTexts& english()
{
    // The brace order must match the DialogTexts fields: the About title, message and button, then
    // the notice's title, message, yes and no.
    static const DialogTexts texts {
        "About " + kProduct,
        aboutMessage ("Sound design : VELMORRA Sound Team",
                      "UI Design : VELMORRA Design Team",
                      "Development : VELMORRA",
                      "Distribute : VELMORRA Sales Team"),
        "  OK  ",
        "New " + kProduct + " is released",
        "Do you want to get the new version ? ",
        "Yes, open the webpage",
        "No, check later",
    };
    return texts;
}

const DialogTexts& japanese()
{
    static const DialogTexts texts {
        kProduct + juce::String::fromUTF8 ("について"),
        aboutMessage ("サウンドデザイン : VELMORRAサウンドチーム",
                      "UIデザイン : VELMORRAデザインチーム",
                      "開発 : VELMORRA（ヴェルモラ）",
                      "販売 : VELMORRAセールスチーム"),
        "  OK  ",
        juce::String::fromUTF8 ("新しいバージョンの") + kProduct + juce::String::fromUTF8 ("がリリースされています"),
        juce::String::fromUTF8 ("Webサイトから新しいバージョンを入手しますか？ "),
        juce::String::fromUTF8 ("はい"),
        juce::String::fromUTF8 ("いいえ"),
    };
    return texts;
}
} // namespace

bool isJapaneseLanguage (const juce::String& languageTag)
{
    // The prefix test is case-sensitive: "ja" and "ja-JP" match, "JA" and "en-US" do not.
    return languageTag.startsWith ("ja");
}

const DialogTexts& dialogTextsFor (const juce::String& languageTag)
{
    return isJapaneseLanguage (languageTag) ? japanese() : english();
}
} // namespace quillmar
