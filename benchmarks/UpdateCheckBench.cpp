// What leaving the module costs while an update check waits for a server that
// never answers: cancelling the request and joining its thread. Only that part
// is timed; starting the check and its connection are not.
//   UpdateCheckCancelAndJoin   one waiting check, cancelled and joined

#include <editor/UpdateCheck.h>
#include <SilentListener.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

namespace
{
void UpdateCheckCancelAndJoin (benchmark::State& state)
{
    quillmar::test::SilentListener server;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto check = quillmar::startUpdateCheck (server.address());
        const int client = server.acceptClient();
        state.ResumeTiming();

        quillmar::cancelAndJoinUpdateChecks();

        state.PauseTiming();
        if (! check->hasEnded())
            state.SkipWithError ("the check still runs after the join");
        close (client);
        state.ResumeTiming();
    }
}
BENCHMARK (UpdateCheckCancelAndJoin)->Unit (benchmark::kMillisecond)->Iterations (50);
} // namespace
