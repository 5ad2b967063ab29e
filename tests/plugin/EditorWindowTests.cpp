// The editor's window and controls: size, layout, settings, and how it copes
// with a parameter set that is not the one it expects.

#include "EditorHarness.h"

#include <editor/TypefaceRule.h>

#include <cstdio>
#include <cstdlib>

using namespace editortest;

namespace
{
// One expected row per child control: the member name used as the trace label, its bounds in
// editor coordinates, whether its cursor is the pointing hand (otherwise the plain default), its
// component name, and whether it starts visible.
struct ControlRow
{
    const char* member;
    juce::Rectangle<int> bounds;
    bool pointingHand;
    const char* name;
    bool visible;
};

// Points at the first of the component's child pointers, so index i gives the i-th child in
// z-order, with index 0 the backmost.
juce::Component* const* childrenOf (const juce::Component& c) { return c.getChildren().begin(); }
} // namespace

// Checks the fixed 260 by 550 size, exactly seven children in the listed back-to-front order with
// their bounds, names, visibility, cursors and empty tooltips, the skin class of each control, and
// the state before any tick has run.
TEST_F (EditorTest, FixedWindowWithSevenControlsInParameterOrder)
{
    OpenEditor open;
    auto& e = *open.editor;

    EXPECT_EQ (e.getWidth(), 260);
    EXPECT_EQ (e.getHeight(), 550);
    EXPECT_FALSE (e.isResizable());

    // Back to front.
    const std::pair<juce::Component*, ControlRow> rows[] = {
        { &e.enableButton, { "enableButton", { 27, 17, 38, 38 }, true, "Enable", true } },
        { &e.mainSlider, { "mainSlider", { 190, 87, 32, 268 }, false, "Level", true } },
        { &e.senseSlider, { "senseSlider", { 32, 426, 45, 45 }, false, "Sense", true } },
        { &e.amountSlider, { "amountSlider", { 108, 426, 45, 45 }, false, "Amount", true } },
        { &e.sideChainSlider, { "sideChainSlider", { 184, 426, 45, 45 }, false, "SideChain", true } },
        { &e.aboutButton, { "aboutButton", { 73, 17, 169, 48 }, true, "", true } },
        { &e.notificationButton, { "notificationButton", { 230, 6, 24, 24 }, true, "", false } },
    };

    // ASSERT rather than EXPECT, because the loop below indexes seven children and a different
    // count would read past the child array.
    ASSERT_EQ (e.getNumChildComponents(), 7);
    for (int i = 0; i < 7; ++i)
    {
        // Row i is paired with child i, so the table order is itself the checked z-order. For
        // example, the badge (x 230..254, y 6..30) comes last and so lies above the logo (x
        // 73..242, y 17..65) where the two overlap, at x 230..242, y 17..30.
        const auto& [control, row] = rows[i];
        SCOPED_TRACE (row.member);
        EXPECT_EQ (childrenOf (e)[i], control) << "child order";
        EXPECT_EQ (control->getBounds(), row.bounds);
        EXPECT_EQ (control->getName(), row.name);
        EXPECT_EQ (control->isVisible(), row.visible);
        // Together with the next check, this requires the cursor to be exactly one of two: the
        // pointing hand for buttons and the plain default for sliders. Any other cursor fails one
        // of the two lines.
        EXPECT_EQ (control->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor), row.pointingHand);
        EXPECT_EQ (control->getMouseCursor() == juce::MouseCursor(), ! row.pointingHand);
        // Controls that are not tooltip clients pass; those that are must carry an empty tooltip.
        auto* tooltip = dynamic_cast<juce::TooltipClient*> (control);
        EXPECT_TRUE (tooltip == nullptr || tooltip->getTooltip().isEmpty());
    }

    // The skins: one of its own class per control; the logo keeps the framework's.
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_EnableBtn*> (&e.enableButton.getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_MainSlider*> (&e.mainSlider.getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_SenseSlider*> (&e.senseSlider.getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_AmountSlider*> (&e.amountSlider.getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_SideChainSlider*> (&e.sideChainSlider.getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel_NoticationBtn*> (&e.notificationButton.getLookAndFeel()), nullptr);
    // Compared by address: the logo has no skin of its own set.
    EXPECT_EQ (&e.aboutButton.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    // Before the first tick the controls hold their initial values.
    EXPECT_TRUE (e.enableButton.getToggleState());
    // Values reach the controls only on a tick. The missing-parameter test shows an amount of 1.0
    // becoming a display value of 100 after one tick.
    EXPECT_EQ (e.mainSlider.getValue(), 0.0);
    EXPECT_EQ (e.amountSlider.getValue(), 0.0);
    EXPECT_EQ (e.amountDisplayValue, 0.0);
    // The timer runs from construction at 50 ms, which is twenty ticks a second; the tests drive
    // ticks through open.tick() instead.
    EXPECT_TRUE (e.isTimerRunning());
    EXPECT_EQ (e.getTimerInterval(), 50);
    // The update flag is atomic, read with load(), and starts false.
    EXPECT_FALSE (e.updateAvailable.load());
}

// All four sliders share the range 0..1 in steps of 0.001, no text box, and the same mouse
// settings. Only the style and the double-click return value differ between them.
TEST_F (EditorTest, SlidersAreSetUpAsTheirParametersAsk)
{
    OpenEditor open;
    auto& e = *open.editor;

    // Double-click return values are 0.5 for Level, 1.0 for Amount (the dbAmount default in the
    // missing-parameter test), and 0.0 for Sense and SideChain.
    const std::tuple<juce::Slider*, juce::Slider::SliderStyle, double> sliders[] = {
        { &e.mainSlider, juce::Slider::LinearVertical, 0.5 },
        { &e.senseSlider, juce::Slider::RotaryHorizontalVerticalDrag, 0.0 },
        { &e.amountSlider, juce::Slider::RotaryHorizontalVerticalDrag, 1.0 },
        { &e.sideChainSlider, juce::Slider::RotaryHorizontalVerticalDrag, 0.0 },
    };
    for (const auto& [slider, style, doubleClickValue] : sliders)
    {
        SCOPED_TRACE (slider->getName());
        EXPECT_EQ (slider->getSliderStyle(), style);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_TRUE (slider->isTextBoxEditable());
        EXPECT_EQ (slider->getTextBoxWidth(), 0);
        EXPECT_EQ (slider->getTextBoxHeight(), 0);
        EXPECT_EQ (slider->getMinimum(), 0.0);
        EXPECT_EQ (slider->getMaximum(), 1.0);
        // Steps of 0.001 give 1001 positions across 0..1.
        EXPECT_EQ (slider->getInterval(), 0.001);
        EXPECT_EQ (slider->getSkewFactor(), 1.0);
        EXPECT_TRUE (slider->isDoubleClickReturnEnabled());
        EXPECT_EQ (slider->getDoubleClickReturnValue(), doubleClickValue);
        EXPECT_FALSE (slider->getSliderSnapsToMousePosition());
        EXPECT_FALSE (slider->getVelocityBasedMode());
        EXPECT_TRUE (slider->isScrollWheelEnabled());
        // A drag of 250 pixels covers the whole range, so one pixel moves the value by 0.004.
        EXPECT_EQ (slider->getMouseDragSensitivity(), 250);
    }
}

//==============================================================================
namespace
{
// The alert windows on screen, frontmost last.
std::vector<juce::AlertWindow*> alertWindows()
{
    // Scans every top-level desktop component and keeps only the alert windows, in desktop order.
    std::vector<juce::AlertWindow*> alerts;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            alerts.push_back (alert);
    return alerts;
}

void dismissAlerts()
{
    for (auto* alert : alertWindows())
        alert->exitModalState (0);
    // Alerts leave through the message loop, so the loop is pumped until none remain.
    quillmar::test::pumpMessagesUntil ([] { return alertWindows().empty(); });
}
} // namespace

// A processor with an extra float parameter "dbX" must raise a single asynchronous alert naming
// that id. Even so, the seven controls still appear and still follow their parameters.
TEST_F (EditorTest, AnUnexpectedParameterRaisesOneParamErrorBoxAndTheRestWorks)
{
    auto processor = std::make_unique<QuillmarAudioProcessor>();
    // addParameter hands ownership of the new parameter to the processor.
    processor->addParameter (new juce::AudioParameterFloat (juce::ParameterID { "dbX", 1 }, "X", 0.0f, 1.0f, 0.5f));
    OpenEditor open (std::move (processor));

    // Asynchronous: nothing until the message loop runs.
    EXPECT_TRUE (alertWindows().empty());
    // Stops the test if no alert ever appears.
    ASSERT_TRUE (quillmar::test::pumpMessagesUntil ([] { return ! alertWindows().empty(); }));
    // Keeps the loop running 200 ms longer, so a second queued alert would also appear and be
    // counted below.
    quillmar::test::pumpMessagesFor (200);

    const auto alerts = alertWindows();
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0]->getName(), "ParamError");
    EXPECT_EQ (alerts[0]->getDescription(), "ParamError. paramID : dbX"); // title ". " message
    ASSERT_EQ (alerts[0]->getNumButtons(), 1);
    EXPECT_EQ (alerts[0]->getButton (0)->getButtonText(), "OK");
    dismissAlerts();

    // The error leaves the editor whole: all seven children exist.
    EXPECT_EQ (open.editor->getNumChildComponents(), 7);
    *open.processor->amountParam = 0.25f;
    // One tick carries the value just written to amountParam (0.25) onto the slider.
    open.tick();
    EXPECT_EQ (open.editor->amountSlider.getValue(), 0.25);
}

// With only dbEnable and dbAmount present, the editor leaves out the Level, Sense and SideChain
// sliders without raising an alert. The remaining controls still talk to the host.
TEST_F (EditorTest, AMissingParameterLeavesItsControlAbsentAndTheOthersWork)
{
    // The same parameters without "dbSense".
    auto processor = std::make_unique<QuillmarAudioProcessor>();
    auto group = std::make_unique<juce::AudioProcessorParameterGroup>();
    auto enable = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "dbEnable", 0 }, "Enable", true);
    auto amount = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "dbAmount", 0 }, "Amount",
                                                               juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f), 1.0f);
    // The raw pointers are taken before the unique_ptrs move into the group, which the processor
    // then owns through its parameter tree.
    processor->enableParam = enable.get();
    processor->amountParam = amount.get();
    // Nulled so the processor exposes no parameter for Level, Sense or SideChain.
    processor->mainParam = processor->senseParam = processor->sideChainParam = nullptr;
    group->addChild (std::move (enable), std::move (amount));
    processor->setParameterTree (std::move (*group));

    OpenEditor open (std::move (processor), true);
    auto& e = *open.editor;
    EXPECT_EQ (e.senseSlider.getParentComponent(), nullptr);
    EXPECT_FALSE (e.senseSlider.isShowing());
    EXPECT_EQ (e.mainSlider.getParentComponent(), nullptr);
    // Four children: the two controls that have parameters, plus the logo and the badge.
    EXPECT_EQ (e.getNumChildComponents(), 4) << "enable, amount, logo, badge";
    // Unlike the unexpected parameter, a missing one raises no alert.
    EXPECT_TRUE (alertWindows().empty());

    hostSetValue (open.processor->amountParam, 0.3f);
    open.tick();
    // Recording starts after the setup tick, so only the mouse actions below are heard.
    HostRecorder host (*open.processor);
    Mouse mouse (e);
    EXPECT_EQ (e.amountSlider.getValue(), 0.3);
    // (130, 448) lies inside the Amount bounds x 108..153, y 426..471.
    mouse.doubleClick ({ 130.0f, 448.0f }); // AMOUNT back to its default
    EXPECT_EQ (open.processor->amountParam->get(), 1.0f);
    // The reset reaches the host inside a begin/end gesture.
    EXPECT_TRUE (host.valuesInsideGestures());
    const auto heard = host.events.size();
    // (54, 448) falls within Sense's bounds x 32..77, and (206, 200) within Level's x 190..222, y
    // 87..355. Neither control is a child, so the event count stays unchanged.
    mouse.click ({ 54.0f, 448.0f }); // where SENSE would be: nothing answers
    mouse.click ({ 206.0f, 200.0f }); // where LEVEL would be
    EXPECT_EQ (host.events.size(), heard);
    open.tick();
    // An amount of 1.0 shows as 100.
    EXPECT_EQ (e.amountDisplayValue, 100.0);
}

