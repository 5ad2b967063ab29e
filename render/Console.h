#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace quillmar::render
{
// Standard error, shared by the jobs: messages are whole lines and never
// cut into the progress bar, which is drawn only on a terminal.
class Console
{
public:
    Console();

    void message (const std::string& line);

    // Redraws the bar for the frames done so far out of `total`.
    void progress (int64_t done, int64_t total, int filesDone, int files);
    void endProgress();

private:
    void clearBar();

    std::mutex lock;
    bool terminal;
    bool barShown = false;
};
} // namespace quillmar::render
