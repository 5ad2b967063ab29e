#pragma once

#include <functional>

namespace quillmar::render
{
// Ctrl-C, SIGTERM and SIGHUP raise a flag; the jobs see it between two
// blocks, remove their temporary files and stop. Whatever the program waits
// on, it ends 0.3 s later all the same: a watchdog thread then runs
// the last words (if any are set), and exits with status 130. A write past a
// file-size limit reports an error instead of killing the process mid-file.
void installSignalHandlers();
bool interrupted();

// What the watchdog runs before it ends the program. Setting an empty
// function takes it back; a call made while the watchdog is running it
// waits for the end.
void setLastWords (std::function<void()> lastWords);

// The program's own last words, as it stops by itself: they take the
// watchdog's place, and a watchdog woken meanwhile waits for them and then
// says nothing, so that standard output holds one set of last words.
void sayLastWords (const std::function<void()>& lastWords);

constexpr int kInterruptedStatus = 130;
} // namespace quillmar::render
