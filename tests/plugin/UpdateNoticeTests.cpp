// The editor's side of the update check and its dialogs: when the badge shows,
// which dialog a click opens in which language, where each answer leads, and
// that a dialog outliving its editor touches nothing.

#include "EditorHarness.h"
#include "LoopbackHttpServer.h"

#include <MessagePump.h>
#include <SiteOverride.h>
#include <ThreadNames.h>
#include <editor/DialogTexts.h>
#include <editor/SiteBrowser.h>
#include <editor/UpdateCheck.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

using editortest::OpenEditor;
using quillmar::test::HttpReply;
using quillmar::test::HttpRequest;
using quillmar::test::LoopbackHttpServer;
using quillmar::test::pumpMessagesUntil;
using quillmar::test::SiteOverride;

namespace
{
// Canned handlers for LoopbackHttpServer. answer202 and answer200 reply with that status, and
// neverAnswer leaves the request unanswered. BadgeFollowsTheAnswerOnceTheWindowShows expects 202
// to mean an update and 200 to mean none.
HttpReply answer202 (const HttpRequest&) { return quillmar::test::answer (202); }
HttpReply answer200 (const HttpRequest&) { return quillmar::test::answer (200); }
HttpReply neverAnswer (const HttpRequest&) { return quillmar::test::noAnswer(); }

// Waits (bounded), for a thread that runs no messages.
void waitUntil (const std::function<bool()>& condition)
{
    // Polls every 2 ms until the condition holds or 10 s pass, and returns either way. A caller
    // that needs the condition must test it again afterwards.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

// Counts live threads that carry the update check's thread name. The tests read 0 as "every check
// has finished" and 1 as "one check is still waiting on its answer".
int checkThreads()
{
    return quillmar::test::threadsNamed (quillmar::kUpdateCheckThreadName);
}

class UpdateNotice : public editortest::EditorTest
{
protected:
    // Every test sends browser launches into openedPages instead of a real browser, so a test can
    // read which page an answer opened.
    void SetUp() override
    {
        EditorTest::SetUp();
        quillmar::setBrowserOpener ([this] (const juce::URL& page) { openedPages.add (page.toString (true)); });
    }

    // The opener is cleared, and pending checks cancelled and joined, before the harness tears
    // down. This way no check thread and no lambda capturing this fixture outlives the test.
    void TearDown() override
    {
        quillmar::setBrowserOpener ({});
        quillmar::cancelAndJoinUpdateChecks();
        EditorTest::TearDown();
    }

    // The lambda keeps its own juce::String copy of tag, so the caller's pointer need not outlive
    // the call. Every later language lookup returns that tag until the next call.
    static void useLanguage (const char* tag)
    {
        quillmar::setPreferredLanguageSource ([language = juce::String (tag)] { return language; });
    }

    // An editor whose check has found an update.
    static void knowUpdate (OpenEditor& e) { e.editor->updateAvailable = true; }

    // Calls the editor's button listener directly, so no mouse event and no window on screen are
    // needed.
    static void click (OpenEditor& e, juce::Button& button) { e.editor->buttonClicked (&button); }

    // Finds the button by its exact text, clicks it, and waits until the window is no longer
    // modal. It then pumps 50 ms more, so work posted after the modal state ended (such as opening
    // a following dialog) has run before the caller checks. ASSERT_NE in a void helper returns
    // only from press, so the caller goes on after a missing button.
    static void press (juce::AlertWindow& window, const juce::String& buttonText)
    {
        auto* button = window.getButton (buttonText);
        ASSERT_NE (button, nullptr) << buttonText;
        button->triggerClick();
        pumpMessagesUntil ([&] { return ! window.isCurrentlyModal(); });
        quillmar::test::pumpMessagesFor (50);
    }

    // Returns the window's button texts in button order, for comparison with a StringArray.
    static juce::StringArray buttonTexts (const juce::AlertWindow& window)
    {
        juce::StringArray texts;
        for (int i = 0; i < window.getNumButtons(); ++i)
            texts.add (window.getButton (i)->getButtonText());
        return texts;
    }

    // The full text of every URL given to the browser opener, in order. Only the tests that clear
    // it start it empty.
    juce::StringArray openedPages;
};

//==============================================================================
TEST_F (UpdateNotice, BadgeFollowsTheAnswerOnceTheWindowShows)
{
    // One server reply and whether that reply must show the badge.
    struct Case
    {
        const char* name;
        HttpReply (*answer) (const HttpRequest&);
        bool badge;
    };
    const Case cases[] = { { "202", answer202, true }, { "200", answer200, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case builds its own server, site override and editor, so each editor's check makes
        // exactly one request. They are destroyed in reverse order at the end of the iteration.
        LoopbackHttpServer server (c.answer);
        SiteOverride site (server.address());
        OpenEditor e;

        // Waits up to 10 s for the check thread to be gone and for exactly one connection. Only
        // then does updateAvailable hold the final answer read on the next line.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return checkThreads() == 0 && server.connections() == 1; }, 10000));
        EXPECT_EQ (e.editor->updateAvailable.load(), c.badge);

        // Not showing: the tick leaves the badge as it was.
        e.tick();
        // In the 202 case updateAvailable is already true here, so this shows the flag alone does
        // not reveal the badge while the editor is off screen.
        EXPECT_FALSE (e.editor->notificationButton.isVisible());

        // Putting the editor on the desktop and waiting for isShowing is what lets the next tick
        // carry updateAvailable over to the badge.
        e.editor->addToDesktop (0);
        e.editor->setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return e.editor->isShowing(); }));
        e.tick();
        EXPECT_EQ (e.editor->notificationButton.isVisible(), c.badge);
    }
}

