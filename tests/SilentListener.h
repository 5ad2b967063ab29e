#pragma once

// A listener on 127.0.0.1 that never answers: the system completes each
// connection, and the client then waits for an answer that never comes, as
// it would on a server that accepted and hung.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace quillmar::test
{
class SilentListener
{
public:
    SilentListener()
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        listener = socket (AF_INET, SOCK_STREAM, 0);
        if (listener < 0 || bind (listener, reinterpret_cast<sockaddr*> (&address), length) != 0 || listen (listener, 4) != 0
            || getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            throw std::runtime_error ("cannot listen on 127.0.0.1");
        port = ntohs (address.sin_port);
    }

    ~SilentListener() { close (listener); }

    SilentListener (const SilentListener&) = delete;
    SilentListener& operator= (const SilentListener&) = delete;

    std::string address() const { return "http://127.0.0.1:" + std::to_string (port); }

    // True once a client has connected (bounded wait).
    bool waitForClient (int timeoutMilliseconds = 10000) const
    {
        pollfd p { listener, POLLIN, 0 };
        return poll (&p, 1, timeoutMilliseconds) > 0;
    }

    // Waits for the next client and returns its end of the connection.
    int acceptClient() const { return accept (listener, nullptr, nullptr); }

private:
    int listener = -1;
    int port = 0;
};
} // namespace quillmar::test
