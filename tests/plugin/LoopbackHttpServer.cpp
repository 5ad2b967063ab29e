#include "LoopbackHttpServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <stdexcept>

namespace quillmar::test
{
namespace
{
// Leaves sin_port zero so the kernel picks a free port, then reads the chosen port back with
// getsockname. Any failing step throws, and at most 16 pending connections queue.
int listenOnLoopback (int& port)
{
    const int fd = socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    if (fd < 0 || bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0 || listen (fd, 16) != 0
        || getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        throw std::runtime_error ("cannot listen on 127.0.0.1");
    port = ntohs (address.sin_port);
    return fd;
}

// True only when something can be read within the timeout; a timeout and a poll error both give
// false.
bool readable (int fd, int timeoutMilliseconds)
{
    pollfd p { fd, POLLIN, 0 };
    return poll (&p, 1, timeoutMilliseconds) > 0;
}

// Scans header lines starting at the first CRLF, so the request line is never matched. The name is
// compared without regard to case and must end exactly at the colon. For Content-Type (12
// characters), content-type: text/html matches with the colon at 12, but Content-Types: x does
// not. Spaces after the colon are dropped, and a missing header gives an empty string.
std::string headerValue (const std::string& head, const std::string& name)
{
    for (size_t start = head.find ("\r\n"); start != std::string::npos;)
    {
        const auto end = head.find ("\r\n", start + 2);
        const auto line = head.substr (start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
        const auto colon = line.find (':');
        if (colon != std::string::npos && strncasecmp (line.c_str(), name.c_str(), name.size()) == 0 && colon == name.size())
            return line.substr (line.find_first_not_of (' ', colon + 1));
        // After the last line end is npos, which ends the loop.
        start = end;
    }
    return {};
}

// Reason phrase for the status line; any status not listed gets the generic word Status.
const char* reasonFor (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 202: return "Accepted";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}
} // namespace

// A self-signed certificate for 127.0.0.1, made for this server alone; its
// key never leaves this process, and the certificate is written to a
// temporary file for a client to trust.
struct LoopbackHttpServer::Tls
{
    Tls()
    {
        context = SSL_CTX_new (TLS_server_method());
        EVP_PKEY* key = EVP_RSA_gen (2048);
        X509* certificate = X509_new();
        // Version value 2 means X.509 v3, which the extensions added below need.
        X509_set_version (certificate, 2);
        ASN1_INTEGER_set (X509_get_serialNumber (certificate), 1);
        X509_gmtime_adj (X509_getm_notBefore (certificate), 0);
        // Valid from now for 3600 seconds.
        X509_gmtime_adj (X509_getm_notAfter (certificate), 3600);
        X509_set_pubkey (certificate, key);
        auto* name = X509_get_subject_name (certificate);
        X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> ("127.0.0.1"), -1, -1, 0);
        // Issuer equals subject, and the certificate is signed with its own key below, so it is
        // self-signed.
        X509_set_issuer_name (certificate, name);
        const bool extended = addExtension (certificate, NID_subject_alt_name, "IP:127.0.0.1")
                           && addExtension (certificate, NID_basic_constraints, "critical,CA:TRUE");
        X509_sign (certificate, key, EVP_sha256());
        // Every failure is gathered into ready, so the certificate and key are freed on every path
        // before the throw; after the use calls succeed, the context holds its own references to
        // both.
        const bool ready = context != nullptr && key != nullptr && extended
                        && SSL_CTX_use_certificate (context, certificate) == 1
                        && SSL_CTX_use_PrivateKey (context, key) == 1
                        && write (certificate);
        X509_free (certificate);
        EVP_PKEY_free (key);
        if (! ready)
            throw std::runtime_error ("cannot make the self-signed certificate");
    }

    ~Tls()
    {
        // The PEM file is removed only once write() has named it.
        SSL_CTX_free (context);
        if (! file.empty())
            std::remove (file.c_str());
    }

    // Builds the extension from its text form, with the certificate as both issuer and subject as
    // a self-signed certificate needs. The local extension is then freed because X509_add_ext
    // stores a copy.
    static bool addExtension (X509* certificate, int nid, const char* value)
    {
        X509V3_CTX ctx;
        X509V3_set_ctx (&ctx, certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid (nullptr, &ctx, nid, value);
        const bool added = extension != nullptr && X509_add_ext (certificate, extension, -1) == 1;
        X509_EXTENSION_free (extension);
        return added;
    }

    bool write (X509* certificate)
    {
        // mkstemp replaces the six X characters in place and creates the file exclusively. The
        // path is stored before writing, so the destructor deletes the file even when the write
        // fails.
        char path[] = "/tmp/quillmar-test-certificate-XXXXXX";
        const int fd = mkstemp (path);
        if (fd < 0)
            return false;
        file = path;
        FILE* out = fdopen (fd, "w");
        const bool written = out != nullptr && PEM_write_X509 (out, certificate) == 1;
        // fclose also closes fd; the bare descriptor is closed only when fdopen failed.
        if (out != nullptr)
            std::fclose (out);
        else
            close (fd);
        return written;
    }

    SSL_CTX* context = nullptr;
    std::string file;
};

LoopbackHttpServer::LoopbackHttpServer (Responder r, Transport transport)
    : responder (std::move (r)),
      tls (transport == Transport::tls ? std::make_unique<Tls>() : nullptr)
{
    // The listener must exist before the thread starts, because serve() uses it straight away.
    listener = listenOnLoopback (port);
    thread = std::thread ([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // serve() sees stopping within one 10 ms poll, so join returns soon. Held sockets are closed
    // only after that, when no handler can add to them.
    stopping = true;
    thread.join();
    for (int fd : heldOpen)
        close (fd);
    close (listener);
}

std::string LoopbackHttpServer::address() const
{
    return std::string (tls != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string (port);
}

std::string LoopbackHttpServer::certificateFile() const
{
    return tls != nullptr ? tls->file : std::string();
}

// Returns a copy taken under the lock, so the test can read it while the server thread keeps
// appending.
std::vector<HttpRequest> LoopbackHttpServer::requests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return seen;
}

// Polls the atomic count every 2 ms until it reaches n or the deadline passes. A connection counts
// as soon as it is accepted, before its request is read or answered.
bool LoopbackHttpServer::waitForConnections (int n, int timeoutMilliseconds) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
    while (connections() < n)
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

// Takes a free port from the kernel and closes its listener at once, so no socket of this process
// listens there.
std::string LoopbackHttpServer::refusingAddress()
{
    int freePort = 0;
    close (listenOnLoopback (freePort));
    return "http://127.0.0.1:" + std::to_string (freePort);
}

// Clients are handled one after another on this thread, so a slow client delays the next accept by
// up to 2 s per read.
void LoopbackHttpServer::serve()
{
    while (! stopping)
    {
        if (! readable (listener, 10))
            continue;
        const int client = accept (listener, nullptr, nullptr);
        if (client < 0)
            continue;
        ++acceptedConnections;
        handle (client);
    }
}

// One request per connection, read with bounded waits; the answer closes it.
void LoopbackHttpServer::handle (int client)
{
    // With TLS, the handshake, reads and writes go through an SSL session on the same socket;
    // without it, plain recv and send are used.
    SSL* session = nullptr;
    if (tls != nullptr)
    {
        session = SSL_new (tls->context);
        SSL_set_fd (session, client);
    }

    // Waits up to 2 s for data and otherwise returns -1, so a stalled client ends the request
    // instead of blocking the thread.
    const auto receive = [&] (char* buffer, int size)
    {
        if (! readable (client, 2000))
            return -1;
        return session != nullptr ? SSL_read (session, buffer, size) : (int) recv (client, buffer, (size_t) size, 0);
    };
    const auto finish = [&]
    {
        if (session != nullptr)
            SSL_free (session);
        close (client);
    };

    // A client that rejects the certificate ends here.
    if (session != nullptr && SSL_accept (session) != 1)
        return finish();

    // Reads until the blank line that ends the head. A connection that closes or goes quiet before
    // then is dropped and its request is not recorded.
    std::string data;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    while ((headEnd = data.find ("\r\n\r\n")) == std::string::npos)
    {
        const int n = receive (buffer, sizeof (buffer));
        if (n <= 0)
            return finish();
        data.append (buffer, (size_t) n);
    }

    const auto head = data.substr (0, headEnd);
    // A missing Content-Length reads as 0. The body loop stops early if the client goes quiet, and
    // substr then takes only what arrived.
    const auto contentLength = (size_t) std::atoi (headerValue (head, "Content-Length").c_str());
    while (data.size() < headEnd + 4 + contentLength)
    {
        const int n = receive (buffer, sizeof (buffer));
        if (n <= 0)
            break;
        data.append (buffer, (size_t) n);
    }

    // For GET /check?v=1 HTTP/1.1, the method is GET and the target is /check?v=1.
    const auto requestLine = head.substr (0, head.find ("\r\n"));
    HttpRequest request;
    request.method = requestLine.substr (0, requestLine.find (' '));
    const auto targetStart = requestLine.find (' ') + 1;
    request.target = requestLine.substr (targetStart, requestLine.find (' ', targetStart) - targetStart);
    request.contentType = headerValue (head, "Content-Type");
    request.body = data.substr (headEnd + 4, contentLength);
    {
        // The request is recorded before the responder runs, so a test sees it even when the reply
        // is silent.
        const std::lock_guard<std::mutex> guard (lock);
        seen.push_back (request);
    }

    const auto reply = responder (request);
    // SSL_free leaves the socket open because SSL_set_fd does not give the descriptor to the
    // session. The client then waits with no answer until the server is destroyed.
    if (reply.silent)
    {
        if (session != nullptr)
            SSL_free (session);
        const std::lock_guard<std::mutex> guard (lock);
        heldOpen.push_back (client);
        return;
    }

    // Every answer closes the connection after its body, in line with one request per connection.
    std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonFor (reply.status) + "\r\n"
                         + "Content-Length: " + std::to_string (reply.body.size()) + "\r\n"
                         + "Connection: close\r\n";
    if (! reply.location.empty())
        response += "Location: " + reply.location + "\r\n";
    response += "\r\n" + reply.body;

    // MSG_NOSIGNAL stops a client that has already closed from raising SIGPIPE in the test
    // process.
    if (session != nullptr)
        SSL_write (session, response.data(), (int) response.size());
    else
        send (client, response.data(), response.size(), MSG_NOSIGNAL);
    finish();
}
} // namespace quillmar::test