TEST_F (UpdateNotice, WindowOpensAtOnceAgainstAServerThatNeverAnswers)
{
    // The server holds the connection without a reply, so the check thread stays blocked for as
    // long as the test runs.
    LoopbackHttpServer server (neverAnswer);
    SiteOverride site (server.address());
    OpenEditor e (std::make_unique<QuillmarAudioProcessor>(), true);

    // The constructor has returned while the request still waits.
    ASSERT_TRUE (server.waitForConnections (1));
    EXPECT_EQ (checkThreads(), 1);
    e.tick();
    // With no answer yet, the badge stays hidden.
    EXPECT_FALSE (e.editor->notificationButton.isVisible());
}

TEST_F (UpdateNotice, EmptySiteVariableMakesNoCheckAtAll)
{
    // An empty site value turns checking off, as the empty roots in UpdateSiteTests show. So no
    // thread starts, no request is made and updateAvailable stays false.
    SiteOverride site ("");
    OpenEditor e;
    EXPECT_EQ (checkThreads(), 0);
    EXPECT_FALSE (e.editor->updateAvailable.load());
}

TEST_F (UpdateNotice, ClosedEditorDropsTheAnswer)
{
    // The site answers 202 only once the editor has closed.
    std::atomic<bool> editorClosed { false };
    // The handler blocks until editorClosed is set, so the 202 can only reach the check after the
    // editor has been destroyed.
    LoopbackHttpServer server ([&] (const HttpRequest&) {
        waitUntil ([&] { return editorClosed.load(); });
        return quillmar::test::answer (202);
    });
    SiteOverride site (server.address());
    QuillmarAudioProcessor processor; // outlives its editor, as in a host

    // The editor lives in memory the test keeps, where a write after it closed shows.
    struct alignas (QuillmarAudioProcessorEditor) EditorMemory
    {
        // Raw storage with the editor's size and alignment, owned by the test. Destroying the
        // editor does not free these bytes, so a later write into them can be detected.
        unsigned char bytes[sizeof (QuillmarAudioProcessorEditor)];
    };
    auto memory = std::make_unique<EditorMemory>();
    // Placement new starts the editor, and so its check, in the test's storage. It must be ended
    // by the explicit destructor call below, never by delete.
    auto* editor = new (memory->bytes) QuillmarAudioProcessorEditor (processor);
    // The result is kept rather than asserted here, so the editor is still destroyed and the
    // handler released when no request arrives. An early return would leave the handler blocked
    // and the editor alive in freed storage.
    const bool asked = server.waitForConnections (1, 10000);
    editor->~QuillmarAudioProcessorEditor();
    constexpr unsigned char pattern = 0xa5;
    // Any byte that differs from the pattern later was written after the destructor ran.
    std::memset (memory->bytes, pattern, sizeof (memory->bytes));
    // Released only after the fill, so the 202 and anything it causes come after the bytes were
    // set.
    editorClosed = true;

    ASSERT_TRUE (asked);
    // Waits for the check thread to end, then pumps 50 ms so that anything the check posted to the
    // message thread has run before the bytes are compared.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return checkThreads() == 0; }, 10000));
    quillmar::test::pumpMessagesFor (50); // whatever the check leaves to be done after its answer
    // Exactly one request: nothing asked the site again after the editor closed.
    EXPECT_EQ (server.requests().size(), 1u);
    EXPECT_TRUE (std::all_of (std::begin (memory->bytes), std::end (memory->bytes), [] (unsigned char b) { return b == pattern; }))
        << "the check wrote its answer into the closed editor";
}

