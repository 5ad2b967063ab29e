#pragma once

namespace quillmar
{
// Cancels every update check still under way and waits for its thread to end.
// Called when the module is left and at process exit: once the host unloads the
// library, no thread may still run its code. Returns within a few milliseconds,
// as a cancelled request stops at once.
void cancelAndJoinUpdateChecks();
} // namespace quillmar
