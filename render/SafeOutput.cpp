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
// A file of ours under a name in a folder, removed only while it is still ours.
struct OurFile
{
    int folder;
    std::string name;
    dev_t device;
    ino_t inode;

    bool stillThere() const
    {
        struct stat status {};
        return ::fstatat (folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == device
               && status.st_ino == inode;
    }
    void remove() const
    {
        if (stillThere())
            ::unlinkat (folder, name.c_str(), 0);
    }
};

// The temporary files in existence (and a placeholder while one holds a
// name), for the interrupt watchdog.
struct Temporaries
{
    std::mutex lock;
    std::multimap<const SafeOutput*, OurFile> files;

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

OurFile identify (int folder, const std::string& name, int descriptor)
{
    struct stat status {};
    ::fstat (descriptor, &status);
    return { folder, name, status.st_dev, status.st_ino };
}

// The errors of a link or a rename flag that the file system cannot do it at all.
bool unsupported (int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

const char* const kAppeared = "appeared while rendering; not replaced (add --force to replace it)";
} // namespace

bool CommitMark::landedAt (const std::string& path) const
{
    struct stat status {};
    return moving.load (std::memory_order_acquire) && ::stat (path.c_str(), &status) == 0 && status.st_dev == device
           && status.st_ino == inode;
}

SafeOutput::SafeOutput (std::string path, bool replaceExisting, CommitMark* commitMark)
    : finalPath (std::move (path)), replace (replaceExisting), mark (commitMark)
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
            Temporaries::get().files.insert ({ this, identify (folderFd, name, fd) });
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
    if (mark != nullptr)
    {
        const auto file = identify (folderFd, temporaryName, fd);
        mark->device = file.device;
        mark->inode = file.inode;
        mark->moving.store (true, std::memory_order_release);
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
    // The name itself is durable only once the folder is; a file system that
    // cannot sync a folder has nothing more to do.
    ::fsync (folderFd);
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
    if (! replace && unsupported (errno))
    {
        if (::linkat (folderFd, from, folderFd, to, 0) == 0)
        {
            ::unlinkat (folderFd, from, 0);
            return true;
        }
        if (unsupported (errno))
            return claimAndReplace (error);
    }

    error = errno == EEXIST ? kAppeared : systemError ("cannot be moved into place");
    return false;
}

// Without either (some FUSE file systems): the name is claimed with an
// empty file of ours, created only where no file exists, and the rename then
// replaces that one, checked to be still ours just before.
bool SafeOutput::claimAndReplace (std::string& error)
{
    const int placeholder = ::openat (folderFd, finalName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (placeholder < 0)
    {
        error = errno == EEXIST ? kAppeared : systemError ("cannot be moved into place");
        return false;
    }
    const auto claimed = identify (folderFd, finalName, placeholder);
    ::close (placeholder);
    {
        const std::lock_guard<std::mutex> guard (Temporaries::get().lock);
        Temporaries::get().files.insert ({ this, claimed });
    }
    if (claimed.stillThere() && ::renameat (folderFd, temporaryName.c_str(), folderFd, finalName.c_str()) == 0)
        return true;
    error = claimed.stillThere() ? systemError ("cannot be moved into place") : kAppeared;
    claimed.remove();
    return false;
}

void SafeOutput::discard()
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    {
        const std::lock_guard<std::mutex> guard (Temporaries::get().lock);
        if (! temporaryName.empty())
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
        file.remove();
    temporaries.files.clear();
}
} // namespace quillmar::render
