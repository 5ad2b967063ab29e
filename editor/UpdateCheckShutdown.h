#pragma once

namespace quillmar
{
// Cancels every update check still under way and waits for its thread to end.
// Called when the module is left, when the last plug-in instance goes and at
// process exit: once the host unloads the library, no thread may still run its
// code. Returns within milliseconds, as a cancelled request stops at once, also
// during a host-name lookup, which is left to libcurl's resolver thread.
void cancelAndJoinUpdateChecks();

// Held by every plug-in instance. A host may unload the library once it has
// freed the last instance, with no call that says so (LV2), so the checks still
// under way end when the last hold goes.
class UpdateCheckHold
{
public:
    UpdateCheckHold() noexcept;
    ~UpdateCheckHold();

    UpdateCheckHold (const UpdateCheckHold&) = delete;
    UpdateCheckHold& operator= (const UpdateCheckHold&) = delete;
};
} // namespace quillmar