//==============================================================================
TEST_F (UpdateNotice, ClickOpensTheDialogOfTheStateInTheLanguageOfTheMoment)
{
    // Two states times four tags times two buttons gives 16 clicks, with a fresh editor for each
    // state and tag. dialogTextsFor(language) supplies the expected texts, so the test checks that
    // the editor picks the texts for the tag reported at click time.
    for (const bool update : { false, true })
        for (const auto* language : { "en-US", "ja-JP", "ja", "en-JP" })
        {
            SCOPED_TRACE (juce::String (language) + (update ? " with update" : " without update"));
            OpenEditor e;
            if (update)
                knowUpdate (e);
            useLanguage (language);
            const auto& texts = quillmar::dialogTextsFor (language);

            // For a given state both buttons open the same dialog: the notice when an update is
            // known, About otherwise.
            for (auto* button : { &e.editor->aboutButton, &e.editor->notificationButton })
            {
                click (e, *button);
                auto* shown = update ? e.editor->updateAlert.get() : e.editor->aboutAlert.get();
                ASSERT_NE (shown, nullptr);
                EXPECT_TRUE (shown->isCurrentlyModal());
                if (update)
                {
                    EXPECT_EQ (shown->getName(), texts.noticeTitle);
                    EXPECT_EQ (buttonTexts (*shown), juce::StringArray (texts.noticeYesButton, texts.noticeNoButton));
                    // Only one dialog exists at a time.
                    EXPECT_EQ (e.editor->aboutAlert, nullptr);
                }
                else
                {
                    EXPECT_EQ (shown->getName(), texts.aboutTitle);
                    // The About dialog has a single button, and its text includes the surrounding
                    // spaces.
                    EXPECT_EQ (buttonTexts (*shown), juce::StringArray ("  OK  "));
                    EXPECT_EQ (e.editor->updateAlert, nullptr);
                }
                // Closes the dialog, lets its callback run, then resets both pointers. This way
                // the next button starts with no dialog, and the nullptr checks above stay
                // meaningful.
                shown->exitModalState (0);
                quillmar::test::pumpMessagesFor (20);
                e.editor->updateAlert.reset();
                e.editor->aboutAlert.reset();
            }
        }
}

TEST_F (UpdateNotice, LanguageChangeBetweenClicksSwitchesTheTexts)
{
    OpenEditor e;
    useLanguage ("ja-JP");
    click (e, e.editor->aboutButton);
    // The texts are looked up at each click rather than when the editor opens: "ja-JP" gives the
    // same title as "ja", and after switching to "en-GB" the same button gives the English title.
    EXPECT_EQ (e.editor->aboutAlert->getName(), quillmar::dialogTextsFor ("ja").aboutTitle);
    // Closes the first dialog and waits, so the second click does not meet a dialog that is still
    // modal.
    press (*e.editor->aboutAlert, "  OK  ");

    useLanguage ("en-GB");
    click (e, e.editor->aboutButton);
    EXPECT_EQ (e.editor->aboutAlert->getName(), "About Quillmar");
}

