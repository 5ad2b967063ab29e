#pragma once

#include "UpdateCheckShutdown.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace quillmar
{
struct UpdateRequestSettings
{
    // Also bounds the host-name lookup.
    int connectionTimeoutMs = 3000;
    // Bounds the whole exchange, lookup and redirects included, so that a
    // server that accepts and never answers cannot hold a thread and a socket
    // for long.
    int wholeRequestTimeoutMs = 10000;
    // A PEM file of the certificate authorities to trust instead of the
    // system's; empty (always, outside tests): the system's.
    std::string certificateAuthorities;
};

// One update check. Its thread holds only this object, never the editor that
// started it, so the editor may close at any time; a closed editor's check runs
// to its end and its answer is dropped with the last reference.
class UpdateCheck
{
public:
    // True once the site answered 202: a newer version exists.
    bool updateAvailable() const noexcept { return answer.load(); }

    // True once the request is over, answered or not.
    bool hasEnded() const noexcept { return ended.load(); }

    // Stops the request as soon as possible, without waiting for it.
    void cancel() noexcept;

private:
    friend class UpdateCheckThread;

    std::atomic<bool> answer { false };
    std::atomic<bool> ended { false };
    std::atomic<bool> cancelled { false };

    // The running request's wake-up handle, so cancel() can interrupt its wait.
    std::mutex wakeLock;
    void* wakeHandle = nullptr;
};

// The editor's view of its check's answer. It reads like the flag it stands
// for, while the flag itself lives in the check that the thread holds.
class UpdateAnswer
{
public:
    UpdateAnswer() = default;
    explicit UpdateAnswer (std::shared_ptr<const UpdateCheck> checkToRead) : check (std::move (checkToRead)) {}

    bool load() const noexcept { return check != nullptr && check->updateAvailable(); }

    // Settles the answer on the message thread, as a check that has already
    // answered would (tests).
    UpdateAnswer& operator= (bool known);

private:
    std::shared_ptr<const UpdateCheck> check;
};

// Starts a check of the site on a thread of its own and returns at once. An
// empty site root starts nothing: the check is off. Also when no thread can be
// started, the returned check simply never finds an update.
std::shared_ptr<UpdateCheck> startUpdateCheck (const juce::String& siteRoot, UpdateRequestSettings settings = {});

// The name every check thread carries, as the system lists it.
constexpr const char* kUpdateCheckThreadName = "quillmar-update";
} // namespace quillmar
