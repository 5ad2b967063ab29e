#pragma once

#include <string>

namespace quillmar::render
{
// A file that appears under its final name only once it is complete: it is
// written to a hidden temporary file in the same folder, synced and renamed
// over the final name at commit. Until then, and on any failure, the final
// name is untouched and the temporary file is removed.
class SafeOutput
{
public:
    explicit SafeOutput (std::string finalPath);
    ~SafeOutput();

    SafeOutput (const SafeOutput&) = delete;
    SafeOutput& operator= (const SafeOutput&) = delete;

    // Creates the temporary file; false with the reason.
    bool create (std::string& error);
    int descriptor() const { return fd; }

    // Syncs, closes and renames; false with the reason (the temporary file is gone).
    bool commit (std::string& error);

    // Every temporary name starts with this: hidden, and plainly ours.
    static constexpr const char* kTemporaryMarker = ".quillmar-render-";

private:
    void discard();

    std::string finalPath, temporaryPath;
    int fd = -1;
};

// Called once at start-up, before any thread exists: reads the umask the
// finished files are created with.
void rememberFileCreationMask();
} // namespace quillmar::render
