#pragma once

// A plain X11 window for a plug-in view to attach to, as a host's window is.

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

private:
    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace quillmar::host
