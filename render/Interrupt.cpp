#include "Interrupt.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <mutex>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace quillmar::render
{
namespace
{
// Lock-free, so the handler may set it and every job thread may read it.
std::atomic<bool> stopRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free);

// Posting a semaphore is one of the few things a signal handler may do.
sem_t watchdogWakeUp;

// Never destroyed: the watchdog may still reach them while the program exits.
struct LastWords
{
    std::mutex lock;
    std::function<void()> say;
};
LastWords& lastWords()
{
    static auto* words = new LastWords;
    return *words;
}

extern "C" void requestStop (int)
{
    stopRequested.store (true, std::memory_order_relaxed);
    sem_post (&watchdogWakeUp);
}

void watch()
{
    while (sem_wait (&watchdogWakeUp) != 0)
        ;
    // Time for the jobs to stop between two blocks and the program to end
    // by itself, well within the second an interrupt may take.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    const std::lock_guard<std::mutex> guard (lastWords().lock); // kept: no one takes them back now
    if (lastWords().say)
        lastWords().say();
    ::_exit (kInterruptedStatus);
}
} // namespace

void installSignalHandlers()
{
    sem_init (&watchdogWakeUp, 0, 0);
    lastWords();
    std::thread (watch).detach();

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

void setLastWords (std::function<void()> words)
{
    const std::lock_guard<std::mutex> guard (lastWords().lock);
    lastWords().say = std::move (words);
}

void sayLastWords (const std::function<void()>& words)
{
    const std::lock_guard<std::mutex> guard (lastWords().lock);
    lastWords().say = {};
    words();
}
} // namespace quillmar::render
