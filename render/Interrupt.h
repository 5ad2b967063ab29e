#pragma once

namespace quillmar::render
{
// Ctrl-C, SIGTERM and SIGHUP only raise a flag; the jobs see it between two
// blocks, remove their temporary files and stop. A write past a file-size
// limit reports an error instead of killing the process mid-file.
void installSignalHandlers();
bool interrupted();
} // namespace quillmar::render
