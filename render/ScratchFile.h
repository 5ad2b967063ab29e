#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillmar::render
{
// The processor's output kept between rendering and the normalised write:
// an unnamed file in the output's folder (nothing is left behind whatever
// happens), written and read back through a buffer of its own.
class ScratchFile
{
public:
    ScratchFile() = default;
    ~ScratchFile();

    ScratchFile (const ScratchFile&) = delete;
    ScratchFile& operator= (const ScratchFile&) = delete;

    // In the folder open as `folderFd`; false with the reason.
    bool create (int folderFd, std::string& error);

    // Writing comes first, then any number of readings from the start.
    bool write (const void* bytes, size_t size, std::string& error);
    // Flushes what is buffered and starts reading from the beginning.
    bool rewind (std::string& error);
    // Exactly `size` bytes, or false with the reason.
    bool read (void* bytes, size_t size, std::string& error);

private:
    bool flush (std::string& error);

    int fd = -1;
    std::vector<char> buffer;
    size_t start = 0, end = 0; // the buffered bytes not yet written, or not yet read
    bool reading = false;
};
} // namespace quillmar::render