//==============================================================================
TEST (TypefaceRule, ChineseAndJapaneseUsersGetTheirTypeface)
{
    // Matching uses the primary subtag and is case-sensitive. Every "zh" form, including Hant-TW,
    // gives PingFang SC. "JA-jp", "ZH-cn", a region-only "en-JA", a partial "j" and the empty tag
    // all give an empty name.
    const std::pair<const char*, const char*> cases[] = {
        { "zh-Hans-CN", "PingFang SC" }, { "zh-Hant-TW", "PingFang SC" }, { "zh", "PingFang SC" },
        { "ja-JP", "Arial Unicode MS" }, { "ja", "Arial Unicode MS" },
        { "en-US", "" }, { "ko-KR", "" }, { "JA-jp", "" }, { "ZH-cn", "" }, { "en-JA", "" }, { "j", "" }, { "", "" },
    };
    for (const auto& [tag, typeface] : cases)
        EXPECT_EQ (quillmar::sansSerifTypefaceFor (tag), typeface) << "tag " << tag;
}

namespace
{
// The default sans-serif typeface after a ja editor and after a zh editor
// opened, one line each.
juce::String defaultTypefaceAfterJapaneseAndChineseEditors()
{
    quillmar::test::provideWindowManagerAtoms();
    // The GUI is initialised inside this function because it runs in the child process of
    // EXPECT_EXIT.
    juce::ScopedJuceInitialiser_GUI gui;
    QuillmarAudioProcessor processor;
    juce::String seen;
    for (const char* language : { "ja-JP", "zh-Hans-CN" })
    {
        // The source is replaced before each editor is built, so that editor's construction sees
        // this language.
        quillmar::setPreferredLanguageSource ([language] { return juce::String (language); });
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        // Asks the default look-and-feel which typeface a default FontOptions resolves to; a null
        // result prints as "none".
        const auto typeface = juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::FontOptions());
        seen << language << ": " << (typeface != nullptr ? typeface->getName() : "none") << "\n";
    }
    // An empty function clears the injection so the platform source applies again.
    quillmar::setPreferredLanguageSource ({});
    return seen;
}
} // namespace

