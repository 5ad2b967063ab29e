// What leaving the module costs while an update check waits for a server that
// never answers: cancelling the request and joining its thread. Only that part
// is timed; starting the check and its connection are not.
//   UpdateCheckCancelAndJoin   one waiting check, cancelled and joined

#include <editor/UpdateCheck.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace
{
// Accepts connections and never answers them.
class SilentListener
{
public:
    SilentListener()
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        fd = socket (AF_INET, SOCK_STREAM, 0);
        bind (fd, reinterpret_cast<sockaddr*> (&address), length);
        listen (fd, 4);
        getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
        site = "http://127.0.0.1:" + std::to_string (ntohs (address.sin_port));
    }

    ~SilentListener() { close (fd); }

    // Waits for the next client and returns its connection.
    int acceptClient() const { return accept (fd, nullptr, nullptr); }

    std::string site;

private:
    int fd = -1;
};

void UpdateCheckCancelAndJoin (benchmark::State& state)
{
    SilentListener server;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto check = quillmar::startUpdateCheck (server.site);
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
