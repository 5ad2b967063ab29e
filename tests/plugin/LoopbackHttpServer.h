#pragma once

// A small HTTP server on 127.0.0.1 for the update check's tests: it records
// every request and answers each as the test's responder says, or not at all.
// Optionally it speaks TLS with a self-signed certificate for 127.0.0.1 made on
// the spot, which only a client that trusts certificateFile() accepts.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmar::test
{
struct HttpRequest
{
    std::string method;
    std::string target;      // as in the request line, query string included
    std::string contentType;
    std::string body;
};

struct HttpReply
{
    int status = 200;
    std::string body;
    std::string location;    // sent as a Location header when not empty
    bool silent = false;     // accept, read the request and never answer
};

inline HttpReply answer (int status, std::string body = {})
{
    HttpReply reply;
    reply.status = status;
    reply.body = std::move (body);
    return reply;
}

inline HttpReply redirectTo (std::string location)
{
    auto reply = answer (302, "moved");
    reply.location = std::move (location);
    return reply;
}

inline HttpReply noAnswer()
{
    HttpReply reply;
    reply.silent = true;
    return reply;
}

class LoopbackHttpServer
{
public:
    enum class Transport
    {
        plain,
        tls
    };

    using Responder = std::function<HttpReply (const HttpRequest&)>;

    explicit LoopbackHttpServer (Responder responder, Transport transport = Transport::plain);
    ~LoopbackHttpServer();

    // "http://127.0.0.1:<port>", or https for TLS.
    std::string address() const;

    // The TLS server's certificate as a PEM file, to be trusted by a test's client.
    std::string certificateFile() const;

    std::vector<HttpRequest> requests() const;
    int connections() const { return acceptedConnections.load(); }

    // Waits (bounded) until the server has taken at least n connections.
    bool waitForConnections (int n, int timeoutMilliseconds = 5000) const;

    // An address on this machine where nothing listens: connections are refused.
    static std::string refusingAddress();

private:
    struct Tls;

    void serve();
    void handle (int client);

    Responder responder;
    std::unique_ptr<Tls> tls;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> acceptedConnections { 0 };
    mutable std::mutex lock;
    std::vector<HttpRequest> seen;
    std::vector<int> heldOpen;
    std::thread thread;
};
} // namespace quillmar::test
