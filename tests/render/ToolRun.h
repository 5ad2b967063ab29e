#pragma once

// Runs the built quillmar-render as a separate process, the way scripts call
// it, and collects its exit status and both output streams.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillmar::testing
{
struct ToolResult
{
    int exitCode = -1;   // -1 when killed by a signal
    std::string out, err;
    bool timedOut = false;                      // and killed
    double secondsFromInterruptToExit = -1.0;   // when interrupted
};

struct ToolRunOptions
{
    long fileSizeLimitBytes = 0;                // 0: none
    std::function<bool()> interruptWhen = {};   // polled; true sends SIGINT once
    std::function<bool()> duringRun = {};       // polled until it returns true (it has done its part)
    std::vector<std::string> environment = {};  // NAME=value, added to the renderer's
    double timeoutSeconds = 120.0;              // then the renderer is killed
    bool withoutPrivileges = false;             // run as nobody when the tests run as root, who may write anywhere
};

inline std::string readWholeFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr uid_t kNobody = 65534;

inline ToolResult runTool (const std::vector<std::string>& args, const std::string& workFolder,
                           const ToolRunOptions& options = {})
{
    const std::string outPath = workFolder + "/.tool-stdout", errPath = workFolder + "/.tool-stderr";
    // Everything the child needs is prepared before the fork: it may only make
    // system calls until exec.
    std::string program = QUILLMAR_RENDER_BINARY;
    std::vector<std::string> copies (args);
    std::vector<char*> argv { program.data() };
    for (auto& a : copies)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    std::vector<std::string> variables (options.environment);
    std::vector<char*> envp;
    if (! variables.empty())
    {
        for (char** v = environ; *v != nullptr; ++v)
            variables.push_back (*v); // after ours: the first of a name counts
        for (auto& v : variables)
            envp.push_back (v.data());
        envp.push_back (nullptr);
    }
    const rlimit limit { static_cast<rlim_t> (options.fileSizeLimitBytes), static_cast<rlim_t> (options.fileSizeLimitBytes) };

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int out = ::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2 (out, STDOUT_FILENO);
        ::dup2 (err, STDERR_FILENO);
        if (options.fileSizeLimitBytes > 0)
            ::setrlimit (RLIMIT_FSIZE, &limit);
        if (options.withoutPrivileges && ::geteuid() == 0
            && (::setgroups (0, nullptr) != 0 || ::setgid (kNobody) != 0 || ::setuid (kNobody) != 0))
            ::_exit (127);
        if (::chdir (workFolder.c_str()) != 0)
            ::_exit (127);
        envp.empty() ? ::execv (program.c_str(), argv.data()) : ::execve (program.c_str(), argv.data(), envp.data());
        ::_exit (127);
    }

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    std::optional<Clock::time_point> signalled;
    bool acted = false;
    ToolResult result;
    int status = 0;
    for (;;)
    {
        const pid_t done = ::waitpid (pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (! acted && options.duringRun)
            acted = options.duringRun();
        if (! signalled && options.interruptWhen && options.interruptWhen())
        {
            ::kill (pid, SIGINT);
            signalled = Clock::now();
        }
        if (! result.timedOut && Clock::now() - started > std::chrono::duration<double> (options.timeoutSeconds))
        {
            ::kill (pid, SIGKILL);
            result.timedOut = true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    if (signalled)
        result.secondsFromInterruptToExit = std::chrono::duration<double> (Clock::now() - *signalled).count();

    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.out = readWholeFile (outPath);
    result.err = readWholeFile (errPath);
    std::filesystem::remove (outPath);
    std::filesystem::remove (errPath);
    return result;
}

// Whether the tool's output holds `part`.
inline bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmar-render-test-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary folder");
        path = pattern;
    }
    ~TemporaryFolder() { std::filesystem::remove_all (path); }

    std::string operator/ (const std::string& name) const { return path + "/" + name; }

    // Names in the folder, hidden ones included.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator (path))
            found.push_back (entry.path().filename().string());
        return found;
    }

    std::string path;
};
} // namespace quillmar::testing
