/*
 * The bar and the messages both go through one mutex, and a message first erases a shown bar with
 * a carriage return and erase-line so its text starts at the left; progress redraws the bar in
 * place on each call.
 */
#include "Console.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace quillmar::render
{
Console::Console() : terminal (::isatty (STDERR_FILENO) == 1) {}

void Console::clearBar()
{
    if (barShown)
        std::fputs ("\r\033[K", stderr);
    barShown = false;
}

void Console::message (const std::string& line)
{
    const std::lock_guard<std::mutex> guard (lock);
    clearBar();
    std::fprintf (stderr, "quillmar-render: %s\n", line.c_str());
    std::fflush (stderr);
}

void Console::progress (int64_t done, int64_t total, int filesDone, int files)
{
    if (! terminal)
        return;
    const std::lock_guard<std::mutex> guard (lock);
    constexpr int width = 40;
    // A file can hold more frames than its header counted.
    const double share = total > 0 ? std::min (static_cast<double> (done) / static_cast<double> (total), 1.0) : 1.0;
    // Half done fills 20 of the 40 places.
    const int filled = static_cast<int> (share * width);
    std::string bar (static_cast<size_t> (filled), '#');
    bar.append (static_cast<size_t> (width - filled), '-');
    std::fprintf (stderr, "\r\033[K[%s] %3d%%  %d/%d files", bar.c_str(), static_cast<int> (share * 100.0), filesDone, files);
    std::fflush (stderr);
    barShown = true;
}

void Console::endProgress()
{
    const std::lock_guard<std::mutex> guard (lock);
    clearBar();
    std::fflush (stderr);
}
} // namespace quillmar::render
