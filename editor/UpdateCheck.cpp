#include "UpdateCheck.h"

#include "UpdateSite.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <pthread.h>
#include <strings.h>

#include <string>
#include <system_error>
#include <thread>
#include <vector>

// The request is made with libcurl's multi interface directly rather than
// through juce::URL: the framework's stream waits in select() for up to a
// second between looks at a cancellation, and the module's exit has to stop a
// request at once. The request itself is the one the framework would send for
// a form post: POST to the script, "v=<version>" form-encoded in the body, no
// query string, curl's user agent, five redirects at most. A site reached over
// https is never left for plain http.

namespace quillmar
{
void UpdateCheck::cancel() noexcept
{
    cancelled = true;
    const std::lock_guard<std::mutex> lock (wakeLock);
    if (wakeHandle != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (wakeHandle));
}

class UpdateCheckThread
{
public:
    static void run (UpdateCheck& check, const std::string& address, const std::string& userAgent,
                     const UpdateRequestSettings& settings)
    {
        pthread_setname_np (pthread_self(), kUpdateCheckThreadName);

        if (! check.cancelled)
            if (UpdateCheckThread request { check }; request.prepare (address, userAgent, settings))
                request.perform();

        check.ended = true;
    }

    // A check whose thread could not be started: it ends with no answer.
    static void endUnstarted (UpdateCheck& unstarted) { unstarted.ended = true; }

    static std::shared_ptr<const UpdateCheck> settled (bool known)
    {
        auto check = std::make_shared<UpdateCheck>();
        check->answer = known;
        check->ended = true;
        return check;
    }

private:
    explicit UpdateCheckThread (UpdateCheck& c) : check (c) {}

