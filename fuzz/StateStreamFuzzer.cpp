// Feeds whole VST3 state streams to the built bundle through
// IComponent::setState and IEditController::setComponentState, as a DAW
// reopening a damaged or hostile project does. After every stream the host
// must still see every parameter finite and in range, and no allocation may
// have followed a size field beyond the data actually handed over.

#include "AllocationProbe.h"
#include "ConnectedPlugin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Copies of the stream, and the framework's bookkeeping on top: its global
// pool of attribute names grows with every new name the run has seen, by a
// few hundred kilobytes over minutes, however small the stream.
size_t allocationAllowance (size_t streamSize)
{
    return 8 * streamSize + 1024 * 1024;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quillmar::host;

    // Loaded once and never unloaded: libFuzzer keeps the bundle's coverage
    // counters for the whole run.
    static auto* module = new Vst3Module();

    ConnectedPlugin plugin (*module);
    const Bytes stream (data, data + size);

    resetAllocationProbe();
    plugin.restoreState (stream);
    if (largestAllocationSinceReset() > allocationAllowance (size))
    {
        std::fprintf (stderr, "a stream of %zu bytes made an allocation of %zu bytes\n",
                      size, largestAllocationSinceReset());
        std::abort();
    }

    for (auto v : plugin.parameterValues())
    {
        if (! std::isfinite (v) || v < 0.0 || v > 1.0)
        {
            std::fprintf (stderr, "a parameter holds %g\n", v);
            std::abort();
        }
    }
    return 0;
}
