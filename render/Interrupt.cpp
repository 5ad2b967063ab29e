#include "Interrupt.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace quillmar::render
{
namespace
{
// Lock-free, so the handler may set it and every job thread may read it.
std::atomic<bool> stopRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free);

extern "C" void requestStop (int) { stopRequested.store (true, std::memory_order_relaxed); }
} // namespace

void installSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);
    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signal, &action, nullptr);

    std::signal (SIGXFSZ, SIG_IGN);
    std::signal (SIGPIPE, SIG_IGN);
}

bool interrupted()
{
    return stopRequested.load (std::memory_order_relaxed);
}
} // namespace quillmar::render