    ~UpdateCheckThread()
    {
        {
            const std::lock_guard<std::mutex> lock (check.wakeLock);
            check.wakeHandle = nullptr;
        }

        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle (multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }

    bool prepare (const std::string& address, const std::string& userAgent, const UpdateRequestSettings& settings)
    {
        easy = curl_easy_init();
        multi = curl_multi_init();
        if (easy == nullptr || multi == nullptr)
            return false;

        const auto body = std::string ("v=") + JucePlugin_VersionString;
        const bool secure = strncasecmp (address.c_str(), "https://", 8) == 0;

        const bool ready =
            curl_easy_setopt (easy, CURLOPT_URL, address.c_str()) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_COPYPOSTFIELDS, body.c_str()) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 5L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) settings.connectionTimeoutMs) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) settings.wholeRequestTimeoutMs) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
            // Ending the request does not wait for a host-name lookup still
            // under way: libcurl leaves its resolver thread to finish alone.
            && curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
            && trust (settings.certificateAuthorities)
            && curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, onHeaderLine) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_HEADERDATA, this) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK
            && curl_multi_add_handle (multi, easy) == CURLM_OK;

        if (ready)
        {
            const std::lock_guard<std::mutex> lock (check.wakeLock);
            check.wakeHandle = multi;
        }

        return ready;
    }

    bool trust (const std::string& certificateAuthorities)
    {
        if (certificateAuthorities.empty())
            return true;
        return curl_easy_setopt (easy, CURLOPT_CAINFO, certificateAuthorities.c_str()) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }

    void perform()
    {
        for (int running = 1; running > 0 && ! check.cancelled && ! answered;)
        {
            if (curl_multi_perform (multi, &running) != CURLM_OK)
                return;
            if (running > 0 && curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
                return;
        }

        if (answered && ! check.cancelled)
            check.answer = true;
    }

    // The status of each response is known once its header block ends. A 202
    // is the whole answer, so the exchange stops there; other statuses go on to
    // a redirect or to a body that onBody refuses.
    static size_t onHeaderLine (char* text, size_t size, size_t count, void* userData)
    {
        auto& self = *static_cast<UpdateCheckThread*> (userData);
        const auto length = size * count;
        const bool endOfHeaders = (length == 2 && text[0] == '\r' && text[1] == '\n') || (length == 1 && text[0] == '\n');

        long status = 0;
        if (endOfHeaders && curl_easy_getinfo (self.easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 202)
        {
            self.answered = true;
            return 0;
        }

        return length;
    }

    // The body is never read: the first byte of it ends the exchange.
    static size_t onBody (char*, size_t, size_t, void*) { return 0; }

    UpdateCheck& check;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    bool answered = false;
};

namespace
{
// Set up with the registry, before the first check thread starts.
class CurlSetUp
{
public:
    CurlSetUp()
    {
        curl_global_init (CURL_GLOBAL_DEFAULT);
        // Read once: curl_version_info rewrites static buffers at every call,
        // which no two threads may do at once.
        userAgent = std::string ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
        keepMappedForGood();
    }

    std::string userAgent;

private:
    // A check ended during a host-name lookup leaves libcurl's resolver thread
    // behind, waiting in the system's lookup and then returning into libcurl.
    // So libcurl stays mapped for the rest of the process, even after the host
    // unloads the plug-in; nothing of the plug-in's own code runs there.
    static void keepMappedForGood()
    {
        Dl_info library {};
        if (dladdr (reinterpret_cast<void*> (&curl_multi_perform), &library) != 0 && library.dli_fname != nullptr)
            dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
};

// Every check whose thread may still run, so the module's exit can end them.
class CheckRegistry
{
public:
    ~CheckRegistry() { cancelAndJoinAll(); }

    std::shared_ptr<UpdateCheck> start (const std::string& address, const UpdateRequestSettings& settings)
    {
        auto check = std::make_shared<UpdateCheck>();
        const std::lock_guard<std::mutex> lock (entriesLock);
        joinEnded();

        try
        {
            entries.push_back ({ check, std::thread ([check, address, userAgent = curl.userAgent, settings]
                                                     { UpdateCheckThread::run (*check, address, userAgent, settings); }) });
        }
        catch (const std::system_error&)
        {
            UpdateCheckThread::endUnstarted (*check);
        }

        return check;
    }

    void cancelAndJoinAll()
    {
        std::vector<Entry> leaving;
        {
            const std::lock_guard<std::mutex> lock (entriesLock);
            leaving.swap (entries);
        }

        for (auto& entry : leaving)
            entry.check->cancel();
        for (auto& entry : leaving)
            entry.thread.join();
    }

private:
    struct Entry
    {
        std::shared_ptr<UpdateCheck> check;
        std::thread thread;
    };

    // Threads that have ended are joined at the next start, so the list stays short.
    void joinEnded()
    {
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->check->hasEnded())
            {
                it->thread.join();
                it = entries.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    const CurlSetUp curl;
    std::mutex entriesLock;
    std::vector<Entry> entries;
};

std::atomic<bool> registryCreated { false };

CheckRegistry& registry()
{
    static CheckRegistry checks;
    registryCreated = true;
    return checks;
}

std::atomic<int> instancesAlive { 0 };
} // namespace

UpdateAnswer& UpdateAnswer::operator= (bool known)
{
    check = UpdateCheckThread::settled (known);
    return *this;
}

std::shared_ptr<UpdateCheck> startUpdateCheck (const juce::String& siteRoot, UpdateRequestSettings settings)
{
    if (siteRoot.isEmpty())
    {
        auto off = std::make_shared<UpdateCheck>();
        UpdateCheckThread::endUnstarted (*off);
        return off;
    }

    return registry().start (updateScriptAddress (siteRoot).toStdString(), settings);
}

void cancelAndJoinUpdateChecks()
{
    // A module that never checked has nothing to end and no reason to set up libcurl.
    if (registryCreated)
        registry().cancelAndJoinAll();
}

UpdateCheckHold::UpdateCheckHold() noexcept
{
    ++instancesAlive;
}

UpdateCheckHold::~UpdateCheckHold()
{
    if (--instancesAlive == 0)
        cancelAndJoinUpdateChecks();
}
} // namespace quillmar
