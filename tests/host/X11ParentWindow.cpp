#include "X11ParentWindow.h"

#include <X11/Xlib.h>

#include <initializer_list>
#include <stdexcept>

namespace quillmar::host
{
X11ParentWindow::X11ParentWindow (int width, int height)
{
    auto* connection = XOpenDisplay (nullptr);
    if (connection == nullptr)
        throw std::runtime_error ("no X display");
    display = connection;

    // A window manager defines these atoms; under a bare virtual display the
    // framework would use atoms that do not exist, and the X error ends the
    // process. Made before the plug-in reads its atoms.
    for (const auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (connection, atom, False);
    window = XCreateSimpleWindow (connection, DefaultRootWindow (connection), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (connection, window);
    XSync (connection, False);
}

X11ParentWindow::~X11ParentWindow()
{
    auto* connection = static_cast<Display*> (display);
    XDestroyWindow (connection, window);
    XCloseDisplay (connection);
}

void* X11ParentWindow::handle() const
{
    return reinterpret_cast<void*> (window);
}
} // namespace quillmar::host
