#pragma once

// A plain X11 window for a plug-in view to attach to, as a host's window is,
// with what a test needs to see and touch the view inside it.

#include <cstdint>
#include <utility>
#include <vector>

namespace quillmar::host
{
class X11ParentWindow
{
public:
    X11ParentWindow (int width, int height);
    ~X11ParentWindow();

    X11ParentWindow (const X11ParentWindow&) = delete;
    X11ParentWindow& operator= (const X11ParentWindow&) = delete;

    // The window's ID in the form IPlugView::attached takes it.
    void* handle() const;

    // From now on the window and everything in it are drawn into memory of
    // their own, whatever other windows lie over them on the display.
    void keepContentsOffscreen();

    // The window's pixels as 0xRRGGBB, row by row; keepContentsOffscreen first.
    std::vector<uint32_t> pixels (int width, int height) const;

    // A drag with the left button, as the window system sends it to a child
    // window (in its coordinates): press, moves in a few steps, release.
    void drag (unsigned long child, int fromX, int fromY, int toX, int toY) const;

    // The size of a child window, as the window system knows it.
    std::pair<int, int> sizeOf (unsigned long child) const;

private:
    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace quillmar::host
