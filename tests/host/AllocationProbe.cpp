#include "AllocationProbe.h"

#include "SanitizerBuild.h"

#include <atomic>

namespace
{
std::atomic<size_t> largest { 0 };
std::atomic<size_t> count { 0 };

void note (size_t bytes)
{
    count.fetch_add (1, std::memory_order_relaxed);
    auto seen = largest.load (std::memory_order_relaxed);
    while (bytes > seen && ! largest.compare_exchange_weak (seen, bytes, std::memory_order_relaxed))
    {
    }
}
} // namespace

namespace quillmar::host
{
void resetAllocationProbe()
{
    largest.store (0, std::memory_order_relaxed);
    count.store (0, std::memory_order_relaxed);
}

size_t largestAllocationSinceReset() { return largest.load (std::memory_order_relaxed); }
size_t allocationsSinceReset() { return count.load (std::memory_order_relaxed); }
} // namespace quillmar::host

#if QUILLMAR_SANITIZER_ALLOCATOR
// The sanitizer owns malloc; it reports every request to a hook instead.
#include <sanitizer/allocator_interface.h>

namespace
{
void onMalloc (const volatile void*, size_t bytes) { note (bytes); }
void onFree (const volatile void*) {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace
#else
// glibc lets a program define its own malloc family; these only look at the
// request and hand it to glibc's allocator, which also frees it.
extern "C"
{
void* __libc_malloc (size_t) noexcept;
void* __libc_calloc (size_t, size_t) noexcept;
void* __libc_realloc (void*, size_t) noexcept;

void* malloc (size_t bytes) noexcept
{
    note (bytes);
    return __libc_malloc (bytes);
}

void* calloc (size_t count, size_t bytes) noexcept
{
    note (count * bytes);
    return __libc_calloc (count, bytes);
}

void* realloc (void* block, size_t bytes) noexcept
{
    note (bytes);
    return __libc_realloc (block, bytes);
}
}
#endif
