#pragma once

// The hanging system resolver (slowlookup/), as the tests that ctest runs with
// it preloaded see it: those whose suite names end in "WhileALookupHangs".

#include <dlfcn.h>

#include <chrono>
#include <thread>

namespace quillmar::test
{
// An update site given by host name: its lookup hangs.
constexpr const char* kSiteWhoseLookupHangs = "http://updates.quillmar.test";

// How many lookups hang right now; -1 when the hanging resolver is not loaded.
inline int hangingLookups()
{
    using Count = int (*)();
    static const auto count = reinterpret_cast<Count> (dlsym (RTLD_DEFAULT, "quillmar_hanging_lookups"));
    return count != nullptr ? count() : -1;
}

// Waits (bounded) until at least one lookup hangs.
inline bool waitForHangingLookup (int timeoutMilliseconds = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
    while (hangingLookups() < 1)
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}
} // namespace quillmar::test
