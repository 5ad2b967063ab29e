// An LV2 host has no module exit to tell the plug-in that it goes: it frees
// the last instance and UI and may unload the library at any time after. So
// once the last instance and UI are freed, no update check may be left, even
// while its host-name lookup hangs; here the host keeps the library loaded,
// so nothing but the plug-in itself can end the check.

#include "X11ParentWindow.h"
#include "lv2runner/Lv2Runner.h"

#include <HangingLookup.h>
#include <SiteOverride.h>
#include <ThreadNames.h>
#include <WindowManagerAtoms.h>
#include <XErrors.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
constexpr const char* kCheckThreadName = "quillmar-update";

TEST (Lv2UpdateCheckWhileALookupHangs, NoCheckIsLeftOnceTheHostFreedTheLastInstanceAndUi)
{
    ASSERT_GE (quillmar::test::hangingLookups(), 0) << "needs the hanging resolver preloaded, as ctest runs it";
    quillmar::test::provideWindowManagerAtoms(); // before the plug-in reads them
    quillmar::test::failTestsOnXErrors();
    quillmar::test::SiteOverride site (quillmar::test::kSiteWhoseLookupHangs);
    quillmar::host::X11ParentWindow parent (260, 550);

    std::chrono::steady_clock::time_point freed;
    void* library = nullptr;
    {
        quillmar::lv2::World world { QUILLMAR_LV2_BUNDLE, QUILLMAR_LV2_URI };
        library = dlopen (world.binaryPath().c_str(), RTLD_NOW);
        ASSERT_NE (library, nullptr) << dlerror();
        auto instance = std::make_unique<quillmar::lv2::Instance> (world, 48000.0, 512);
        auto ui = std::make_unique<quillmar::lv2::Ui> (world, *instance, reinterpret_cast<unsigned long> (parent.handle()));
        ui->idle();
        ASSERT_TRUE (quillmar::test::waitForHangingLookup()) << "the UI's update check asks the site";
        EXPECT_EQ (quillmar::test::threadsNamed (kCheckThreadName), 1);

        ui.reset();
        instance.reset();
        freed = std::chrono::steady_clock::now();
    }

    while (quillmar::test::threadsNamed (kCheckThreadName) > 0 && std::chrono::steady_clock::now() - freed < std::chrono::seconds (1))
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_EQ (quillmar::test::threadsNamed (kCheckThreadName), 0) << "a check outlived the last instance and UI by a second";
    dlclose (library);
}
} // namespace
