#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace quillmar::render
{
// "what: <the system's reason>" for the errno a failed call left.
inline std::string systemError (const char* what)
{
    return std::string (what) + ": " + std::strerror (errno);
}
} // namespace quillmar::render
