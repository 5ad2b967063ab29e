#pragma once

// X errors in the tests. Xlib's default error handler ends the process on the
// first one, as it ends a host that keeps that handler, so an X request that
// fails (on a window already destroyed, say) is a fault of the plug-in. Once
// failTestsOnXErrors() has run, every X error in the process is recorded as a
// failure of the test in which it arrives, with what the server said.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <ios>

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
    unsigned char requestCode;
    unsigned char minorCode;
};

inline int failTheTestOnXError (void*, XErrorEventHead* event)
{
    ADD_FAILURE() << "X error " << int (event->errorCode) << " from request " << int (event->requestCode) << "."
                  << int (event->minorCode) << " on resource 0x" << std::hex << event->resourceId;
    return 0;
}
} // namespace detail

inline void failTestsOnXErrors()
{
    static const bool installed = [] {
        using Handler = int (*) (void*, detail::XErrorEventHead*);
        using SetErrorHandler = Handler (*) (Handler);
        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        const auto setHandler = x11 != nullptr ? reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")) : nullptr;
        if (setHandler != nullptr)
            setHandler (detail::failTheTestOnXError);
        return setHandler != nullptr;
    }();
    (void) installed;
}
} // namespace quillmar::test