// A desktop without any typeface for Chinese or Japanese script: fontconfig and
// the framework's own font list hold DejaVu only. There, the typefaces the rule
// names exist nowhere and nothing stands in, so the framework's default stays
// and every text, Latin lines and "OK" included, still shows.
TEST (TypefaceRule, WithoutATypefaceForTheScriptTheFrameworksDefaultStays)
{
    constexpr const char* dejaVu = "/usr/share/fonts/truetype/dejavu";
    // A new, unused folder in the temporary directory holds the config file and the font cache.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quillmar-fonts", "");
    ASSERT_TRUE (folder.createDirectory());
    const auto config = folder.getChildFile ("fonts.conf");
    // The config lists only the DejaVu directory, with its cache inside the temporary folder.
    ASSERT_TRUE (config.replaceWithText (juce::String ("<?xml version=\"1.0\"?>\n<fontconfig><dir>") + dejaVu + "</dir><cachedir>"
                                         + folder.getChildFile ("cache").getFullPathName() + "</cachedir></fontconfig>\n"));
    // The final argument 1 overwrites any value already set.
    setenv ("FONTCONFIG_FILE", config.getFullPathName().toRawUTF8(), 1);
    setenv ("JUCE_FONT_PATH", dejaVu, 1); // the framework lists typefaces from its own scan

    // A process of its own, whose fonts are first looked at under this set-up.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child prints its two lines to stderr and exits with code 0. gtest searches stderr for
    // the pattern, so both languages must resolve to DejaVu Sans.
    EXPECT_EXIT (
        {
            std::fputs (defaultTypefaceAfterJapaneseAndChineseEditors().toRawUTF8(), stderr);
            std::exit (0);
        },
        ::testing::ExitedWithCode (0), "ja-JP: DejaVu Sans\nzh-Hans-CN: DejaVu Sans\n");

    // Restores the environment and removes the temporary fonts for the tests that follow.
    unsetenv ("FONTCONFIG_FILE");
    unsetenv ("JUCE_FONT_PATH");
    folder.deleteRecursively();
}

