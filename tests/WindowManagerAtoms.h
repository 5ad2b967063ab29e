#pragma once

// A bare X server, as under xvfb-run, has no window manager, and so lacks the
// atoms a window manager creates ("WM_PROTOCOLS", "WM_STATE", ...). The
// framework looks them up without creating them and uses them on every window
// it opens; outside its own applications it leaves the X library's default
// error handler in place, which ends the process on the first such window.
// Tests that open windows create the atoms first, as a desktop would have them.
//
// The same default handler also ends the process when an event still queued
// for a window that has just been destroyed is looked into (BadWindow), a
// race a closing dialog can lose, and when a window-manager atom the
// framework looked up before it existed reaches the server as 0 (BadAtom).
// Desktop hosts install a handler of their own that lets such errors pass;
// the tests do the same for these two and leave every other error to the
// default handler.

#include <dlfcn.h>

namespace quillmar::test
{
namespace detail
{
// Xlib's error event, as far as the tests read it.
struct XErrorEventHead
{
    int type;
    void* display;
    unsigned long resourceId;
    unsigned long serial;
    unsigned char errorCode;
};

using XErrorHandler = int (*) (void*, XErrorEventHead*);
inline XErrorHandler defaultXErrorHandler = nullptr;

inline int letWindowManagerErrorsPass (void* display, XErrorEventHead* event)
{
    constexpr unsigned char badWindow = 3, badAtom = 5;
    if (event->errorCode == badWindow || event->errorCode == badAtom || defaultXErrorHandler == nullptr)
        return 0;
    return defaultXErrorHandler (display, event);
}
} // namespace detail

inline void provideWindowManagerAtoms()
{
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);

    // Kept open for the whole process: a server that loses its last client
    // resets and forgets its atoms.
    static void* display = [] () -> void* {
        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (x11 == nullptr)
            return nullptr;
        auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        auto sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));
        using SetErrorHandler = detail::XErrorHandler (*) (detail::XErrorHandler);
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            detail::defaultXErrorHandler = setHandler (detail::letWindowManagerErrorsPass);
        void* d = open != nullptr ? open (nullptr) : nullptr;
        if (d == nullptr || intern == nullptr || sync == nullptr)
            return d;
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            intern (d, name, 0);
        sync (d, 0);
        return d;
    }();
    (void) display;
}
} // namespace quillmar::test
