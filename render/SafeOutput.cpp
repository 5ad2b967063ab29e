#include "SafeOutput.h"

#include "SystemError.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <unistd.h>

namespace quillmar::render
{
namespace
{
// The temporary files in existence, for the interrupt watchdog.
struct Temporaries
{
    std::mutex lock;
    std::map<const SafeOutput*, std::pair<int, std::string>> files; // folder, name

    static Temporaries& get()
    {
        static Temporaries temporaries;
        return temporaries;
    }
};

// The name's own length is what a folder limits (a path is only limited as a
// whole), so the temporary name keeps within it by shortening the copy of
// the final name it carries.
std::string temporaryNameFor (int folderFd, const std::string& finalName)
{
    const long limit = ::fpathconf (folderFd, _PC_NAME_MAX);
    const size_t nameMax = limit > 0 ? static_cast<size_t> (limit) : 255;
    const size_t fixed = std::strlen (SafeOutput::kTemporaryMarker) + 7; // marker, '.' and six random characters
    const size_t room = nameMax > fixed ? nameMax - fixed : 0;

    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random { std::random_device {}() };
    std::uniform_int_distribution<size_t> pick (0, sizeof alphabet - 2);
    std::string suffix = ".";
    for (int i = 0; i < 6; ++i)
        suffix += alphabet[pick (random)];
    return SafeOutput::kTemporaryMarker + finalName.substr (0, room) + suffix;
}
} // namespace

SafeOutput::SafeOutput (std::string path, bool replaceExisting) : finalPath (std::move (path)), replace (replaceExisting)
{
    const auto slash = finalPath.find_last_of ('/');
    finalName = slash == std::string::npos ? finalPath : finalPath.substr (slash + 1);
}

SafeOutput::~SafeOutput() { discard(); }

bool SafeOutput::create (std::string& error)
{
    const auto slash = finalPath.find_last_of ('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : finalPath.substr (0, slash);
    folderFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
    {
        error = systemError ("cannot be created");
        return false;
    }

    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        const std::string name = temporaryNameFor (folderFd, finalName);
        // Under the lock, so the watchdog never sees a file without its name.
        const std::lock_guard<std::mutex> guard (Temporaries::get().lock);
        fd = ::openat (folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            temporaryName = name;
            Temporaries::get().files[this] = { folderFd, name };
        }
        else if (errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        error = systemError ("cannot be created");
        discard();
        return false;
    }
    return true;
}

bool SafeOutput::restart (std::string& error)
{
    if (::ftruncate (fd, 0) != 0 || ::lseek (fd, 0, SEEK_SET) != 0)
    {
        error = systemError ("write failed");
        return false;
    }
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
    if (! moveIntoPlace (error))
    {
        discard();
        return false;
    }
    {
        const std::lock_guard<std::mutex> guard (Temporaries::get().lock);
        Temporaries::get().files.erase (this);
    }
    temporaryName.clear();
    discard();
    return true;
}

bool SafeOutput::moveIntoPlace (std::string& error)
{
    const char* from = temporaryName.c_str();
    const char* to = finalName.c_str();
    if (replace ? ::renameat (folderFd, from, folderFd, to) == 0 : ::renameat2 (folderFd, from, folderFd, to, RENAME_NOREPLACE) == 0)
        return true;

    // File systems that cannot refuse to replace in a rename (NFS) can in a
    // link, which fails where the name exists.
    if (! replace && (errno == EINVAL || errno == ENOSYS) && ::linkat (folderFd, from, folderFd, to, 0) == 0)
    {
        ::unlinkat (folderFd, from, 0);
        return true;
    }

    if (errno == EEXIST)
        error = "appeared while rendering; not replaced (add --force to replace it)";
    else
        error = systemError ("cannot be moved into place");
    return false;
}

void SafeOutput::discard()
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (! temporaryName.empty())
    {
        const std::lock_guard<std::mutex> guard (Temporaries::get().lock);
        ::unlinkat (folderFd, temporaryName.c_str(), 0);
        Temporaries::get().files.erase (this);
    }
    temporaryName.clear();
    if (folderFd >= 0)
        ::close (folderFd);
    folderFd = -1;
}

void removeTemporaryFilesNow()
{
    auto& temporaries = Temporaries::get();
    const std::lock_guard<std::mutex> guard (temporaries.lock);
    for (const auto& [output, file] : temporaries.files)
        ::unlinkat (file.first, file.second.c_str(), 0);
    temporaries.files.clear();
}
} // namespace quillmar::render
