#pragma once

// A bare X server, as under xvfb-run, has no window manager, and so lacks the
// atoms a window manager creates ("WM_PROTOCOLS", "WM_STATE", ...). The
// framework looks them up without creating them and uses them on every window
// it opens; outside its own applications it leaves the X library's default
// error handler in place, which ends the process on the first such window.
// Programs that open windows create the atoms first, as a desktop would have
// them.

#include <dlfcn.h>

namespace quillmar::test
{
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
