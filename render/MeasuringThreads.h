#pragma once

#include <algorithm>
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
    // A stretch as a meter sees it: the input before the processor (null
    // when no meter asked for it) and the output.
    struct Stretch
    {
        const Sample* const* dry;
        const Sample* const* wet;
        int count;
    };
    using Meter = std::function<void (const Stretch&)>;

    MeasuringThreads (int numChannels, bool withDry, std::vector<Meter> allMeters)
        : channels (numChannels), keepDry (withDry), meters (std::move (allMeters)), taken (meters.size(), 0)
    {
        for (auto& slot : slots)
            slot.allocate (numChannels, keepDry);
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

    // Copies `count` frames of each channel for the meters.
    void add (const Sample* const* dry, const Sample* const* wet, int count)
    {
        for (int done = 0; done < count;)
        {
            if (filled == 0)
                waitForFreeSlot();
            Slot& slot = slots[static_cast<size_t> (published % kSlots)];
            const int n = std::min (kFrames - filled, count - done);
            for (int ch = 0; ch < channels; ++ch)
            {
                if (keepDry)
                    std::copy (dry[ch] + done, dry[ch] + done + n, slot.dry[static_cast<size_t> (ch)] + filled);
                std::copy (wet[ch] + done, wet[ch] + done + n, slot.wet[static_cast<size_t> (ch)] + filled);
            }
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
        std::vector<Sample> dryData, wetData;
        std::vector<Sample*> dry, wet;
        int count = 0;

        void allocate (int numChannels, bool withDry)
        {
            const auto size = static_cast<size_t> (numChannels) * kFrames;
            dryData.resize (withDry ? size : 0);
            wetData.resize (size);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                dry.push_back (withDry ? dryData.data() + static_cast<size_t> (ch) * kFrames : nullptr);
                wet.push_back (wetData.data() + static_cast<size_t> (ch) * kFrames);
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
                    meters[m] ({ slot.dry.data(), slot.wet.data(), slot.count });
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
    const bool keepDry;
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
