// Counts heap allocations made by the audio callbacks. The global allocation
// functions of this test binary are replaced: operator new in all its forms,
// and the C allocator underneath (the framework's buffers use malloc). Only
// calls made on a thread that has armed the counter are counted.
//
// Not in the sanitizer builds: there the sanitizer owns the allocator, and
// replacing malloc and free underneath it frees its blocks with glibc's free.

#include "SanitizerBuild.h"

#if ! QUILLMAR_SANITIZER_ALLOCATOR

#include "AudioPathHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// glibc's own allocator entry points. The replacements below call these to reach the real
// allocator without calling back into themselves.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// The flag is per thread, so allocations on any thread that has not armed a counter never change
// the count.
thread_local bool countingHere = false;
// The total is shared by all armed threads. Relaxed increments are enough because the tests read
// it back on the same thread that armed it.
std::atomic<long> allocations { 0 };

void noteAllocation()
{
    if (countingHere)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

// Every operator new form comes here and calls the __libc functions directly, so one new is
// counted once, not again by the malloc replacement. Alignments above max_align_t go to memalign.
// A zero size asks malloc for one byte, so new int[0] still gets a non-null block of its own.
void* allocateOrThrow (size_t size, size_t alignment = 0)
{
    noteAllocation();
    void* p = alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, size) : __libc_malloc (size ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Counts the allocations made while it lives, on this thread only.
struct AllocationCounter
{
    // Construction resets the shared total before arming, so count() reports only what happened
    // since then.
    AllocationCounter()
    {
        allocations = 0;
        countingHere = true;
    }
    ~AllocationCounter() { countingHere = false; }
    long count() const { return allocations.load(); }
};
} // namespace

extern "C"
{
// Replacing the C entry points catches the framework's buffer allocations, which do not go through
// operator new. realloc counts on every call. free is not counted, so releasing memory never adds
// to the count.
void* malloc (size_t size) { noteAllocation(); return __libc_malloc (size); }
void* calloc (size_t n, size_t size) { noteAllocation(); return __libc_calloc (n, size); }
void* realloc (void* p, size_t size) { noteAllocation(); return __libc_realloc (p, size); }
void free (void* p) { __libc_free (p); }
}

void* operator new (size_t size) { return allocateOrThrow (size); }
void* operator new[] (size_t size) { return allocateOrThrow (size); }
void* operator new (size_t size, std::align_val_t a) { return allocateOrThrow (size, (size_t) a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateOrThrow (size, (size_t) a); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size, (size_t) a); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size, (size_t) a); } catch (...) { return nullptr; }
}
// Every delete form goes to the same free. glibc's free accepts blocks from both malloc and
// memalign.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (p); }

namespace
{
using Set = juce::AudioChannelSet;

// This test shows the counter works at all: the double buffer reaches it through malloc and
// make_unique through operator new, so at least 2 are expected. Without it, the 0 in the next test
// would prove nothing.
TEST (AudioPathAllocations, TheCounterSeesFrameworkBuffersAndPlainNew)
{
    AllocationCounter counter;
    {
        juce::AudioBuffer<double> buffer (2, 64);
        auto boxed = std::make_unique<int> (1);
    }
    EXPECT_GE (counter.count(), 2);
}

TEST (AudioPathAllocations, NoneInEitherCallbackAfterPrepare)
{
    const HostLayout layouts[] = {
        { "stereo, stereo sidechain", Set::stereo(), Set::stereo() },
        { "stereo, mono sidechain", Set::stereo(), Set::mono() },
        { "stereo, no sidechain", Set::stereo(), Set::disabled() },
        { "mono, stereo sidechain", Set::mono(), Set::stereo() },
    };
    constexpr int kPrepared = 512;
    const auto sig = makeVariedSignal (20000, 31);
    juce::MidiBuffer midi;

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.what);
        auto processor = makeProcessor (layout, kPrepared);
        apply (*processor, { 0.5f, 0.2f, 1.0f, 0.5f });

        // Buffers are made outside the counted stretch; a host owns its own.
        for (int length : { kPrepared, 100, kPrepared * 4 + 17, 0 })
        {
            // Lengths are the prepared size, a shorter block, 2065 frames (four prepared blocks
            // plus 17) and an empty block. The long block shows the callbacks take oversized
            // blocks without allocating.
            auto floats = hostBlock<float> (layout, sig, 1000, length);
            juce::AudioBuffer<double> doubles;
            doubles.makeCopyOf (floats);
            for (bool enabled : { true, false })
            {
                *processor->enableParam = enabled;
                // The counter is armed only after the buffers exist, so only the callbacks' own
                // allocations are counted. Constructing it resets the count for each enable state.
                AllocationCounter counter;
                processor->processBlock (floats, midi);
                processor->processBlock (doubles, midi);
                // Both precisions run under one counter, so a nonzero count can come from either
                // callback.
                EXPECT_EQ (counter.count(), 0) << "block of " << length << (enabled ? ", on" : ", off");
            }
        }
    }
}
} // namespace

#endif