// LANGUAGE wins with its first non-empty colon-separated entry (":zh_TW:en" gives "zh-TW"), then
// LC_ALL, LC_MESSAGES and LANG. The codeset after "." and the modifier after "@" are dropped, and
// "_" becomes "-". "C", "C.UTF-8" and "POSIX" give an empty tag. An LC_ALL of "C" also gives an
// empty tag and does not fall through to LC_MESSAGES or LANG.
TEST (PreferredLanguage, TagFromTheLocaleEnvironment)
{
    struct Case
    {
        const char *language, *lcAll, *lcMessages, *lang;
        const char* tag;
    };
    const Case cases[] = {
        { "", "", "", "ja_JP.UTF-8", "ja-JP" },
        { "", "", "", "zh_CN.GB18030@euro", "zh-CN" },
        { "", "", "", "de_DE@euro", "de-DE" },
        { "", "", "", "en_US", "en-US" },
        { "", "", "", "C", "" },
        { "", "", "", "C.UTF-8", "" },
        { "", "", "", "POSIX", "" },
        { "", "", "", "", "" },
        { "ja_JP:en_US", "de_DE.UTF-8", "fr_FR", "en_GB", "ja-JP" },
        { ":zh_TW:en", "", "", "en_GB", "zh-TW" },
        { "", "de_DE.UTF-8", "fr_FR", "en_GB", "de-DE" },
        { "", "C", "fr_FR", "ja_JP", "" },
        { "", "", "fr_FR.UTF-8", "en_GB", "fr-FR" },
        { "", "", "", "ja", "ja" },
    };
    for (const auto& c : cases)
    {
        const auto tag = quillmar::languageTagFromEnvironment ([&c] (const char* name) {
            const juce::String n (name);
            // Only the four variable names are answered. Any other name yields "unexpected", which
            // would surface as a tag mismatch.
            return juce::String (n == "LANGUAGE" ? c.language : n == "LC_ALL" ? c.lcAll : n == "LC_MESSAGES" ? c.lcMessages
                                                                                 : n == "LANG"   ? c.lang : "unexpected");
        });
        EXPECT_EQ (tag, c.tag) << c.language << " | " << c.lcAll << " | " << c.lcMessages << " | " << c.lang;
    }
}