TEST_F (UpdateNotice, EachAnswerOfTheNoticeLeadsOn)
{

    struct Case
    {
        // browser says whether the site's root page must be opened; about says whether the About
        // dialog must follow.
        const char* name;
        std::function<void (juce::AlertWindow&)> answer;
        bool browser, about;
    };
    const Case cases[] = {
        { "yes", [] (juce::AlertWindow& w) { press (w, "Yes, open the webpage"); }, true, false },
        { "no", [] (juce::AlertWindow& w) { press (w, "No, check later"); }, false, true },
        { "escape",
          [] (juce::AlertWindow& w) {
              // The cast reaches Component::keyPressed, which is public, while virtual dispatch
              // still runs the window's own handling of Escape. No keyboard focus is needed.
              static_cast<juce::Component&> (w).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
              // The same wait as press, so answers given by key and by click are checked alike.
              pumpMessagesUntil ([&] { return ! w.isCurrentlyModal(); });
              quillmar::test::pumpMessagesFor (50);
          },
          false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        openedPages.clear();
        OpenEditor e (std::make_unique<QuillmarAudioProcessor>(), true);
        // knowUpdate and a tick make the badge that the test clicks next.
        knowUpdate (e);
        e.tick();
        // Set after the editor is open, whose check would otherwise ask it.
        SiteOverride site ("https://mirror.example/quillmar");

        click (e, e.editor->notificationButton);
        // The notice is read after it is answered, which relies on updateAlert still holding the
        // closed window.
        auto& notice = *e.editor->updateAlert;
        c.answer (notice);

        EXPECT_FALSE (notice.isVisible());
        // Only "yes" opens a page. The page is the override's root with one trailing slash, which
        // shows the site is read when the answer is given.
        EXPECT_EQ (openedPages, c.browser ? juce::StringArray ("https://mirror.example/quillmar/") : juce::StringArray());
        // Both "no" and Escape lead on to About, which is then closed so the next click finds no
        // modal dialog.
        ASSERT_EQ (e.editor->aboutAlert != nullptr, c.about);
        if (c.about)
        {
            EXPECT_TRUE (e.editor->aboutAlert->isCurrentlyModal());
            EXPECT_EQ (e.editor->aboutAlert->getName(), "About Quillmar");
            press (*e.editor->aboutAlert, "  OK  ");
            EXPECT_FALSE (e.editor->aboutAlert->isVisible());
        }

        // The answer changes nothing: the badge stays and the next click asks again.
        e.tick();
        EXPECT_TRUE (e.editor->notificationButton.isVisible());
        // While an update is known, the About button opens the notice again too.
        click (e, e.editor->aboutButton);
        EXPECT_TRUE (e.editor->updateAlert->isCurrentlyModal());
        e.editor->updateAlert->exitModalState (0);
        quillmar::test::pumpMessagesFor (20);
    }
}

TEST_F (UpdateNotice, NewNoticeReplacesTheOldOneWithoutItsCallbackGoingOn)
{
    OpenEditor e;
    knowUpdate (e);

    click (e, e.editor->aboutButton);
    // SafePointer becomes null when its window is deleted, so it shows whether the second click
    // destroyed the first notice.
    juce::Component::SafePointer<juce::AlertWindow> first (e.editor->updateAlert.get());
    // The second click arrives while the first notice is still modal.
    click (e, e.editor->aboutButton);
    quillmar::test::pumpMessagesFor (50);

    EXPECT_EQ (first, nullptr);
    // If the replaced notice's callback went on as a "no", it would have opened About. A null
    // aboutAlert shows it did not.
    EXPECT_EQ (e.editor->aboutAlert, nullptr) << "the replaced notice's callback went on to the About dialog";
    EXPECT_TRUE (e.editor->updateAlert->isCurrentlyModal());
}

TEST_F (UpdateNotice, ClosingTheEditorWithADialogOpenIsSafe)
{
    for (const bool update : { false, true })
    {
        // Held on the heap so the editor can be destroyed while its dialog is still modal.
        auto e = std::make_unique<OpenEditor>();
        if (update)
            knowUpdate (*e);
        click (*e, e->editor->aboutButton);

        // Destroys the editor with the About dialog or the notice still modal.
        e.reset();
        // The framework completes the closed dialog's modal state and calls back.
        quillmar::test::pumpMessagesFor (100);
        // Neither a late callback nor anything else opened a page, and no modal component is left
        // behind.
        EXPECT_TRUE (openedPages.isEmpty());
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}
} // namespace
