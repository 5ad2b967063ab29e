// The VST3 module's entry points on Linux. The framework's own pair is renamed
// when its VST3 client is compiled (plugin/CMakeLists.txt) and called from here,
// so that leaving the module first ends the update checks still under way: a
// host unloads the library right after ModuleExit, and a thread still running
// its code would then crash the host.

#include "../../editor/UpdateCheckShutdown.h"

extern "C" bool quillmar_framework_ModuleEntry (void* sharedLibraryHandle);
extern "C" bool quillmar_framework_ModuleExit();

namespace
{
// Hosts may enter the module more than once; only the last exit leaves it.
int moduleEntries = 0;
} // namespace

extern "C" __attribute__ ((visibility ("default"))) bool ModuleEntry (void* sharedLibraryHandle);
extern "C" __attribute__ ((visibility ("default"))) bool ModuleEntry (void* sharedLibraryHandle)
{
    ++moduleEntries;
    return quillmar_framework_ModuleEntry (sharedLibraryHandle);
}

extern "C" __attribute__ ((visibility ("default"))) bool ModuleExit();
extern "C" __attribute__ ((visibility ("default"))) bool ModuleExit()
{
    if (moduleEntries > 0 && --moduleEntries == 0)
        quillmar::cancelAndJoinUpdateChecks();

    return quillmar_framework_ModuleExit();
}
