#pragma once

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmar::render
{
// Measurements that run beside the rendering: every meter gets a thread of
// its own and sees the same stretches of samples, in order, copied out of
// the render's blocks. The render waits only when every slot still holds
// a stretch a meter has not taken yet.
template <typename Sample>
class MeasuringThreads
{
public:
    // The signals a stretch can carry: the input before the processor, the
    // processor's output, and the output as the file holds it.
    enum Signal
    {
        dry,
        wet,
        written,
        kSignals
    };
    using Signals = std::array<bool, kSignals>;

    // A stretch as a meter sees it; a signal no meter asked for is null.
    struct Stretch
    {
        std::array<const Sample* const*, kSignals> signals;
        int count;

        const Sample* const* operator[] (Signal s) const { return signals[s]; }
    };
    using Meter = std::function<void (const Stretch&)>;

    MeasuringThreads (int numChannels, Signals signalsKept, std::vector<Meter> allMeters)
        : channels (numChannels), kept (signalsKept), meters (std::move (allMeters)), taken (meters.size(), 0)
    {
        for (auto& slot : slots)
            slot.allocate (numChannels, kept);
        try
        {
            for (size_t m = 0; m < meters.size(); ++m)
                threads.emplace_back ([this, m] { measure (m); });
        }
        catch (...)
        {
            stop(); // the threads already running are joined, not abandoned
            throw;
        }
    }

    ~MeasuringThreads() { stop(); }

    MeasuringThreads (const MeasuringThreads&) = delete;
    MeasuringThreads& operator= (const MeasuringThreads&) = delete;

    // Copies `count` frames of each channel of the signals kept for the
    // meters (the others may be null).
    void add (std::array<const Sample* const*, kSignals> signals, int count)
    {
        for (int done = 0; done < count;)
        {
            if (filled == 0)
                waitForFreeSlot();
            Slot& slot = slots[static_cast<size_t> (published % kSlots)];
            const int n = std::min (kFrames - filled, count - done);
            for (size_t s = 0; s < kSignals; ++s)
                for (int ch = 0; kept[s] && ch < channels; ++ch)
                    std::copy (signals[s][ch] + done, signals[s][ch] + done + n, slot.channels[s][static_cast<size_t> (ch)] + filled);
            filled += n;
            done += n;
            if (filled == kFrames)
                publish();
        }
    }

    // Hands over the last stretch and waits for every meter to finish.
    // False with the reason when a meter failed.
    bool finish (std::string& error)
    {
        if (filled > 0)
            publish();
        stop();
        error = failure;
        return failure.empty();
    }

private:
    static constexpr int kSlots = 4;
    static constexpr int kFrames = 8192;

    struct Slot
    {
        std::array<std::vector<Sample>, kSignals> data;
        std::array<std::vector<Sample*>, kSignals> channels;
        int count = 0;

        void allocate (int numChannels, Signals kept)
        {
            for (size_t s = 0; s < kSignals; ++s)
            {
                data[s].resize (kept[s] ? static_cast<size_t> (numChannels) * kFrames : 0);
                for (int ch = 0; ch < numChannels; ++ch)
                    channels[s].push_back (kept[s] ? data[s].data() + static_cast<size_t> (ch) * kFrames : nullptr);
            }
        }
    };

    int64_t slowest() const { return taken.empty() ? published : *std::min_element (taken.begin(), taken.end()); }

    void waitForFreeSlot()
    {
        std::unique_lock<std::mutex> lock (guard);
        slotTaken.wait (lock, [this] { return published - slowest() < kSlots; });
    }

    void publish()
    {
        {
            const std::lock_guard<std::mutex> lock (guard);
            slots[static_cast<size_t> (published % kSlots)].count = filled;
            ++published;
        }
        filled = 0;
        stretchReady.notify_all();
    }

    void measure (size_t m)
    {
        for (;;)
        {
            std::unique_lock<std::mutex> lock (guard);
            stretchReady.wait (lock, [this, m] { return taken[m] < published || ended; });
            if (taken[m] == published)
                return;
            const Slot& slot = slots[static_cast<size_t> (taken[m] % kSlots)];
            const bool skip = ! failure.empty();
            lock.unlock();

            // After a failure the meters only drain, so the render never waits for ever.
            if (! skip)
            {
                try
                {
                    meters[m] ({ { slot.channels[dry].data(), slot.channels[wet].data(), slot.channels[written].data() }, slot.count });
                }
                catch (const std::exception& e)
                {
                    fail (e.what());
                }
                catch (...)
                {
                    fail ("the loudness measurement failed");
                }
            }

            lock.lock();
            ++taken[m];
            lock.unlock();
            slotTaken.notify_all();
        }
    }

    void fail (const std::string& reason)
    {
        const std::lock_guard<std::mutex> lock (guard);
        if (failure.empty())
            failure = reason;
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock (guard);
            ended = true;
        }
        stretchReady.notify_all();
        for (auto& t : threads)
            if (t.joinable())
                t.join();
    }

    const int channels;
    const Signals kept;
    std::vector<Meter> meters;
    Slot slots[kSlots];
    int filled = 0; // frames in the slot being filled; the render's own

    std::mutex guard; // everything below
    std::condition_variable stretchReady, slotTaken;
    int64_t published = 0;
    std::vector<int64_t> taken;
    bool ended = false;
    std::string failure;

    std::vector<std::thread> threads; // joined by the destructor before the rest goes
};
} // namespace quillmar::render
