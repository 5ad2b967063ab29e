#pragma once

namespace quillmar
{
// Cancels every update check still under way and waits for its thread to end.
// Called when the module is left and at process exit: once the host unloads the
// library, no thread may still run its code. Returns within milliseconds, as a
// cancelled request stops at once; only a host-name lookup still under way is
// waited out, since libcurl joins its resolver thread.
void cancelAndJoinUpdateChecks();
} // namespace quillmar
