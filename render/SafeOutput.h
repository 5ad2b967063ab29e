#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

namespace quillmar::render
{
// Whether an output reached its name, for a watchdog that may end the
// program at any moment, even while the move is under way: set just before
// the move, with the identity of the file being moved, so that once the
// temporary files are removed (after which no move can succeed any more)
// the file system says whether it did.
struct CommitMark
{
    std::atomic<bool> moving { false };
    dev_t device = 0;
    ino_t inode = 0;

    bool landedAt (const std::string& finalPath) const;
};

// A file that appears under its final name only once it is complete: it is
// written to a hidden temporary file in the same folder, synced and moved to
// the final name at commit. Until then, and on any failure, the final name
// is untouched and the temporary file is removed. Without `replace` the move
// never replaces a file, even one that appeared while this one was written.
// After the move the folder is synced too, so the name survives a crash.
class SafeOutput
{
public:
    SafeOutput (std::string finalPath, bool replace, CommitMark* mark = nullptr);
    ~SafeOutput();

    SafeOutput (const SafeOutput&) = delete;
    SafeOutput& operator= (const SafeOutput&) = delete;

    // Creates the temporary file; false with the reason.
    bool create (std::string& error);
    int descriptor() const { return fd; }
    // The final name's folder, open while the temporary file exists.
    int folder() const { return folderFd; }

    // Empties the temporary file, to write it again from the start.
    bool restart (std::string& error);

    // Syncs, closes and moves; false with the reason (the temporary file is gone).
    bool commit (std::string& error);

    // Every temporary name starts with this: hidden, and plainly ours.
    static constexpr const char* kTemporaryMarker = ".quillmar-render-";

private:
    bool moveIntoPlace (std::string& error);
    bool claimAndReplace (std::string& error);
    void discard();

    std::string finalPath, finalName, temporaryName;
    bool replace;
    CommitMark* mark;
    int fd = -1, folderFd = -1;
};

// For an interrupt the jobs do not answer in time: removes the temporary
// file of every output still being written.
void removeTemporaryFilesNow();
} // namespace quillmar::render
