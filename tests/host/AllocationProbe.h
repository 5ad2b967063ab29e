#pragma once

// Watches the heap requests made anywhere in the process, including inside
// the loaded bundle: a damaged size field that decides an allocation shows in
// the largest request long before it exhausts the machine, and a damaged count
// that a reader spins through shows in the number of requests long before it
// runs out of time.

#include <cstddef>

namespace quillmar::host
{
void resetAllocationProbe();
size_t largestAllocationSinceReset();
size_t allocationsSinceReset();
} // namespace quillmar::host
