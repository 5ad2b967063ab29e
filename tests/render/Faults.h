#pragma once

// The renderer's environment for a fault of faults/Faults.c: the library
// preloaded, and the variable that asks for the fault.

#include <string>
#include <vector>

namespace quillmar::testing
{
inline std::vector<std::string> withFault (const std::string& assignment)
{
    return { std::string ("LD_PRELOAD=") + QUILLMAR_RENDER_FAULTS, assignment };
}
} // namespace quillmar::testing
