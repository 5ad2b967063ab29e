#pragma once

// Counts this process's threads by the name the system lists for them.

#include <filesystem>
#include <fstream>
#include <string>

namespace quillmar::test
{
inline int threadsNamed (const std::string& name)
{
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        std::ifstream comm (task.path() / "comm");
        std::string threadName;
        if (std::getline (comm, threadName) && threadName == name)
            ++count;
    }
    return count;
}
} // namespace quillmar::test
