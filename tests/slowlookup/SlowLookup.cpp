// A system resolver that hangs, as behind a firewall that drops DNS: loaded
// with LD_PRELOAD, its getaddrinfo waits 20 s (QUILLMAR_SLOW_LOOKUP_SECONDS,
// when set) for any host name and then fails. Numeric addresses, which never
// need a lookup, go to the system's getaddrinfo at once.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
std::atomic<int> hanging { 0 };

bool isNumeric (const char* node)
{
    unsigned char address[sizeof (in6_addr)];
    return inet_pton (AF_INET, node, address) == 1 || inet_pton (AF_INET6, node, address) == 1;
}

int secondsToHang()
{
    const char* value = std::getenv ("QUILLMAR_SLOW_LOOKUP_SECONDS");
    return value != nullptr && *value != '\0' ? std::atoi (value) : 20;
}
} // namespace

extern "C"
{
// How many lookups hang right now; the tests find it by name.
__attribute__ ((visibility ("default"))) int quillmar_hanging_lookups()
{
    return hanging.load();
}

__attribute__ ((visibility ("default"))) int getaddrinfo (const char* node, const char* service, const addrinfo* hints,
                                                          addrinfo** result)
{
    using Getaddrinfo = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
    static const auto system = reinterpret_cast<Getaddrinfo> (dlsym (RTLD_NEXT, "getaddrinfo"));

    const bool numericOnly = hints != nullptr && (hints->ai_flags & AI_NUMERICHOST) != 0;
    if (node == nullptr || numericOnly || isNumeric (node))
        return system (node, service, hints, result);

    // The thread that hangs here is the resolver's own, which the caller
    // started (and named) for the lookup: it says what it does.
    pthread_setname_np (pthread_self(), "hanging-lookup");
    ++hanging;
    std::this_thread::sleep_for (std::chrono::seconds (secondsToHang()));
    --hanging;
    return EAI_AGAIN;
}
}
