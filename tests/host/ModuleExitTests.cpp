// A host that closes the plug-in window and unloads the module at once, while
// the update check still waits for a server that never answers: when
// ModuleExit returns, no thread of the module may be left running.

#include "ConnectedPlugin.h"
#include "Vst3Module.h"
#include "X11ParentWindow.h"

#include <SilentListener.h>
#include <ThreadNames.h>
#include <WindowManagerAtoms.h>

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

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

struct SiteOverride
{
    explicit SiteOverride (const std::string& site) { setenv ("QUILLMAR_UPDATE_SITE", site.c_str(), 1); }
    ~SiteOverride() { setenv ("QUILLMAR_UPDATE_SITE", "", 1); }
};

TEST (ModuleExit, EndsTheUpdateCheckOfAClosedWindow)
{
    // Only the last ModuleExit leaves the module; JUCE's hosting, used by other
    // tests, keeps it entered until the process ends.
    if (moduleAlreadyLoaded())
        GTEST_SKIP() << "needs a process of its own, as ctest runs every test";

    quillmar::test::SilentListener server;
    SiteOverride site (server.address());
    quillmar::test::provideWindowManagerAtoms(); // before the module reads them
    X11ParentWindow parent (260, 550);
    std::optional<Vst3Module> module (std::in_place);
    std::chrono::steady_clock::time_point closed;

    {
        ConnectedPlugin plugin (*module);
        HostFrame frame;

        auto view = plugin.createEditorView();
        ASSERT_NE (view, nullptr);
        view->setFrame (&frame);
        ASSERT_EQ (view->attached (parent.handle(), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultTrue);

        ASSERT_TRUE (server.waitForClient()) << "the window's update check reaches the server";
        ASSERT_EQ (test::threadsNamed (kCheckThreadName), 1);

        closed = std::chrono::steady_clock::now();
        view->removed();
        view->setFrame (nullptr);
    }

    module.reset(); // releases the factory, calls ModuleExit and unloads the library
    const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - closed).count();

    EXPECT_EQ (test::threadsNamed (kCheckThreadName), 0) << "a check thread outlived ModuleExit";
    // Far below the request's own bound of 10 s: the check was cancelled, not waited out.
    EXPECT_LT (elapsed, 5000.0);
    RecordProperty ("CloseToModuleExitMs", juce::String (elapsed, 1).toStdString());
    std::cout << "closing the window to ModuleExit returning: " << elapsed << " ms\n";
}
} // namespace
} // namespace quillmar::host
