// A dialog replaced by a newer one loses its window at once, while the server
// (or, on a desktop, the window manager that framed it) may still name that
// window a moment longer, for instance as the focused one. Asking about it
// then must not end the host, which may keep Xlib's default error handler.

#include <gtest/gtest.h>

// First, before the rest of the framework.
#include "FrameworkX11.h"

#include "EditorHarness.h"

#include <cstdlib>

namespace
{
::Window replacedWindow = 0;

// The server's focus answer, as it comes when the replaced dialog's window was
// destroyed just after the server named it.
void focusOnTheReplacedWindow (::Display*, ::Window* focus, int* revertTo)
{
    *focus = replacedWindow;
    *revertTo = RevertToParent;
}

// Replaces the update notice, then lets the new notice check its focus while
// the server's answer names the replaced dialog's window; true when the check
// came back (not focused) and everything was torn down again.
bool replaceTheNoticeAndCheckTheNewOnesFocus()
{
    quillmar::test::provideWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI gui;
    quillmar::setPreferredLanguageSource ([] { return juce::String ("en-US"); });
    editortest::OpenEditor open;
    open.editor->updateAvailable = true;

    open.editor->buttonClicked (&open.editor->aboutButton);
    replacedWindow = (::Window) open.editor->updateAlert->getWindowHandle();
    open.editor->buttonClicked (&open.editor->aboutButton);
    auto* peer = open.editor->updateAlert->getPeer();

    auto& x11 = *juce::X11Symbols::getInstance();
    const auto serversFocusAnswer = x11.xGetInputFocus;
    x11.xGetInputFocus = focusOnTheReplacedWindow;
    const bool focused = peer != nullptr && peer->isFocused();
    x11.xGetInputFocus = serversFocusAnswer;

    quillmar::setPreferredLanguageSource ({});
    return replacedWindow != 0 && peer != nullptr && ! focused;
}

TEST (ReplacedDialog, AFocusAnswerNamingItsDestroyedWindowLeavesAHostWithXlibsDefaultHandlerRunning)
{
    // A process of its own, which keeps Xlib's default error handler.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::exit (replaceTheNoticeAndCheckTheNewOnesFocus() ? 0 : 2), ::testing::ExitedWithCode (0), "");
}
} // namespace
