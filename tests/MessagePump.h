#pragma once

// Runs the framework's message loop on the test's thread for a while, as a
// host's event loop would: timers, repaints, asynchronous messages and window
// events are delivered. The plug-in is built without modal loops, so the
// loop's own helper is not available and its dispatch step is used instead.

#include <JuceHeader.h>

#include <functional>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace quillmar::test
{
inline void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Pumps until the condition holds or the time runs out; returns the condition.
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}
} // namespace quillmar::test
