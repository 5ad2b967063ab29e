#pragma once

// Other programs run for their output: the independent readers and meters
// (ffmpeg, ffprobe, sox, flac, metaflac, mediainfo, sndfile-info).

#include <cstdio>
#include <stdexcept>
#include <string>

namespace quillmar::testing
{
struct CommandResult
{
    std::string output; // standard output and error
    int status = -1;
};

inline CommandResult runCommand (const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen ((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    for (size_t n; (n = std::fread (buffer, 1, sizeof buffer, pipe)) > 0;)
        result.output.append (buffer, n);
    result.status = ::pclose (pipe);
    return result;
}

// Standard output and error of a command, whatever its exit status.
inline std::string outputOf (const std::string& command) { return runCommand (command).output; }

// The same of a command that must succeed.
inline std::string commandOutput (const std::string& command)
{
    auto result = runCommand (command);
    if (result.status != 0)
        throw std::runtime_error (command + " failed (scripts/setup.sh installs it):\n" + result.output);
    return result.output;
}
} // namespace quillmar::testing
