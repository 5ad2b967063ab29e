#include "X11ParentWindow.h"

#include <X11/Xlib.h>

#include <stdexcept>

namespace quillmar::host
{
X11ParentWindow::X11ParentWindow (int width, int height)
{
    auto* connection = XOpenDisplay (nullptr);
    if (connection == nullptr)
        throw std::runtime_error ("no X display");
    display = connection;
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
