// The update check against a loopback server: the request it sends, how each
// answer is read, the bound on a server that never answers, cancelling,
// certificate checks and redirects, and a host-name lookup that hangs. No test
// leaves this machine.

#include "LoopbackHttpServer.h"

#include <HangingLookup.h>
#include <ThreadNames.h>
#include <editor/UpdateCheck.h>

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

using quillmar::test::HttpReply;
using quillmar::test::HttpRequest;
using quillmar::test::LoopbackHttpServer;
using quillmar::test::answer;
using quillmar::test::noAnswer;
using quillmar::test::redirectTo;

// Counts every call of curl_version_info in the process, from any test, so
// LibcurlsVersionIsReadOnce also counts calls made by earlier tests.
std::atomic<int> versionInfoCalls { 0 };

// Every call of libcurl's curl_version_info in this program comes here first.
extern "C" curl_version_info_data* curl_version_info (CURLversion age)
{
    using VersionInfo = curl_version_info_data* (*) (CURLversion);
    // RTLD_NEXT finds the next definition after this one, libcurl's own; the function-local static
    // looks it up on the first call only.
    static const auto libcurls = reinterpret_cast<VersionInfo> (dlsym (RTLD_NEXT, "curl_version_info"));
    // Counted before forwarding, so each call passed through counts once, whatever libcurl
    // returns.
    ++versionInfoCalls;
    return libcurls (age);
}

namespace
{
// Waits, bounded, for the check to end; true when it did.
bool waitForEnd (const quillmar::UpdateCheck& check, int timeoutMilliseconds = 10000)
{
    // Polls hasEnded every 2 ms until the deadline; with the default of 10000 ms, a check that
    // never ends fails the caller's assertion after about ten seconds instead of stalling the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
    while (! check.hasEnded())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

int checkThreads()
{
    // Counts live threads carrying the update check's thread name, which is how these tests tell
    // whether a check's thread still runs.
    return quillmar::test::threadsNamed (quillmar::kUpdateCheckThreadName);
}

class UpdateCheck : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Every test ends by cancelling and joining all checks, so a waiting check cannot spill
        // into the next test, and the count afterwards must be 0.
        quillmar::cancelAndJoinUpdateChecks();
        EXPECT_EQ (checkThreads(), 0);
    }
};

TEST_F (UpdateCheck, SendsThePostTheUpdateScriptExpects)
{
    LoopbackHttpServer server ([] (const HttpRequest&) { return answer (200); });
    // The script name is appended to the site's path: a site ending in /mirror is asked for
    // /mirror/quillmar_update.php.
    auto check = quillmar::startUpdateCheck (server.address() + "/mirror");
    ASSERT_TRUE (waitForEnd (*check));

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    // Exactly one POST, with the version as a form field under the form content type.
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/mirror/quillmar_update.php");
    EXPECT_EQ (requests[0].body, "v=1.1.0");
    EXPECT_EQ (requests[0].contentType, "application/x-www-form-urlencoded");
}

