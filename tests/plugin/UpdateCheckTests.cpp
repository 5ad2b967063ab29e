// The update check against a loopback server: the request it sends, how each
// answer is read, the bound on a server that never answers, cancelling, and
// certificate checks. No test leaves this machine.

#include "LoopbackHttpServer.h"

#include <ThreadNames.h>
#include <editor/UpdateCheck.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using quillmar::test::HttpReply;
using quillmar::test::HttpRequest;
using quillmar::test::LoopbackHttpServer;
using quillmar::test::answer;
using quillmar::test::noAnswer;
using quillmar::test::redirectTo;

namespace
{
// Waits, bounded, for the check to end; true when it did.
bool waitForEnd (const quillmar::UpdateCheck& check, int timeoutMilliseconds = 10000)
{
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
    return quillmar::test::threadsNamed (quillmar::kUpdateCheckThreadName);
}

class UpdateCheck : public ::testing::Test
{
protected:
    void TearDown() override
    {
        quillmar::cancelAndJoinUpdateChecks();
        EXPECT_EQ (checkThreads(), 0);
    }
};

TEST_F (UpdateCheck, SendsThePostTheUpdateScriptExpects)
{
    LoopbackHttpServer server ([] (const HttpRequest&) { return answer (200); });
    auto check = quillmar::startUpdateCheck (server.address() + "/mirror");
    ASSERT_TRUE (waitForEnd (*check));

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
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
    const Case cases[] = {
        { "202 without body", [] (const HttpRequest&) { return answer (202); }, true },
        { "202 with body", [] (const HttpRequest&) { return answer (202, std::string (100000, 'x')); }, true },
        { "200", [] (const HttpRequest&) { return answer (200, "202"); }, false },
        { "404", [] (const HttpRequest&) { return answer (404, "not here"); }, false },
        { "500", [] (const HttpRequest&) { return answer (500); }, false },
        { "redirect to a 202",
          [] (const HttpRequest& request) {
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
        EXPECT_GE (server.connections(), 1);
    }
}

TEST_F (UpdateCheck, RedirectsStopAfterFive)
{
    // Six hops would reach the 202; five are followed at most.
    LoopbackHttpServer chain ([] (const HttpRequest& request) {
        const auto hop = request.target == "/quillmar_update.php" ? 0 : std::stoi (request.target.substr (4));
        return hop == 6 ? answer (202) : redirectTo ("/hop" + std::to_string (hop + 1));
    });
    auto check = quillmar::startUpdateCheck (chain.address());
    ASSERT_TRUE (waitForEnd (*check));
    EXPECT_FALSE (check->updateAvailable());
    EXPECT_EQ (chain.requests().size(), 6u);
}

TEST_F (UpdateCheck, RefusedConnectionMeansNoUpdate)
{
    auto check = quillmar::startUpdateCheck (LoopbackHttpServer::refusingAddress());
    ASSERT_TRUE (waitForEnd (*check));
    EXPECT_FALSE (check->updateAvailable());
}

TEST_F (UpdateCheck, ServerThatNeverAnswersIsLeftAtTheBound)
{
    LoopbackHttpServer server ([] (const HttpRequest&) { return noAnswer(); });
    auto check = quillmar::startUpdateCheck (server.address(), { 3000, 300 });

    ASSERT_TRUE (server.waitForConnections (1));
    EXPECT_FALSE (check->hasEnded());
    ASSERT_TRUE (waitForEnd (*check, 5000)) << "the whole request is bounded";
    EXPECT_FALSE (check->updateAvailable());
}

TEST_F (UpdateCheck, CancelAndJoinEndsChecksThatWait)
{
    LoopbackHttpServer server ([] (const HttpRequest&) { return noAnswer(); });
    std::shared_ptr<quillmar::UpdateCheck> checks[] = { quillmar::startUpdateCheck (server.address()),
                                                        quillmar::startUpdateCheck (server.address()) };
    ASSERT_TRUE (server.waitForConnections (2));
    ASSERT_EQ (checkThreads(), 2);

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
    auto check = quillmar::startUpdateCheck ("");
    EXPECT_TRUE (check->hasEnded());
    EXPECT_FALSE (check->updateAvailable());
    EXPECT_EQ (checkThreads(), 0);
}

TEST_F (UpdateCheck, SelfSignedCertificateCountsAsNoAnswer)
{
    LoopbackHttpServer server ([] (const HttpRequest&) { return answer (202); },
                               LoopbackHttpServer::Transport::selfSignedTls);

    // The server does answer 202 to a client that skips the certificate check.
    {
        CURL* trusting = curl_easy_init();
        const auto address = server.address() + "/quillmar_update.php";
        curl_easy_setopt (trusting, CURLOPT_URL, address.c_str());
        curl_easy_setopt (trusting, CURLOPT_POSTFIELDS, "v=1.1.0");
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

    auto check = quillmar::startUpdateCheck (server.address());
    ASSERT_TRUE (waitForEnd (*check));
    EXPECT_FALSE (check->updateAvailable());
    EXPECT_EQ (server.connections(), 2);
    EXPECT_EQ (server.requests().size(), 1u) << "no request goes to an unverified server";
}
} // namespace

namespace
{
// A process that ends while a check still waits ends cleanly: the check is
// cancelled and its thread joined before the statics it uses go away.
TEST (UpdateCheckAtExit, ProcessExitEndsAWaitingCheck)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    LoopbackHttpServer server ([] (const HttpRequest&) { return noAnswer(); });
    EXPECT_EXIT (
        {
            auto check = quillmar::startUpdateCheck (server.address());
            const bool reached = server.waitForConnections (1);
            std::exit (reached && ! check->hasEnded() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace
