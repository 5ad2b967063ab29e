// The framework's parent query ignores the X error of its own request, on a
// window already gone, and no other. A host's own connection numbers its
// requests independently, so an error the host receives meanwhile may carry
// the very same serial number; it still reaches the host's error handler.

#include <gtest/gtest.h>

// First, before the rest of the framework.
#include "FrameworkX11.h"

#include <WindowManagerAtoms.h>

#include <dlfcn.h>

#include <vector>

namespace
{
struct SeenError
{
    ::Display* display;
    unsigned long serial;
    int code;
};

std::vector<SeenError> hostSaw;

int hostsHandler (::Display* display, XErrorEvent* event)
{
    hostSaw.push_back ({ display, event->serial, event->error_code });
    return 0;
}

::Window goneWindow = 0;
::Display* hostsConnection = nullptr;
unsigned long trappedSerial = 0, hostsRequestSerial = 0;
decltype (juce::X11Symbols::xQueryTree) serversQueryTree = nullptr;

void focusOnTheGoneWindow (::Display*, ::Window* focus, int* revertTo)
{
    *focus = goneWindow;
    *revertTo = RevertToParent;
}

// While the framework's query is under way, the host's connection gets an
// error under the serial number of the framework's request; then the query goes
// to the server.
int queryTreeMeanwhileTheHostErrs (::Display* display, ::Window window, ::Window* root, ::Window* parent,
                                   ::Window** children, unsigned int* count)
{
    using NoOp = int (*) (::Display*);
    static const auto noOp = reinterpret_cast<NoOp> (dlsym (dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD), "XNoOp"));

    trappedSerial = NextRequest (display);
    while (noOp != nullptr && NextRequest (hostsConnection) < trappedSerial)
        noOp (hostsConnection);

    hostsRequestSerial = NextRequest (hostsConnection);
    ::Window r, p, *list = nullptr;
    unsigned int n = 0;
    if (serversQueryTree (hostsConnection, goneWindow, &r, &p, &list, &n) != 0 && list != nullptr)
        juce::X11Symbols::getInstance()->xFree (list);

    return serversQueryTree (display, window, root, parent, children, count);
}

TEST (ParentQuery, AnErrorOnTheHostsOwnConnectionUnderTheSameSerialReachesTheHostsHandler)
{
    quillmar::test::provideWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window, gone;
    window.addToDesktop (0);
    gone.addToDesktop (0);
    goneWindow = (::Window) gone.getWindowHandle();
    gone.removeFromDesktop();

    // The framework's table is filled once its own connection is open.
    auto& x11 = *juce::X11Symbols::getInstance();
    hostsConnection = x11.xOpenDisplay (nullptr);
    ASSERT_NE (hostsConnection, nullptr);

    const auto previousHandler = x11.xSetErrorHandler (hostsHandler);
    const auto serversFocusAnswer = x11.xGetInputFocus;
    serversQueryTree = x11.xQueryTree;
    x11.xGetInputFocus = focusOnTheGoneWindow;
    x11.xQueryTree = queryTreeMeanwhileTheHostErrs;

    const bool focused = window.getPeer()->isFocused();

    x11.xQueryTree = serversQueryTree;
    x11.xGetInputFocus = serversFocusAnswer;
    x11.xSync (hostsConnection, False);
    x11.xSetErrorHandler (previousHandler);

    EXPECT_FALSE (focused);
    ASSERT_EQ (hostsRequestSerial, trappedSerial) << "the host's connection had sent more requests than the framework's";
    ASSERT_EQ (hostSaw.size(), 1u) << "the framework's own error is ignored, the host's is not";
    EXPECT_EQ (hostSaw[0].display, hostsConnection);
    EXPECT_EQ (hostSaw[0].serial, trappedSerial);
    EXPECT_EQ (hostSaw[0].code, BadWindow);
    x11.xCloseDisplay (hostsConnection);
}
} // namespace