TEST (PreferredLanguage, AnInjectedSourceReplacesThePlatformUntilCleared)
{
    quillmar::setPreferredLanguageSource ([] { return juce::String ("zh-Hans-CN"); });
    EXPECT_EQ (quillmar::preferredLanguage(), "zh-Hans-CN");
    quillmar::setPreferredLanguageSource ({});
    // Checks only that the injected tag no longer comes back, since the platform's answer varies
    // by machine.
    EXPECT_NE (quillmar::preferredLanguage(), "zh-Hans-CN");
}

//==============================================================================
namespace
{
// Records each clicked button in order, so the test can tell which of the two overlapping buttons
// received each click.
struct ClickSpy : juce::Button::Listener
{
    std::vector<juce::Button*> clicked;
    void buttonClicked (juce::Button* b) override { clicked.push_back (b); }
};
} // namespace

// Off screen, ticks ignore the update flag. While showing, a tick shows or hides the badge to
// match the flag. A visible badge takes the clicks in its overlap with the logo; a hidden one lets
// them through to the logo.
TEST_F (EditorTest, LogoAndBadgeTakeClicksAndTheBadgeFollowsTheUpdateFlagWhileShowing)
{
    OpenEditor open;
    auto& e = *open.editor;

    // Not on screen: the flag is not looked at.
    e.updateAvailable = true;
    open.tick();
    EXPECT_FALSE (e.notificationButton.isVisible());

    // Style flags of 0 make a plain top-level window; the next lines wait until it is actually
    // showing.
    e.addToDesktop (0);
    e.setVisible (true);
    ASSERT_TRUE (quillmar::test::pumpMessagesUntil ([&e] { return e.isShowing(); }));
    // Reset so the hidden badge after this tick reflects a false flag on a showing window.
    e.updateAvailable = false;
    open.tick();
    EXPECT_FALSE (e.notificationButton.isVisible());

    ClickSpy spy;
    e.aboutButton.addListener (&spy);
    e.notificationButton.addListener (&spy);
    Mouse mouse (e);

    // Each click opens a modal dialog (a dismissed update notice leads on to the
    // About dialog); all are closed so the next click reaches the window.
    const auto clickAndCloseDialog = [&mouse] (juce::Point<float> p)
    {
        mouse.click (p);
        auto& modal = *juce::ModalComponentManager::getInstance();
        // Closing one dialog can open another, so this cancels and pumps in rounds, at most five
        // times.
        for (int i = 0; i < 5 && modal.getNumModalComponents() > 0; ++i)
        {
            modal.cancelAllModalComponents();
            quillmar::test::pumpMessagesFor (10);
        }
    };

    // The logo draws nothing but answers anywhere over it, and where the badge
    // would lie while the badge is hidden.
    const auto logoAlone = e.aboutButton.createComponentSnapshot (e.aboutButton.getLocalBounds());
    // Every pixel of the logo's own snapshot must be fully transparent.
    for (int y = 0; y < logoAlone.getHeight(); ++y)
        for (int x = 0; x < logoAlone.getWidth(); ++x)
            ASSERT_EQ (logoAlone.getPixelAt (x, y).getAlpha(), 0);
    // These points lie just inside the logo's top-left corner (73, 17), near its bottom-right
    // corner (242, 65), and in the hidden badge's square, x 230..254, y 6..30.
    clickAndCloseDialog ({ 74.0f, 18.0f });
    clickAndCloseDialog ({ 240.0f, 63.0f });
    clickAndCloseDialog ({ 236.0f, 22.0f });
    // All three clicks, including the one in the badge's square, reach the logo.
    ASSERT_EQ (spy.clicked.size(), 3u);
    for (auto* b : spy.clicked)
        EXPECT_EQ (b, &e.aboutButton);

    // Once an update is known the next tick shows the badge, which takes the overlap.
    e.updateAvailable = true;
    open.tick();
    EXPECT_TRUE (e.notificationButton.isVisible());
    spy.clicked.clear();
    // (236, 22) now lands on the frontmost badge, and (231, 7) lies above the logo's top edge at y
    // 17, so only the badge is there.
    clickAndCloseDialog ({ 236.0f, 22.0f });
    clickAndCloseDialog ({ 231.0f, 7.0f });
    ASSERT_EQ (spy.clicked.size(), 2u);
    EXPECT_EQ (spy.clicked[0], &e.notificationButton);
    EXPECT_EQ (spy.clicked[1], &e.notificationButton);

    // The spy is unregistered before it goes out of scope at the end of the test.
    e.aboutButton.removeListener (&spy);
    e.notificationButton.removeListener (&spy);
}

// Each createEditor call asks the injected source once, so two editors give a count of two.
TEST_F (EditorTest, EveryNewEditorAsksForThePreferredLanguage)
{
    int asked = 0;
    quillmar::setPreferredLanguageSource ([&asked] { ++asked; return juce::String ("en-US"); });
    auto processor = std::make_unique<QuillmarAudioProcessor>();
    for (int i = 0; i < 2; ++i)
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    EXPECT_EQ (asked, 2);
}
