/*
 * Owns an X connection and a top-level window of the given size, which is mapped and synced at
 * construction. Tests hand its ID to a view, then read back the pixels and inject button drags
 * into the view's child window. Pixels can only be read after Composite has redirected the
 * window's drawing offscreen. Every method goes through the one stored display connection.
 */
#include "X11ParentWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <memory>
#include <stdexcept>

namespace quillmar::host
{
namespace
{
// The connection is stored as void*; this casts it back to the Xlib type.
Display* displayOf (void* display)
{
    return static_cast<Display*> (display);
}
} // namespace

X11ParentWindow::X11ParentWindow (int width, int height)
{
    auto* connection = XOpenDisplay (nullptr);
    if (connection == nullptr)
        throw std::runtime_error ("no X display");
    display = connection;
    window = XCreateSimpleWindow (connection, DefaultRootWindow (connection), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (connection, window);
    // XSync makes the window exist and be mapped on the server before the constructor returns.
    XSync (connection, False);
}

X11ParentWindow::~X11ParentWindow()
{
    auto* connection = displayOf (display);
    XDestroyWindow (connection, window);
    XCloseDisplay (connection);
}

void* X11ParentWindow::handle() const
{
    return reinterpret_cast<void*> (window);
}

void X11ParentWindow::keepContentsOffscreen()
{
    auto* connection = displayOf (display);
    int event = 0, error = 0;
    if (! XCompositeQueryExtension (connection, &event, &error))
        throw std::runtime_error ("the X server has no Composite extension");
    // Manual redirection keeps the window's contents in offscreen memory that the server does not
    // draw to the screen.
    XCompositeRedirectWindow (connection, window, CompositeRedirectManual);
    XSync (connection, False);
}

std::vector<uint32_t> X11ParentWindow::pixels (int width, int height) const
{
    auto* connection = displayOf (display);
    // A fresh pixmap names the current offscreen contents; it is freed as soon as XGetImage has
    // copied them.
    const auto pixmap = XCompositeNameWindowPixmap (connection, window);
    const auto destroy = [] (XImage* i) { XDestroyImage (i); };
    std::unique_ptr<XImage, decltype (destroy)> image (XGetImage (connection, pixmap, 0, 0, (unsigned) width, (unsigned) height,
                                                                  AllPlanes, ZPixmap),
                                                       destroy);
    XFreePixmap (connection, pixmap);
    if (image == nullptr)
        throw std::runtime_error ("the window's pixels could not be read");

    std::vector<uint32_t> result;
    result.reserve ((size_t) (width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result.push_back ((uint32_t) XGetPixel (image.get(), x, y) & 0xffffffu);
    return result;
}

void X11ParentWindow::drag (unsigned long child, int fromX, int fromY, int toX, int toY) const
{
    auto* connection = displayOf (display);
    constexpr int steps = 10;
    const auto send = [&] (int type, int x, int y, unsigned int state)
    {
        XEvent event {};
        auto& e = event.xbutton; // a motion event has the same leading fields
        e.type = type;
        e.display = connection;
        e.window = child;
        e.root = DefaultRootWindow (connection);
        e.time = CurrentTime;
        e.x = x;
        e.y = y;
        Window unused = 0;
        // Root coordinates are derived from the child coordinates, so the two positions in the
        // event agree.
        XTranslateCoordinates (connection, child, e.root, x, y, &e.x_root, &e.y_root, &unused);
        e.state = state;
        e.same_screen = True;
        if (type == MotionNotify)
            event.xmotion.is_hint = NotifyNormal;
        else
            e.button = Button1;
        // With an empty event mask, XSendEvent delivers the event to the client that created the
        // destination window.
        XSendEvent (connection, child, False, NoEventMask, &event);
    };

    send (ButtonPress, fromX, fromY, 0);
    for (int i = 1; i <= steps; ++i)
        send (MotionNotify, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, Button1Mask);
    send (ButtonRelease, toX, toY, Button1Mask);
    XFlush (connection);
}

std::pair<int, int> X11ParentWindow::sizeOf (unsigned long child) const
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (displayOf (display), child, &attributes);
    return { attributes.width, attributes.height };
}
} // namespace quillmar::host
