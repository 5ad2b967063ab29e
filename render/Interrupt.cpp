#include "Interrupt.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace quillmar::render
{
namespace
{
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop (int) { stopRequested = 1; }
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
    std::atomic_signal_fence (std::memory_order_acquire);
    return stopRequested != 0;
}
} // namespace quillmar::render
