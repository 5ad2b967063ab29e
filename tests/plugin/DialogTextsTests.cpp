// The exact texts of the update notice and the About dialog in both languages.

#include <editor/DialogTexts.h>
#include <editor/TypefaceRule.h>

#include <gtest/gtest.h>

namespace
{
// Builds the expected texts from UTF-8 bytes, because the juce::String constructor that takes a
// narrow literal expects plain ASCII and would not decode the Japanese characters.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// The failing cases show that the check is case-sensitive ("JA-jp", "Ja"), looks only at the start
// of the tag ("en-JP", "de-ja") and needs both letters ("j").
TEST (DialogTexts, LanguageIsJapaneseOnlyForATagBeginningWithJa)
{
    // Tags with a region, an underscore form and an encoding suffix all still count as Japanese.
    for (const auto* tag : { "ja", "ja-JP", "ja_JP.UTF-8" })
        EXPECT_TRUE (quillmar::isJapaneseLanguage (tag)) << tag;
    // The empty tag is among the non-Japanese cases.
    for (const auto* tag : { "", "j", "JA-jp", "Ja", "en-JP", "de-ja", "zh-Hans-CN", "en-US" })
        EXPECT_FALSE (quillmar::isJapaneseLanguage (tag)) << tag;
}

TEST (DialogTexts, EveryTextInBothLanguages)
{
    struct Case
    {
        const char* language;
        juce::String aboutTitle, noticeTitle, noticeMessage, yes, no;
        juce::String creditLines[4];
    };
    const Case cases[] = {
        { "en-US", "About Quillmar", "New Quillmar is released", "Do you want to get the new version ? ",
          "Yes, open the webpage", "No, check later",
          { "Sound design : ", "UI Design : ", "Development : ", "Distribute : " } },
        { "ja-JP", utf8 ("Quillmarについて"), utf8 ("新しいバージョンのQuillmarがリリースされています"),
          utf8 ("Webサイトから新しいバージョンを入手しますか？ "), utf8 ("はい"), utf8 ("いいえ"),
          { utf8 ("サウンドデザイン : "), utf8 ("UIデザイン : "), utf8 ("開発 : "), utf8 ("販売 : ") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.language);
        const auto& texts = quillmar::dialogTextsFor (c.language);
        EXPECT_EQ (texts.aboutTitle, c.aboutTitle);
        // The button text is the same in both languages, padded with two spaces on each side.
        EXPECT_EQ (texts.aboutButton, "  OK  ");
        EXPECT_EQ (texts.noticeTitle, c.noticeTitle);
        EXPECT_EQ (texts.noticeMessage, c.noticeMessage);
        EXPECT_EQ (texts.noticeYesButton, c.yes);
        EXPECT_EQ (texts.noticeNoButton, c.no);

        // Eight lines, a line feed after each but the last.
        const auto& message = texts.aboutMessage;
        // No trailing line feed plus exactly seven line feeds means exactly eight lines, with no
        // empty ninth token.
        EXPECT_FALSE (message.endsWithChar ('\n'));
        EXPECT_EQ (message.retainCharacters ("\n").length(), 7);
        juce::StringArray lines;
        lines.addTokens (message, "\n", "");
        // ASSERT stops this test here, so the indexed checks below never run against a message
        // with the wrong shape.
        ASSERT_EQ (lines.size(), 8);
        EXPECT_EQ (lines[0], "Version:1.1.0");
        EXPECT_EQ (lines[1], "");
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_TRUE (lines[2 + i].startsWith (c.creditLines[i])) << lines[2 + i];
            EXPECT_GT (lines[2 + i].length(), c.creditLines[i].length()) << "a name follows: " << lines[2 + i];
        }
        EXPECT_EQ (lines[6], "");
        EXPECT_TRUE (lines[7].contains ("VELMORRA")) << lines[7];
    }

    // A bare "en" without a region also gives the English texts, and the development credit lies
    // between two line feeds, so it is neither the first nor the last line.
    EXPECT_TRUE (quillmar::dialogTextsFor ("en").aboutMessage.contains ("\nDevelopment : VELMORRA\n"));

    // Japanese line 5 names the maker in full-width parentheses; line 8 stays English.
    const auto& japanese = quillmar::dialogTextsFor ("ja");
    EXPECT_TRUE (japanese.aboutMessage.contains (utf8 ("開発 : VELMORRA（")));
    // The Japanese development line, read from its label up to the next line feed, ends in the
    // full-width closing parenthesis.
    EXPECT_TRUE (japanese.aboutMessage.fromFirstOccurrenceOf (utf8 ("開発"), false, false)
                     .upToFirstOccurrenceOf ("\n", false, false).endsWith (utf8 ("）")));
    // The text after the last line feed is identical in both languages.
    EXPECT_EQ (japanese.aboutMessage.fromLastOccurrenceOf ("\n", false, false),
               quillmar::dialogTextsFor ("en").aboutMessage.fromLastOccurrenceOf ("\n", false, false));
}
} // namespace

// The rule's Japanese typeface is not installed on Linux, where text set in it
// would not show at all; the typeface that stands in has a glyph for every
// character of the Japanese dialogs.
TEST (DialogTexts, JapaneseTextsHaveGlyphsInTheTypefaceTheRuleSets)
{
    // Enumerating typefaces and building fonts needs the GUI side of the framework to be running.
    juce::ScopedJuceInitialiser_GUI gui;

    // When the requested typeface is installed, installedTypefaceFor returns it unchanged. This
    // relies on DejaVu Sans being present on the test machine.
    EXPECT_EQ (quillmar::installedTypefaceFor ("DejaVu Sans", "ja-JP"), "DejaVu Sans") << "an installed typeface is kept";

    // Takes the typeface the rule picks for ja-JP, swapped for an installed one if it is missing,
    // which is what the dialogs end up using.
    const auto name = quillmar::installedTypefaceFor (quillmar::sansSerifTypefaceFor ("ja-JP"), "ja-JP");
    ASSERT_TRUE (juce::Font::findAllTypefaceNames().contains (name)) << name;
    // The size and style do not affect which code points have glyphs.
    const auto typeface = juce::Font (juce::FontOptions (name, 14.0f, juce::Font::plain)).getTypefacePtr();
    ASSERT_NE (typeface, nullptr);

    const auto& texts = quillmar::dialogTextsFor ("ja-JP");
    for (const auto& text : { texts.aboutTitle, texts.aboutMessage, texts.aboutButton, texts.noticeTitle,
                              texts.noticeMessage, texts.noticeYesButton, texts.noticeNoButton })
        for (auto c : text)
        {
            // Skips spaces and line feeds, which need no glyph, such as the padding around the
            // button text and the trailing spaces of the notice message.
            if (c <= ' ')
                continue;
            // An empty optional means the typeface has no glyph for this code point.
            EXPECT_TRUE (typeface->getNominalGlyphForCodepoint (c).has_value())
                << name << " has no glyph for U+" << juce::String::toHexString ((int) c) << " in " << text;
        }
}
