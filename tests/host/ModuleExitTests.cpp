// A host that closes the plug-in window and unloads the module at once, while
// the update check still waits for a server that never answers, or for a
// host-name lookup that hangs: when ModuleExit returns, within a second, no
// thread of the module may be left running.

#include "ConnectedPlugin.h"
#include "Vst3Module.h"
#include "X11ParentWindow.h"

#include <HangingLookup.h>
#include <SilentListener.h>
#include <SiteOverride.h>
#include <ThreadNames.h>
#include <WindowManagerAtoms.h>
#include <XErrors.h>

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace quillmar::host
{
namespace
{
constexpr const char* kCheckThreadName = "quillmar-update";

// The host side of an open plug-in window: a parent window and a frame that
// offers the plug-in a run loop, as Linux hosts do. With it the plug-in's
// messages come through this thread, so nothing of the editor runs elsewhere.
class HostFrame final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IPlugFrame::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
            *object = static_cast<Steinberg::IPlugFrame*> (this);
        else if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Linux::IRunLoop::iid))
            *object = static_cast<Steinberg::Linux::IRunLoop*> (this);
        else
            return (*object = nullptr, Steinberg::kNoInterface);
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView*, Steinberg::ViewRect*) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler*) override { return Steinberg::kResultOk; }
};

bool moduleAlreadyLoaded()
{
    const auto binary = builtBundlePath() + "/Contents/x86_64-linux/Quillmar.so";
    if (auto* handle = dlopen (binary.c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
        dlclose (handle);
        return true;
    }
    return false;
}

// Opens the plug-in window with the update check asking the site, closes it
// once the check is under way and unloads the module; returns the time from
// closing the window to ModuleExit returning, in milliseconds.
double closeAndUnloadWhileTheCheckWaits (const std::string& site, const std::function<bool()>& checkUnderWay)
{
    test::SiteOverride siteOverride (site);
    quillmar::test::provideWindowManagerAtoms(); // before the module reads them
    quillmar::test::failTestsOnXErrors();
    X11ParentWindow parent (260, 550);
    std::optional<Vst3Module> module (std::in_place);
    std::chrono::steady_clock::time_point closed;

    {
        ConnectedPlugin plugin (*module);
        HostFrame frame;

        auto view = plugin.createEditorView();
        EXPECT_NE (view, nullptr);
        if (view == nullptr)
            return -1.0;
        view->setFrame (&frame);
        EXPECT_EQ (view->attached (parent.handle(), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultTrue);

        EXPECT_TRUE (checkUnderWay()) << "the window's update check is under way";
        EXPECT_EQ (test::threadsNamed (kCheckThreadName), 1);

        closed = std::chrono::steady_clock::now();
        view->removed();
        view->setFrame (nullptr);
    }

    module.reset(); // releases the factory, calls ModuleExit and unloads the library
    const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - closed).count();

    EXPECT_EQ (test::threadsNamed (kCheckThreadName), 0) << "a check thread outlived ModuleExit";
    EXPECT_LT (elapsed, 1000.0) << "the check was waited out, not cancelled";
    std::cout << "closing the window to ModuleExit returning: " << elapsed << " ms\n";
    return elapsed;
}

TEST (ModuleExit, EndsTheUpdateCheckOfAClosedWindow)
{
    // Only the last ModuleExit leaves the module; JUCE's hosting, used by other
    // tests, keeps it entered until the process ends.
    if (moduleAlreadyLoaded())
        GTEST_SKIP() << "needs a process of its own, as ctest runs every test";

    quillmar::test::SilentListener server;
    const auto elapsed = closeAndUnloadWhileTheCheckWaits (server.address(), [&] { return server.waitForClient(); });
    RecordProperty ("CloseToModuleExitMs", juce::String (elapsed, 1).toStdString());
}

TEST (ModuleExitWhileALookupHangs, EndsTheUpdateCheckAtOnceAndLeavesNothingInTheUnloadedModule)
{
    ASSERT_GE (quillmar::test::hangingLookups(), 0) << "needs the hanging resolver preloaded, as ctest runs it";
    ASSERT_FALSE (moduleAlreadyLoaded());

    const auto elapsed = closeAndUnloadWhileTheCheckWaits (quillmar::test::kSiteWhoseLookupHangs,
                                                           [] { return quillmar::test::waitForHangingLookup(); });
    RecordProperty ("CloseToModuleExitMs", juce::String (elapsed, 1).toStdString());

    // The lookup that libcurl's resolver thread still waits for returns into
    // libcurl, which must still be mapped: this process goes on past it. (A
    // module built with GCC keeps unique symbols and stays mapped anyway; one
    // built with clang, as in the instrumented trees, is unmapped here.)
    ASSERT_EQ (quillmar::test::hangingLookups(), 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (quillmar::test::hangingLookups() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (quillmar::test::hangingLookups(), 0);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
}
} // namespace
} // namespace quillmar::host