TEST_F (UpdateCheck, OnlyA202MeansANewerVersion)
{
    struct Case
    {
        const char* name;
        std::function<HttpReply (const HttpRequest&)> answer;
        bool update;
    };
    // The answer is read from the status alone: a 100000-byte body does not spoil a 202, and a 200
    // whose body is the text 202 is still no update. Redirects are followed and the last status
    // counts.
    const Case cases[] = {
        { "202 without body", [] (const HttpRequest&) { return answer (202); }, true },
        { "202 with body", [] (const HttpRequest&) { return answer (202, std::string (100000, 'x')); }, true },
        { "200", [] (const HttpRequest&) { return answer (200, "202"); }, false },
        { "404", [] (const HttpRequest&) { return answer (404, "not here"); }, false },
        { "500", [] (const HttpRequest&) { return answer (500); }, false },
        { "redirect to a 202",
          [] (const HttpRequest& request) {
              // The first request gets the redirect and the moved target the final answer, so the
              // redirect by itself never decides the outcome.
              return request.target == "/quillmar_update.php" ? redirectTo ("/moved/quillmar_update.php")
                                                               : answer (202);
          },
          true },
        { "redirect to a 200",
          [] (const HttpRequest& request) {
              return request.target == "/quillmar_update.php" ? redirectTo ("/moved/quillmar_update.php")
                                                               : answer (200);
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackHttpServer server (c.answer);
        auto check = quillmar::startUpdateCheck (server.address());
        ASSERT_TRUE (waitForEnd (*check));
        EXPECT_EQ (check->updateAvailable(), c.update);
        // At least one connection shows the check reached the server, so a false result is the
        // server's answer, not a failure to connect.
        EXPECT_GE (server.connections(), 1);
    }
}

TEST_F (UpdateCheck, RedirectsStopAfterFive)
{
    // Six hops would reach the 202; five are followed at most.
    LoopbackHttpServer chain ([] (const HttpRequest& request) {
        // The first target counts as hop 0 and /hopN is read from its fifth character on; hops 0
        // to 5 each redirect onward, so reaching hop 6 takes six redirects.
        const auto hop = request.target == "/quillmar_update.php" ? 0 : std::stoi (request.target.substr (4));
        return hop == 6 ? answer (202) : redirectTo ("/hop" + std::to_string (hop + 1));
    });
    auto check = quillmar::startUpdateCheck (chain.address());
    ASSERT_TRUE (waitForEnd (*check));
    // Five followed redirects give six requests, the last for /hop5, whose redirect to /hop6 is
    // not followed, so no 202 is seen.
    EXPECT_FALSE (check->updateAvailable());
    EXPECT_EQ (chain.requests().size(), 6u);
}

TEST_F (UpdateCheck, AnHttpsSiteIsNeverLeftForHttp)
{
    // A plain http server that answers 202 to anything: any connection to it shows the check
    // switched from https to http.
    LoopbackHttpServer plain ([] (const HttpRequest&) { return answer (202); });
    const auto plainScript = plain.address() + "/quillmar_update.php";
    // Only the moved script answers 202, so the staying check sees it through a redirect alone.
    LoopbackHttpServer secure (
        [&] (const HttpRequest& request) {
            return request.target == "/quillmar_update.php"        ? redirectTo (plainScript)
                 : request.target == "/secure/quillmar_update.php" ? redirectTo ("/moved/quillmar_update.php")
                 : request.target == "/moved/quillmar_update.php"  ? answer (202)
                                                                   : answer (404);
        },
        LoopbackHttpServer::Transport::tls);

    // The loopback TLS server's own certificate file as the authority, so its certificate passes
    // verification.
    quillmar::UpdateRequestSettings trustingTheServer;
    trustingTheServer.certificateAuthorities = secure.certificateFile();

    // Over https to https, the redirect is followed to the 202.
    auto staying = quillmar::startUpdateCheck (secure.address() + "/secure", trustingTheServer);
    ASSERT_TRUE (waitForEnd (*staying));
    EXPECT_TRUE (staying->updateAvailable());
    // Exactly two requests: the starting script and the moved one it redirected to.
    const auto followed = secure.requests();
    ASSERT_EQ (followed.size(), 2u);
    EXPECT_EQ (followed[0].target, "/secure/quillmar_update.php");
    EXPECT_EQ (followed[1].target, "/moved/quillmar_update.php");

    // From the root the secure server redirects straight to the http script; the check must stop
    // there and report no update.
    auto leaving = quillmar::startUpdateCheck (secure.address(), trustingTheServer);
    ASSERT_TRUE (waitForEnd (*leaving));
    EXPECT_FALSE (leaving->updateAvailable());
    EXPECT_EQ (plain.connections(), 0) << "the check left https for http";
}

TEST_F (UpdateCheck, LibcurlsVersionIsReadOnce)
{
    LoopbackHttpServer server ([] (const HttpRequest&) { return answer (200); });
    // Three checks in a row, yet libcurl's version may be read at most once in the whole process.
    for (int i = 0; i < 3; ++i)
    {
        auto check = quillmar::startUpdateCheck (server.address());
        ASSERT_TRUE (waitForEnd (*check));
    }
    EXPECT_LE (versionInfoCalls.load(), 1);
}

TEST_F (UpdateCheck, RefusedConnectionMeansNoUpdate)
{
    // A refused connection ends the check without an update.
    auto check = quillmar::startUpdateCheck (LoopbackHttpServer::refusingAddress());
    ASSERT_TRUE (waitForEnd (*check));
    EXPECT_FALSE (check->updateAvailable());
}

TEST_F (UpdateCheck, ServerThatNeverAnswersIsLeftAtTheBound)
{
    LoopbackHttpServer server ([] (const HttpRequest&) { return noAnswer(); });
    // As the cases in TheRequestsBoundsHold show, the first field bounds the connection and the
    // second the whole request, so here the connect succeeds and the 300 ms whole-request bound
    // ends the wait.
    auto check = quillmar::startUpdateCheck (server.address(), { 3000, 300, {} });

    // Waiting for the connection first makes the hasEnded check below meaningful: the request is
    // really under way.
    ASSERT_TRUE (server.waitForConnections (1));
    EXPECT_FALSE (check->hasEnded());
    // 5000 ms leaves room above the 300 ms bound while staying well below the default wait.
    ASSERT_TRUE (waitForEnd (*check, 5000)) << "the whole request is bounded";
    EXPECT_FALSE (check->updateAvailable());
}

TEST_F (UpdateCheck, CancelAndJoinEndsChecksThatWait)
{
    LoopbackHttpServer server ([] (const HttpRequest&) { return noAnswer(); });
    // Two checks both held by the silent server, each on its own thread, as the count of 2 below
    // shows.
    std::shared_ptr<quillmar::UpdateCheck> checks[] = { quillmar::startUpdateCheck (server.address()),
                                                        quillmar::startUpdateCheck (server.address()) };
    ASSERT_TRUE (server.waitForConnections (2));
    ASSERT_EQ (checkThreads(), 2);

    // Must both stop and join: afterwards no check thread remains, and each check reports that it
    // ended with no update.
    quillmar::cancelAndJoinUpdateChecks();

    EXPECT_EQ (checkThreads(), 0);
    for (const auto& check : checks)
    {
        EXPECT_TRUE (check->hasEnded());
        EXPECT_FALSE (check->updateAvailable());
    }
}

TEST_F (UpdateCheck, EmptySiteStartsNothing)
{
    LoopbackHttpServer server ([] (const HttpRequest&) { return answer (202); });
    // An empty site starts no thread; the check returned has already ended, with no update.
    auto check = quillmar::startUpdateCheck ("");
    EXPECT_TRUE (check->hasEnded());
    EXPECT_FALSE (check->updateAvailable());
    EXPECT_EQ (checkThreads(), 0);
}

TEST_F (UpdateCheck, SelfSignedCertificateCountsAsNoAnswer)
{
    // A TLS server with a self-signed certificate the check is not told to trust.
    LoopbackHttpServer server ([] (const HttpRequest&) { return answer (202); },
                               LoopbackHttpServer::Transport::tls);

    // The server does answer 202 to a client that skips the certificate check.
    {
        CURL* trusting = curl_easy_init();
        const auto address = server.address() + "/quillmar_update.php";
        curl_easy_setopt (trusting, CURLOPT_URL, address.c_str());
        curl_easy_setopt (trusting, CURLOPT_POSTFIELDS, "v=1.1.0");
        // Verification is turned off for this client only, to show the server itself answers 202
        // and records the one request.
        curl_easy_setopt (trusting, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt (trusting, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt (trusting, CURLOPT_TIMEOUT_MS, 5000L);
        long status = 0;
        EXPECT_EQ (curl_easy_perform (trusting), CURLE_OK);
        curl_easy_getinfo (trusting, CURLINFO_RESPONSE_CODE, &status);
        EXPECT_EQ (status, 202);
        curl_easy_cleanup (trusting);
    }
    ASSERT_EQ (server.requests().size(), 1u);

    // With default settings the check connects, making the second connection, but fails
    // verification before sending, so the request count stays at 1 and no update is reported.
    auto check = quillmar::startUpdateCheck (server.address());
    ASSERT_TRUE (waitForEnd (*check));
    EXPECT_FALSE (check->updateAvailable());
    EXPECT_EQ (server.connections(), 2);
    EXPECT_EQ (server.requests().size(), 1u) << "no request goes to an unverified server";
}
} // namespace

namespace
{
// Set in the child just before std::exit, so the exit handler can time how long the exit handling
// took.
std::chrono::steady_clock::time_point exitCalled;

// Registered before the first check starts, so it runs at exit after the
// checks' own exit handling: by then no check thread may be left, within 1 s.
void expectNoCheckLeftAtExit()
{
    const auto elapsed = std::chrono::steady_clock::now() - exitCalled;
    // A thread still named as a check, or an exit held for more than a second, ends the child with
    // code 2 or 3 through _Exit, which skips the remaining handlers; EXPECT_EXIT wants 0, so
    // either fails the test.
    if (checkThreads() != 0)
    {
        std::fputs ("a check thread outlived the exit handling\n", stderr);
        std::_Exit (2);
    }
    if (elapsed > std::chrono::seconds (1))
    {
        std::fputs ("the exit waited for the check\n", stderr);
        std::_Exit (3);
    }
}

// A process that ends while a check of the site is still under way.
void exitWhileACheckIsUnderWay (const std::string& site, const std::function<bool()>& underWay)
{
    // The threadsafe style runs the child as a fresh run of this test from its start, so the child
    // builds its own server and checks.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child exits 0 only if the check was under way when exit was called: underWay() held, the
    // check had not ended and exactly one check thread ran; otherwise it exits 1.
    EXPECT_EXIT (
        {
            std::atexit (expectNoCheckLeftAtExit);
            auto check = quillmar::startUpdateCheck (site);
            const bool waiting = underWay() && ! check->hasEnded() && checkThreads() == 1;
            exitCalled = std::chrono::steady_clock::now();
            std::exit (waiting ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

// The server never answers, so at exit the check is still waiting for the reply.
TEST (UpdateCheckAtExit, ProcessExitEndsAWaitingCheck)
{
    LoopbackHttpServer server ([] (const HttpRequest&) { return noAnswer(); });
    exitWhileACheckIsUnderWay (server.address(), [&] { return server.waitForConnections (1); });
}

//==============================================================================
class UpdateCheckWhileALookupHangs : public UpdateCheck
{
protected:
    // As the message says, a negative count means the hanging resolver is not preloaded, and the
    // tests below need it.
    void SetUp() override { ASSERT_GE (quillmar::test::hangingLookups(), 0) << "needs the hanging resolver preloaded, as ctest runs it"; }
};

TEST_F (UpdateCheckWhileALookupHangs, CancelAndJoinReturnsAtOnce)
{
    // waitForHangingLookup confirms the check is stuck inside the host-name lookup before it is
    // cancelled.
    auto check = quillmar::startUpdateCheck (quillmar::test::kSiteWhoseLookupHangs);
    ASSERT_TRUE (quillmar::test::waitForHangingLookup());

    const auto start = std::chrono::steady_clock::now();
    // The join must not wait for the lookup: cancelling returns within a second while the lookup
    // is still hanging, as the last check shows.
    quillmar::cancelAndJoinUpdateChecks();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_LT (elapsed.count(), 1000.0) << "milliseconds";
    EXPECT_TRUE (check->hasEnded());
    EXPECT_EQ (checkThreads(), 0);
    EXPECT_GE (quillmar::test::hangingLookups(), 1) << "the lookup itself still hangs";
}

TEST_F (UpdateCheckWhileALookupHangs, TheRequestsBoundsHold)
{
    struct Case
    {
        const char* name;
        quillmar::UpdateRequestSettings settings;
        int boundMs;
    };
    // Each case makes one bound the smaller: 300 ms to connect, or 400 ms for the whole request.
    // The check must end no sooner than that bound and within 1500 ms after it, even though the
    // lookup never returns.
    const Case cases[] = {
        { "connection time-out", { 300, 10000, {} }, 300 },
        { "whole request", { 3000, 400, {} }, 400 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto start = std::chrono::steady_clock::now();
        auto check = quillmar::startUpdateCheck (quillmar::test::kSiteWhoseLookupHangs, c.settings);
        ASSERT_TRUE (waitForEnd (*check, c.boundMs + 1500)) << "the lookup held the check past its bound";
        EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (c.boundMs));
        EXPECT_FALSE (check->updateAvailable());
    }
}

TEST_F (UpdateCheckWhileALookupHangs, ProcessExitEndsTheCheckAtOnce)
{
    // The same exit check as above, with the check stuck in the host-name lookup rather than
    // waiting for a reply.
    exitWhileACheckIsUnderWay (quillmar::test::kSiteWhoseLookupHangs, [] { return quillmar::test::waitForHangingLookup(); });
}
} // namespace
