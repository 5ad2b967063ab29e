#pragma once

// Watches the largest single heap request made anywhere in the process,
// including inside the loaded bundle: a damaged size field that decides an
// allocation shows here long before it exhausts the machine.

#include <cstddef>

namespace quillmar::host
{
void resetLargestAllocation();
size_t largestAllocationSinceReset();
} // namespace quillmar::host
