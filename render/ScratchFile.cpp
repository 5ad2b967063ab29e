/*
 * Keeps a byte stream in an unnamed file in a given folder, written through a 1 MiB buffer and
 * then read back from the start. write fills the buffer and flushes it when full; rewind pushes
 * out what is left, seeks to offset 0 and switches to reading; read refills the buffer from the
 * file. start and end mark the bytes not yet written or not yet read, so one buffer serves both
 * phases.
 */
#include "ScratchFile.h"

#include "SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillmar::render
{
namespace
{
constexpr size_t kBufferBytes = 1 << 20;
} // namespace

ScratchFile::~ScratchFile()
{
    if (fd >= 0)
        ::close (fd);
}

bool ScratchFile::create (int folderFd, std::string& error)
{
    fd = ::openat (folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only these three errors lead to the named fallback; any other failure of the unnamed open is
    // reported below as it stands.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
    {
        // File systems without unnamed files: a named one, unlinked at once.
        const std::string name = ".quillmar-render-scratch." + std::to_string (::getpid()) + "." + std::to_string (folderFd);
        fd = ::openat (folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::unlinkat (folderFd, name.c_str(), 0);
    }
    if (fd < 0)
    {
        error = systemError ("cannot keep the rendering for normalising");
        return false;
    }
    // The buffer is allocated only after a file exists.
    buffer.resize (kBufferBytes);
    return true;
}

bool ScratchFile::write (const void* bytes, size_t size, std::string& error)
{
    const auto* from = static_cast<const char*> (bytes);
    while (size > 0)
    {
        // Flushing happens only when the buffer is full, so each system write sends up to a whole
        // buffer.
        if (end == buffer.size() && ! flush (error))
            return false;
        const size_t n = std::min (size, buffer.size() - end);
        std::memcpy (buffer.data() + end, from, n);
        end += n;
        from += n;
        size -= n;
    }
    return true;
}

bool ScratchFile::flush (std::string& error)
{
    for (; start < end;)
    {
        const ssize_t n = ::write (fd, buffer.data() + start, end - start);
        // A write of zero bytes is treated as a failure too, so the loop cannot spin without
        // progress.
        if (n <= 0)
        {
            error = systemError ("write failed");
            return false;
        }
        start += static_cast<size_t> (n);
    }
    start = end = 0;
    return true;
}

bool ScratchFile::rewind (std::string& error)
{
    // A second rewind skips the flush, because the buffer then holds bytes read, not bytes waiting
    // to be written.
    if (! reading && ! flush (error))
        return false;
    reading = true;
    // Drops what an earlier reading buffered, so the next read refills from offset 0.
    start = end = 0;
    if (::lseek (fd, 0, SEEK_SET) != 0)
    {
        error = systemError ("read failed");
        return false;
    }
    return true;
}

bool ScratchFile::read (void* bytes, size_t size, std::string& error)
{
    auto* to = static_cast<char*> (bytes);
    while (size > 0)
    {
        if (start == end)
        {
            const ssize_t n = ::read (fd, buffer.data(), buffer.size());
            if (n <= 0)
            {
                // Zero bytes from read means the file ended before `size` bytes arrived.
                error = n == 0 ? "read failed: the kept rendering ended early" : systemError ("read failed");
                return false;
            }
            start = 0;
            end = static_cast<size_t> (n);
        }
        const size_t n = std::min (size, end - start);
        std::memcpy (to, buffer.data() + start, n);
        start += n;
        to += n;
        size -= n;
    }
    return true;
}
} // namespace quillmar::render
