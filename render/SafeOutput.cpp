#include "SafeOutput.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quillmar::render
{
namespace
{
mode_t creationMode = 0644;

std::string systemError (const char* what)
{
    return std::string (what) + ": " + std::strerror (errno);
}
} // namespace

void rememberFileCreationMask()
{
    const mode_t mask = ::umask (0);
    ::umask (mask);
    creationMode = 0666 & ~mask;
}

SafeOutput::SafeOutput (std::string path) : finalPath (std::move (path)) {}

SafeOutput::~SafeOutput() { discard(); }

bool SafeOutput::create (std::string& error)
{
    const auto slash = finalPath.find_last_of ('/');
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr (0, slash + 1);
    const std::string name = slash == std::string::npos ? finalPath : finalPath.substr (slash + 1);

    std::string pattern = folder + kTemporaryMarker + name + ".XXXXXX";
    std::vector<char> buffer (pattern.begin(), pattern.end());
    buffer.push_back ('\0');
    fd = ::mkostemp (buffer.data(), O_CLOEXEC);
    if (fd < 0)
    {
        error = systemError ("cannot be created");
        return false;
    }
    temporaryPath = buffer.data();
    ::fchmod (fd, creationMode);
    return true;
}

bool SafeOutput::commit (std::string& error)
{
    if (::fsync (fd) != 0)
    {
        error = systemError ("write failed");
        discard();
        return false;
    }
    const int closing = ::close (fd);
    fd = -1;
    if (closing != 0)
    {
        error = systemError ("write failed");
        discard();
        return false;
    }
    if (::rename (temporaryPath.c_str(), finalPath.c_str()) != 0)
    {
        error = systemError ("cannot be moved into place");
        discard();
        return false;
    }
    temporaryPath.clear();
    return true;
}

void SafeOutput::discard()
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (! temporaryPath.empty())
        ::unlink (temporaryPath.c_str());
    temporaryPath.clear();
}
} // namespace quillmar::render
