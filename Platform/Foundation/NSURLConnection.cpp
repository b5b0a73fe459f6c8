/*
 * Runs HTTP and HTTPS loads through one libcurl multi handle on a single background thread and
 * reports them to delegates. Start, Cancel and the delegates' answers queue work under the
 * loader's lock; the loading thread takes it at the top of each pass, drives curl and turns its
 * callbacks into blocks for Post. Post hands a block to the connection's run loop, or runs it on
 * the loading thread for the synchronous and queue-completed forms. A redirect or 401 the delegate
 * decides is held: its transfer leaves the multi handle and waits until an answer resumes or ends
 * it.
 */
#include "Platform/Foundation/NSURLConnection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <map>
#include <strings.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <curl/curl.h>

#include "Platform/Foundation/NSOperationQueue.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSURLCache.h"

const char* const NSURLErrorDomain = "NSURLErrorDomain";
const char* const NSURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
const char* const NSURLAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";
const char* const NSURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";

namespace
{
// The values travel as plain int through AnswerChallenge and PendingAnswer. kAnswerContinue also
// serves a held redirect: in both cases the held response and body become the load's result.
enum ChallengeAnswer
{
    kAnswerUseCredential,
    kAnswerContinue,
    kAnswerCancel,
    // The delegate's next request for a held redirect.
    kAnswerFollow,
};

const char* const kCertificateStore = "/etc/ssl/certs/ca-certificates.crt";

// Header values arrive with their line ending, which goes here along with other outer whitespace;
// text of whitespace alone gives an empty string. The cast is needed because isspace is undefined
// for negative char values.
std::string Trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace((unsigned char)text[begin]))
        ++begin;
    while (end > begin && std::isspace((unsigned char)text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Folds curl's codes into fewer NSURL ones. A code without a case stays kNSURLErrorUnknown, but
// the description still carries curl's own text for it.
NSError ErrorOfCurl(CURLcode code)
{
    int nsCode = kNSURLErrorUnknown;
    switch (code)
    {
        case CURLE_UNSUPPORTED_PROTOCOL: nsCode = kNSURLErrorUnsupportedURL; break;
        case CURLE_URL_MALFORMAT: nsCode = kNSURLErrorBadURL; break;
        case CURLE_COULDNT_RESOLVE_HOST: nsCode = kNSURLErrorCannotFindHost; break;
        case CURLE_COULDNT_CONNECT: nsCode = kNSURLErrorCannotConnectToHost; break;
        case CURLE_OPERATION_TIMEDOUT: nsCode = kNSURLErrorTimedOut; break;
        case CURLE_PEER_FAILED_VERIFICATION: nsCode = kNSURLErrorServerCertificateUntrusted; break;
        case CURLE_SSL_CONNECT_ERROR: nsCode = kNSURLErrorSecureConnectionFailed; break;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE: nsCode = kNSURLErrorNetworkConnectionLost; break;
        case CURLE_WEIRD_SERVER_REPLY: nsCode = kNSURLErrorBadServerResponse; break;
        default: break;
    }
    return NSError{NSURLErrorDomain, nsCode, curl_easy_strerror(code)};
}

// One load on the loading thread, with the easy handle it runs on.
struct Transfer
{
    // Keeps the connection alive while the transfer is in the loader's map, so the loading thread
    // can use raw connection pointers until Drop.
    std::shared_ptr<NSURLConnection> connection;
    // The request of the current hop; it departs from the connection's original once a redirect is
    // followed through the delegate. Curl reads the body straight from here, so it may change only
    // while the handle is off the multi handle.
    NSURLRequest request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    NSHTTPHeaderFields responseHeaders;
    bool responseSent = false;
    // A 401 whose challenge goes to the delegate: its body waits here.
    bool held = false;
    std::string heldBody;
    NSHTTPURLResponse response;
    // Filled for GET only, alongside the chunks posted to the delegate; Complete offers it to the
    // cache.
    std::string cacheBody;
    NSURLProtectionSpace space;
    // Credentials tried so far. It is reported as the previous failure count: 0 at the first
    // challenge, 1 when the first credential was refused.
    int credentialAttempts = 0;
    bool hasCredential = false;
    NSURLCredential credential;
    // A redirect the delegate decides: held like a challenge until it answers.
    bool redirectHeld = false;
    std::string redirectURL;
    // Counts the hops the delegate decided; curl keeps its own count of those it follows by
    // itself.
    int redirects = 0;
    // The highest upload total reported so far, from which OnProgress works out each step.
    curl_off_t bodySent = 0;
};

bool IsLoadableScheme(const std::string& url)
{
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

class Loader
{
public:
    static Loader& Shared()
    {
        // Never destroyed: loads may still run while the process exits.
        static Loader* s_Loader = [] {
            Loader* loader = new Loader();
            // The release pairs with the acquire in IfStarted: a thread that sees the pointer also
            // sees the finished object.
            s_Started.store(loader, std::memory_order_release);
            return loader;
        }();
        return *s_Loader;
    }

    // The loader when a load has started it, else null (and nothing to wait for).
    static Loader* IfStarted() { return s_Started.load(std::memory_order_acquire); }

    // Returns false on timeout. The queues are tested as well as m_Idle, because work queued since
    // the last pass is not yet reflected in the flag. Blocks posted to run loops may still be
    // waiting when this returns true. Called on the thread whose loop has to answer a held
    // transfer, it waits out the whole timeout.
    bool WaitUntilIdle(std::chrono::duration<double> timeout)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        // A pass now rather than at the end of the poll's wait.
        curl_multi_wakeup(m_Multi);
        return m_IdleChanged.wait_for(lock, timeout, [this] {
            return m_Idle && m_Adds.empty() && m_Removes.empty() && m_Answers.empty();
        });
    }

    void Add(std::shared_ptr<NSURLConnection> connection)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Adds.push_back(std::move(connection));
        // This is the one multi call curl permits from other threads while the loading thread uses
        // the handle. A wakeup sent before the poll begins still ends that poll at once, so the
        // new entry is not left waiting.
        curl_multi_wakeup(m_Multi);
    }

    // Removes and answers hold their connection until the loading thread
    // takes them: a connection freed with its remove still pending could be
    // followed by a new one at the same address, whose transfer the remove
    // would then silently drop.
    void Remove(std::shared_ptr<NSURLConnection> connection)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Removes.push_back(std::move(connection));
        curl_multi_wakeup(m_Multi);
    }

    // The credential matters only with kAnswerUseCredential and next only with kAnswerFollow;
    // other answers pass empty ones.
    void Answer(std::shared_ptr<NSURLConnection> connection, int answer, const NSURLCredential& credential,
        const NSURLRequest& next = NSURLRequest())
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Answers.push_back(PendingAnswer{std::move(connection), answer, credential, next});
        curl_multi_wakeup(m_Multi);
    }

private:
    struct PendingAnswer
    {
        std::shared_ptr<NSURLConnection> connection;
        int answer;
        NSURLCredential credential;
        NSURLRequest next;
    };

    // The multi handle has to exist before the thread starts, as Run uses it at once. The thread
    // can be detached because the loader it works on is never destroyed.
    Loader()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_Multi = curl_multi_init();
        std::thread([this] { Run(); }).detach();
    }

    // One pass takes the queued requests, lets curl move its transfers, finishes those that are
    // done, publishes the idle state and sleeps until there is more to do. Delegates of inline
    // connections run inside the pass, so a slow one delays the other loads.
    void Run()
    {
        for (;;)
        {
            TakeRequests();
            int running = 0;
            curl_multi_perform(m_Multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(m_Multi, &left))
            {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
                // The result is passed by value because taking the handle off the multi handle, as
                // Finish does, invalidates the message.
                if (transfer != nullptr)
                    Finish(transfer, message->data.result);
            }
            {
                // Every transfer this pass ended is freed by now.
                std::lock_guard<std::mutex> lock(m_Lock);
                // A held transfer stays in the map, so the loader does not count as idle while a
                // delegate is still deciding.
                m_Idle = m_Transfers.empty();
                m_IdleChanged.notify_all();
            }
            // Socket activity, a curl timer or a wakeup ends the wait early; 1000 ms is the upper
            // bound for one sleep.
            curl_multi_poll(m_Multi, nullptr, 0, 1000, nullptr);
        }
    }

    // The lists are swapped out under the lock and handled without it. Threads that queue work are
    // not blocked meanwhile, and releasing the last reference to a connection cannot run its
    // delegate's destructor under the lock.
    void TakeRequests()
    {
        std::vector<std::shared_ptr<NSURLConnection>> adds;
        std::vector<std::shared_ptr<NSURLConnection>> removes;
        std::vector<PendingAnswer> answers;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            adds.swap(m_Adds);
            removes.swap(m_Removes);
            answers.swap(m_Answers);
            // Cleared under the same lock that empties the queues; otherwise a waiter could see
            // empty queues with an old true flag and return before the work had begun.
            if (!adds.empty() || !removes.empty() || !answers.empty())
                m_Idle = false;
        }
        for (auto& connection : adds)
            Begin(std::move(connection));
        // A connection started and cancelled between two passes is in both lists: Begin skips it
        // as cancelled and Drop finds nothing. An answer for a transfer dropped here is ignored in
        // the same way by ApplyAnswer.
        for (const auto& connection : removes)
            Drop(connection.get());
        for (const PendingAnswer& answer : answers)
            ApplyAnswer(answer);
    }

    void Begin(std::shared_ptr<NSURLConnection> connection)
    {
        // When Start and Cancel race, the remove can be queued ahead of the add and find no
        // transfer. This check then keeps the cancelled load from starting.
        if (connection->IsCancelled())
            return;
        auto transfer = std::make_unique<Transfer>();
        transfer->connection = connection;
        transfer->request = connection->GetOriginalRequest();
        transfer->easy = curl_easy_init();
        Configure(*transfer);
        curl_multi_add_handle(m_Multi, transfer->easy);
        // The unique_ptr keeps the Transfer at a fixed address, which matters because curl holds
        // pointers to it as private and callback data.
        m_Transfers[connection.get()] = std::move(transfer);
    }

    // Sets up the handle from the transfer's request and credential. It runs again for each
    // further attempt or hop on the same handle, so options that vary between them have to be set
    // both ways, and the handle must be off the multi handle at that time.
    void Configure(Transfer& t)
    {
        CURL* easy = t.easy;
        const NSURLRequest& request = t.request;
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
        // Keeps curl from using signals for timeouts, which is unsuitable in a process with
        // several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        const unsigned answered = t.connection->GetAnsweredCallbacks();
        // A delegate that decides redirects gets curl's own following turned off, so the 3xx
        // response reaches SendResponse. Otherwise curl follows by itself, up to the limit below.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, (answered & NSURLConnectionDelegate::kWillSendRequest) ? 0L : 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, (long)NSURLConnection::kMaxRedirects);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // If the store cannot be read, curl's built-in default location applies; peer and host
        // name checks stay on either way.
        if (access(kCertificateStore, R_OK) == 0)
            curl_easy_setopt(easy, CURLOPT_CAINFO, kCertificateStore);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        // There is no limit on the whole load, only on connecting and on stalling below one byte
        // per second. 2.5 seconds gives 2500 ms to connect and 3 seconds of stall; the stall time
        // rounds up because 0 would switch that check off.
        const double timeout = request.timeoutInterval > 0.0 ? request.timeoutInterval : NSURLRequest::kDefaultTimeoutInterval;
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, (long)(timeout * 1000.0));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, (long)std::max(1.0, std::ceil(timeout)));
        if (request.httpMethod == "GET")
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        else
        {
            // Setting the post fields makes curl send a POST; for other methods this replaces just
            // the verb, and the body is still sent.
            if (request.httpMethod != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.httpMethod.c_str());
            // Curl keeps this pointer and does not copy the body. The explicit size lets the body
            // contain zero bytes, where curl would otherwise stop at the first one.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.httpBody.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)request.httpBody.size());
        }
        curl_slist_free_all(t.headerList);
        // A name with nothing after the colon removes a header curl would add itself. Without
        // Expect, larger uploads start at once and do not wait for a 100 response.
        t.headerList = curl_slist_append(nullptr, "Expect:");
        for (const auto& field : request.headers)
        {
            // A credential that answers a challenge replaces the request's
            // own authorization.
            if (t.hasCredential && strcasecmp(field.first.c_str(), "Authorization") == 0)
                continue;
            t.headerList = curl_slist_append(t.headerList, (field.first + ": " + field.second).c_str());
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        // OnProgress posts without testing the delegate's mask, so it may be installed only when
        // this is true.
        const bool reportsUpload = (answered & NSURLConnectionDelegate::kDidSendBodyData) && !request.httpBody.empty();
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, reportsUpload ? 0L : 1L);
        if (reportsUpload)
        {
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
        }
        if (t.hasCredential)
        {
            curl_easy_setopt(easy, CURLOPT_USERNAME, t.credential.user.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, t.credential.password.c_str());
            const bool digest = t.space.authenticationMethod == NSURLAuthenticationMethodHTTPDigest;
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, (long)(digest ? CURLAUTH_DIGEST : CURLAUTH_BASIC));
        }
    }

    // Curl calls this once per header line, status lines included. Returning anything but the full
    // length would abort the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user)
    {
        Transfer& t = *static_cast<Transfer*>(user);
        const std::string line(data, size * count);
        // A status line opens a new response, so fields from an interim response or an earlier hop
        // are dropped and only the last set remains.
        if (line.compare(0, 5, "HTTP/") == 0)
            t.responseHeaders.clear();
        else
        {
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                t.responseHeaders.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        return size * count;
    }

    static size_t OnData(char* data, size_t size, size_t count, void* user)
    {
        Transfer& t = *static_cast<Transfer*>(user);
        const size_t length = size * count;
        // Comes first so that the response is posted ahead of its data, and because it decides
        // whether this body is held.
        SendResponse(t);
        if (t.held)
        {
            t.heldBody.append(data, length);
            return length;
        }
        if (t.request.httpMethod == "GET")
            t.cacheBody.append(data, length);
        // Curl's buffer is valid only during this call, while the block may run later on another
        // thread, so the bytes are copied.
        std::string chunk(data, length);
        NSURLConnection* connection = t.connection.get();
        connection->Post([connection, chunk = std::move(chunk)] {
            if (connection->GetAnsweredCallbacks() & NSURLConnectionDelegate::kDidReceiveData)
                connection->GetDelegate()->DidReceiveData(*connection, chunk);
        });
        return length;
    }

    // Curl calls this often, even when nothing has moved, so only growth is posted: totals of 0,
    // 4096, 4096 and 6000 give steps of 4096 and 1904. A non-zero return would abort the transfer.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
    {
        Transfer& t = *static_cast<Transfer*>(user);
        if (sent <= t.bodySent)
            return 0;
        const int64_t step = sent - t.bodySent;
        t.bodySent = sent;
        NSURLConnection* connection = t.connection.get();
        connection->Post([connection, step, sent, expected = (int64_t)t.request.httpBody.size()] {
            connection->GetDelegate()->DidSendBodyData(*connection, step, sent, expected);
        });
        return 0;
    }

    // The final response (after redirects), once per attempt; a 401 with a
    // challenge the delegate can answer, or a redirect the delegate decides,
    // is held back instead.
    static void SendResponse(Transfer& t)
    {
        // Both OnData, for each chunk, and Finish call this; the flag lets the first call through
        // and is cleared when a new attempt or hop begins.
        if (t.responseSent)
            return;
        t.responseSent = true;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        char* url = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
        // Stays -1 when the server announced no length.
        curl_off_t length = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        t.response = NSHTTPURLResponse{url != nullptr ? url : t.request.url, (int)status, (int64_t)length, t.responseHeaders};
        // Curl fills this in when it has not followed the redirect itself. It is null without a
        // Location field, so a 304, for instance, goes on as an ordinary response.
        char* location = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
        if (status >= 300 && status < 400 && location != nullptr &&
            (t.connection->GetAnsweredCallbacks() & NSURLConnectionDelegate::kWillSendRequest))
        {
            t.held = true;
            t.redirectHeld = true;
            t.redirectURL = location;
            return;
        }
        if (status == 401 && HasChallenge(t) &&
            (t.connection->GetAnsweredCallbacks() & NSURLConnectionDelegate::kDidReceiveAuthenticationChallenge))
        {
            t.held = true;
            return;
        }
        PostResponse(t);
    }

    static void PostResponse(Transfer& t)
    {
        NSURLConnection* connection = t.connection.get();
        // The response is copied into the block because the transfer may be freed or reused before
        // the block runs.
        connection->Post([connection, response = t.response] {
            if (connection->GetAnsweredCallbacks() & NSURLConnectionDelegate::kDidReceiveResponse)
                connection->GetDelegate()->DidReceiveResponse(*connection, response);
        });
    }

    // Fills t.space as it goes, which DeliverChallenge and the next Configure rely on. Schemes
    // other than Basic and Digest return false, and their 401 is then delivered like any other
    // response.
    static bool HasChallenge(Transfer& t)
    {
        const std::string* value = NSFindHTTPHeaderField(t.responseHeaders, "WWW-Authenticate");
        if (value == nullptr)
            return false;
        const bool basic = strncasecmp(value->c_str(), "Basic", 5) == 0;
        const bool digest = strncasecmp(value->c_str(), "Digest", 6) == 0;
        if (!basic && !digest)
            return false;
        t.space.authenticationMethod = basic ? NSURLAuthenticationMethodHTTPBasic : NSURLAuthenticationMethodHTTPDigest;
        // In Basic realm="Home" the match is at 6, the text starts at 6 + 7 = 13 and the closing
        // quote is at 17, so 17 - 6 - 7 = 4 characters are taken. Without a closing quote the rest
        // of the value is used.
        const size_t realm = value->find("realm=\"");
        if (realm != std::string::npos)
        {
            const size_t end = value->find('"', realm + 7);
            t.space.realm = value->substr(realm + 7, end == std::string::npos ? std::string::npos : end - realm - 7);
        }
        char* host = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_PRIMARY_IP, &host);
        long port = 0;
        curl_easy_getinfo(t.easy, CURLINFO_PRIMARY_PORT, &port);
        t.space.host = host != nullptr ? host : "";
        t.space.port = (int)port;
        return true;
    }

    // Ends the transfer by failure or completion, or parks it when SendResponse has held it. After
    // Drop both the transfer and possibly the connection are gone, so nothing may touch them
    // afterwards.
    void Finish(Transfer* t, CURLcode result)
    {
        NSURLConnection* connection = t->connection.get();
        if (result != CURLE_OK)
        {
            connection->Post([connection, error = ErrorOfCurl(result)] {
                if (connection->GetAnsweredCallbacks() & NSURLConnectionDelegate::kDidFailWithError)
                    connection->GetDelegate()->DidFailWithError(*connection, error);
            });
            return Drop(connection, true);
        }
        // A response without a body never reaches OnData, so it is reported from here; if it has
        // been already, the call does nothing.
        SendResponse(*t);
        if (t->held && t->redirectHeld)
        {
            // The transfer stays until the delegate decides the redirect.
            curl_multi_remove_handle(m_Multi, t->easy);
            // The proposal copies the current hop's request, headers included, so the delegate
            // sees what would be sent and can change it.
            NSURLRequest proposed = t->request;
            proposed.url = t->redirectURL;
            if (SwitchesToGet(t->response.statusCode, proposed.httpMethod))
            {
                proposed.httpMethod = "GET";
                proposed.httpBody.clear();
            }
            connection->Post([connection, proposed, response = t->response] {
                connection->DeliverRedirect(proposed, response);
            });
            return;
        }
        if (t->held)
        {
            // The transfer stays until the delegate answers the challenge.
            curl_multi_remove_handle(m_Multi, t->easy);
            connection->Post([connection, space = t->space, failures = t->credentialAttempts] {
                connection->DeliverChallenge(space, failures);
            });
            return;
        }
        Complete(*t);
        Drop(connection, true);
    }

    // Posts the cache step ahead of the finish, so DidFinishLoading comes after the response has
    // been stored or refused. Only a GET answered with a 2xx status is offered.
    static void Complete(Transfer& t)
    {
        NSURLConnection* connection = t.connection.get();
        if (t.request.httpMethod == "GET" && t.response.statusCode >= 200 && t.response.statusCode < 300)
        {
            auto proposed = std::make_shared<NSCachedURLResponse>(NSCachedURLResponse{t.response, t.cacheBody});
            connection->Post([connection, proposed] {
                std::shared_ptr<NSCachedURLResponse> cached = proposed;
                if (connection->GetAnsweredCallbacks() & NSURLConnectionDelegate::kWillCacheResponse)
                    cached = connection->GetDelegate()->WillCacheResponse(*connection, proposed);
                // A delegate that returns null keeps the response out of the cache. The key is the
                // URL first asked for, even when redirects led elsewhere.
                if (cached)
                    NSURLCache::Shared().StoreCachedResponse(connection->GetOriginalRequest().url, *cached);
            });
        }
        connection->Post([connection] {
            if (connection->GetAnsweredCallbacks() & NSURLConnectionDelegate::kDidFinishLoading)
                connection->GetDelegate()->DidFinishLoading(*connection);
        });
    }

    // As browsers do: a 303 always, and a 301 or 302 of a POST, go on as a GET.
    static bool SwitchesToGet(int status, const std::string& method)
    {
        // Other cases keep method and body: a 307 of a POST stays a POST, and a 302 of a PUT stays
        // a PUT.
        return status == 303 || ((status == 301 || status == 302) && method == "POST");
    }

    // Acts only on a transfer that is still held; an answer that arrives after the load was
    // dropped or resumed has no effect. The handle is off the multi handle here, which is why the
    // drops pass false.
    void ApplyAnswer(const PendingAnswer& answer)
    {
        auto found = m_Transfers.find(answer.connection.get());
        if (found == m_Transfers.end() || !found->second->held)
            return;
        Transfer& t = *found->second;
        NSURLConnection* connection = t.connection.get();
        if (answer.answer == kAnswerFollow)
            return Follow(t, answer.next);
        if (answer.answer == kAnswerCancel)
        {
            connection->Post([connection] {
                if (connection->GetAnsweredCallbacks() & NSURLConnectionDelegate::kDidFailWithError)
                    connection->GetDelegate()->DidFailWithError(*connection,
                        NSError{NSURLErrorDomain, kNSURLErrorUserCancelledAuthentication, "authentication cancelled"});
            });
            return Drop(connection, false);
        }
        if (answer.answer == kAnswerContinue)
        {
            // The held response and body are delivered as if they had never been held, and the
            // load then completes normally, whatever its status.
            PostResponse(t);
            if (!t.heldBody.empty())
            {
                connection->Post([connection, body = t.heldBody] {
                    if (connection->GetAnsweredCallbacks() & NSURLConnectionDelegate::kDidReceiveData)
                        connection->GetDelegate()->DidReceiveData(*connection, body);
                });
            }
            Complete(t);
            return Drop(connection, false);
        }
        // Another attempt on the same handle, with the credential kept for
        // the rest of the load.
        t.credential = answer.credential;
        t.hasCredential = true;
        ++t.credentialAttempts;
        // Everything the refused attempt left behind has to go before the retry: a responseSent
        // left true would suppress the new response, and held would send its body to heldBody.
        t.held = false;
        t.heldBody.clear();
        t.responseSent = false;
        t.responseHeaders.clear();
        Configure(t);
        curl_multi_add_handle(m_Multi, t.easy);
    }

    // Follow calls this while the transfer is still marked held; Drop depends on that mark to skip
    // a handle that has already been removed. The transfer is freed on return.
    void Fail(Transfer& t, int code, const char* description)
    {
        NSURLConnection* connection = t.connection.get();
        connection->Post([connection, error = NSError{NSURLErrorDomain, code, description}] {
            if (connection->GetAnsweredCallbacks() & NSURLConnectionDelegate::kDidFailWithError)
                connection->GetDelegate()->DidFailWithError(*connection, error);
        });
        Drop(connection, false);
    }

    // The next hop of a redirect the delegate decided, on the same handle.
    void Follow(Transfer& t, const NSURLRequest& next)
    {
        // Exactly kMaxRedirects hops are followed; the next one fails the load.
        if (++t.redirects > NSURLConnection::kMaxRedirects)
            return Fail(t, kNSURLErrorHTTPTooManyRedirects, "too many HTTP redirects");
        // The delegate may return a request of its own making, so its URL is tested before the
        // handle is used again.
        if (!IsLoadableScheme(next.url))
            return Fail(t, kNSURLErrorUnsupportedURL, "unsupported URL");
        t.request = next;
        t.held = false;
        t.redirectHeld = false;
        t.heldBody.clear();
        t.cacheBody.clear();
        t.responseSent = false;
        t.responseHeaders.clear();
        // The new hop may send a body of its own, whose progress has to count from zero.
        t.bodySent = 0;
        Configure(t);
        curl_multi_add_handle(m_Multi, t.easy);
    }

    // Frees the handle and the transfer; an unknown connection is ignored, so a late remove does
    // no harm. Pass attached as false when a held transfer's handle is already off the multi
    // handle.
    void Drop(NSURLConnection* connection, bool attached = true)
    {
        auto found = m_Transfers.find(connection);
        if (found == m_Transfers.end())
            return;
        Transfer& t = *found->second;
        if (attached || !t.held)
            curl_multi_remove_handle(m_Multi, t.easy);
        // Curl wants the handle off the multi handle before this, and the header list has to
        // outlive the handle because curl does not copy it.
        curl_easy_cleanup(t.easy);
        curl_slist_free_all(t.headerList);
        // Blocks already handed to the connection's loop hold it; nothing is
        // posted after this.
        m_Transfers.erase(found);
    }

    // Kept apart from the static in Shared so that IfStarted can look without creating a loader
    // and its thread.
    static inline std::atomic<Loader*> s_Started{nullptr};

    std::mutex m_Lock;
    std::condition_variable m_IdleChanged;
    // No transfer left and every request taken has been handled.
    bool m_Idle = true;  // guarded by m_Lock
    // Used by the loading thread alone once it runs, except for curl_multi_wakeup.
    CURLM* m_Multi = nullptr;
    std::vector<std::shared_ptr<NSURLConnection>> m_Adds;  // guarded by m_Lock
    std::vector<std::shared_ptr<NSURLConnection>> m_Removes;  // guarded by m_Lock
    std::vector<PendingAnswer> m_Answers;                  // guarded by m_Lock
    // The loading thread's own.
    std::map<NSURLConnection*, std::unique_ptr<Transfer>> m_Transfers;
};

// Collects one load for the synchronous and the queue-completed forms.
class CollectingDelegate : public NSURLConnectionDelegate
{
public:
    // Without the redirect and challenge bits, curl follows redirects itself and a 401 arrives as
    // an ordinary response.
    unsigned GetAnsweredCallbacks() const override
    {
        return kDidReceiveResponse | kDidReceiveData | kDidFailWithError | kDidFinishLoading;
    }
    void DidReceiveResponse(NSURLConnection&, const NSHTTPURLResponse& response) override
    {
        m_Response = response;
        m_Data.clear();
    }
    void DidReceiveData(NSURLConnection&, const std::string& data) override { m_Data += data; }
    void DidFailWithError(NSURLConnection&, const NSError& error) override
    {
        m_Error = error;
        m_Failed = true;
        End();
    }
    void DidFinishLoading(NSURLConnection&) override { End(); }

    // The results are written before End takes the lock to set m_Ended, so they can be read
    // without it once this returns. False means a failure in loading; an HTTP status such as 404
    // still returns true.
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Signal.wait(lock, [this] { return m_Ended; });
        return !m_Failed;
    }

    NSHTTPURLResponse m_Response;
    std::string m_Data;
    NSError m_Error;
    bool m_Failed = false;
    std::function<void()> m_OnEnd;

private:
    void End()
    {
        // Runs outside the lock and before waiters are released, so foreign code is never called
        // with m_Lock held.
        if (m_OnEnd)
            m_OnEnd();
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Ended = true;
        m_Signal.notify_all();
    }

    std::mutex m_Lock;
    std::condition_variable m_Signal;
    bool m_Ended = false;
};
}

// The returned text is a static literal that callers must not free. A code outside the table falls
// back to its hundreds: 418 / 100 = 4 gives "client error", and 600 gives "server error".
const char* NSHTTPURLResponseLocalizedStringForStatusCode(int statusCode)
{
    static const std::map<int, const char*> kPhrases = {{100, "continue"}, {101, "switching protocols"},
        {200, "no error"}, {201, "created"}, {202, "accepted"}, {203, "non-authoritative information"},
        {204, "no content"}, {205, "reset content"}, {206, "partial content"}, {300, "multiple choices"},
        {301, "moved permanently"}, {302, "found"}, {303, "see other"}, {304, "not modified"}, {305, "needs proxy"},
        {307, "temporarily redirected"}, {308, "permanently redirected"}, {400, "bad request"}, {401, "unauthorized"},
        {402, "payment required"}, {403, "forbidden"}, {404, "not found"}, {405, "method not allowed"},
        {406, "unacceptable"}, {407, "proxy authentication required"}, {408, "request timed out"},
        {409, "conflict"}, {410, "no longer exists"}, {411, "length required"}, {412, "precondition failed"},
        {413, "request too large"}, {414, "requested URL too long"}, {415, "unsupported media type"},
        {416, "requested range not satisfiable"}, {417, "expectation failed"}, {429, "too many requests"},
        {500, "internal server error"}, {501, "unimplemented"}, {502, "bad gateway"}, {503, "service unavailable"},
        {504, "gateway timed out"}, {505, "unsupported version"}};
    const auto found = kPhrases.find(statusCode);
    if (found != kPhrases.end())
        return found->second;
    switch (statusCode / 100)
    {
        case 1: return "informational";
        case 2: return "success";
        case 3: return "redirected";
        case 4: return "client error";
        case 5: return "server error";
        default: return "server error";
    }
}

// Names compare without regard to case and the first match wins. The pointer leads into fields and
// is good only while that list is unchanged; null means no such field.
const std::string* NSFindHTTPHeaderField(const NSHTTPHeaderFields& fields, const std::string& name)
{
    for (const auto& field : fields)
    {
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0)
            return &field.second;
    }
    return nullptr;
}

// Replaces the first field of that name whatever its case, and keeps the spelling already stored:
// setting Content-Type over content-type changes just the value. A new name goes at the end.
void NSURLRequest::SetValueForHTTPHeaderField(const std::string& value, const std::string& field)
{
    for (auto& entry : headers)
    {
        if (strcasecmp(entry.first.c_str(), field.c_str()) == 0)
        {
            entry.second = value;
            return;
        }
    }
    headers.emplace_back(field, value);
}

// Like the two methods below, does nothing on a challenge without a sender. The connection accepts
// one answer per challenge, so later calls are ignored.
void NSURLAuthenticationChallenge::UseCredential(const NSURLCredential& credential) const
{
    if (m_Sender)
        m_Sender->AnswerChallenge(kAnswerUseCredential, credential);
}

void NSURLAuthenticationChallenge::ContinueWithoutCredential() const
{
    if (m_Sender)
        m_Sender->AnswerChallenge(kAnswerContinue, NSURLCredential());
}

void NSURLAuthenticationChallenge::CancelAuthenticationChallenge() const
{
    if (m_Sender)
        m_Sender->AnswerChallenge(kAnswerCancel, NSURLCredential());
}

// The delegate is asked for its mask once, here; with no delegate the mask is 0. Members
// initialize in declaration order, so m_Delegate has to be declared ahead of m_Answered.
NSURLConnection::NSURLConnection(const NSURLRequest& request, std::shared_ptr<NSURLConnectionDelegate> delegate)
    : m_Request(request), m_Delegate(std::move(delegate)),
      m_Answered(m_Delegate ? m_Delegate->GetAnsweredCallbacks() : 0u)
{
}

NSURLConnection::~NSURLConnection() = default;

std::shared_ptr<NSURLConnection> NSURLConnection::Create(const NSURLRequest& request,
    std::shared_ptr<NSURLConnectionDelegate> delegate, bool startImmediately)
{
    std::shared_ptr<NSURLConnection> connection(new NSURLConnection(request, std::move(delegate)));
    if (startImmediately)
        connection->Start();
    return connection;
}

// True at once if no load was ever started, and in that case no loader is created just to ask it.
bool NSURLConnection::WaitForLoadsToEnd(double timeoutSeconds)
{
    Loader* loader = Loader::IfStarted();
    return loader == nullptr || loader->WaitUntilIdle(std::chrono::duration<double>(timeoutSeconds));
}

// Only the address is kept, so the loop has to outlive the posts made to it. Called before Start,
// this overrides the starting thread's loop.
void NSURLConnection::ScheduleInRunLoop(NSRunLoop& loop)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Loop = &loop;
    m_Scheduled = true;
}

// Works once: repeated calls, and a start after Cancel, do nothing. The flag is set before
// m_Cancelled is read, and Cancel does the reverse, so when the two race at least one of them
// notices the other.
void NSURLConnection::Start()
{
    if (m_Started.exchange(true) || m_Cancelled.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Scheduled && !m_Inline)
            m_Loop = &NSRunLoop::Current();
    }
    Loader::Shared().Add(shared_from_this());
}

void NSURLConnection::Cancel()
{
    if (m_Cancelled.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Taken under the lock Post holds while dispatching, so after this a Post finds no loop
        // and drops its block.
        m_Loop = nullptr;
    }
    // A connection already being destroyed has no transfer left to remove:
    // every transfer holds its connection.
    std::shared_ptr<NSURLConnection> self = weak_from_this().lock();
    if (m_Started.load() && self)
        Loader::Shared().Remove(std::move(self));
}

void NSURLConnection::Post(Block block)
{
    // The block holds the connection so it outlives the transfer's end.
    Block guarded = [self = shared_from_this(), block = std::move(block)] {
        // Tested when the block runs, because Cancel may come after it was queued; callbacks
        // already waiting in the loop are then skipped.
        if (!self->IsCancelled())
            block();
    };
    // Runs on the calling thread before m_Lock is taken, so callbacks do not run under it.
    if (m_Inline)
        return guarded();
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Loop != nullptr)
        m_Loop->DispatchAsync(std::move(guarded));
}

// May be called from other threads and long after the delegate callback returned: the exchange
// picks a single winner and the loader's queue is locked.
void NSURLConnection::AnswerChallenge(int answer, const NSURLCredential& credential)
{
    if (m_ChallengeAnswered.exchange(true))
        return;
    Loader::Shared().Answer(shared_from_this(), answer, credential);
}

// Runs as a posted block and answers the loader directly, so the once-only flag for challenges
// plays no part. The delegate is not null here, since redirects are held only when its mask asks
// for them.
void NSURLConnection::DeliverRedirect(const NSURLRequest& proposed, const NSHTTPURLResponse& response)
{
    std::optional<NSURLRequest> next = m_Delegate->WillSendRequest(*this, proposed, response);
    // The delegate may have cancelled inside the callback, in which case the queued remove ends
    // the transfer and no answer is needed.
    if (IsCancelled())
        return;
    // No next request: the redirect response is the load's final one.
    if (next)
        Loader::Shared().Answer(shared_from_this(), kAnswerFollow, NSURLCredential(), *next);
    else
        Loader::Shared().Answer(shared_from_this(), kAnswerContinue, NSURLCredential());
}

void NSURLConnection::DeliverChallenge(const NSURLProtectionSpace& space, int previousFailureCount)
{
    NSURLAuthenticationChallenge challenge;
    challenge.protectionSpace = space;
    challenge.previousFailureCount = previousFailureCount;
    // A challenge the delegate keeps for later also keeps the connection alive.
    challenge.m_Sender = shared_from_this();
    // Reset before the delegate can answer; left true from an earlier challenge, it would swallow
    // the new answer and leave the transfer held.
    m_ChallengeAnswered.store(false);
    if ((m_Answered & NSURLConnectionDelegate::kCanAuthenticateAgainstProtectionSpace) &&
        !m_Delegate->CanAuthenticateAgainstProtectionSpace(*this, space))
        return challenge.PerformDefaultHandling();
    m_Delegate->DidReceiveAuthenticationChallenge(*this, challenge);
}

// Blocks the caller until the load ends, so it must not run on the loading thread, which has to
// deliver that end. On failure the response and data hold whatever had arrived; on success error
// is left as it was.
bool NSURLConnection::SendSynchronousRequest(const NSURLRequest& request, NSHTTPURLResponse& response,
    std::string& data, NSError& error)
{
    auto collector = std::make_shared<CollectingDelegate>();
    std::shared_ptr<NSURLConnection> connection(new NSURLConnection(request, collector));
    // Set before Start, which otherwise picks a run loop. Callbacks then run on the loading
    // thread, so the blocked caller does not need to turn its own loop.
    connection->m_Inline = true;
    connection->Start();
    const bool ok = collector->Wait();
    response = collector->m_Response;
    data = collector->m_Data;
    if (!ok)
        error = collector->m_Error;
    return ok;
}

// Returns at once; from then on the loader's reference keeps the connection and its collector
// alive. The queue is captured by reference and has to outlive the load.
void NSURLConnection::SendAsynchronousRequest(const NSURLRequest& request, NSOperationQueue& queue,
    CompletionHandler handler)
{
    auto collector = std::make_shared<CollectingDelegate>();
    std::shared_ptr<NSURLConnection> connection(new NSURLConnection(request, collector));
    connection->m_Inline = true;
    // A raw pointer, because a shared one inside the collector's own m_OnEnd would form a cycle
    // and never be freed.
    CollectingDelegate* raw = collector.get();
    collector->m_OnEnd = [raw, &queue, handler = std::move(handler)] {
        // The results are copied because the collector may be gone when the operation runs. The
        // error pointer given to the handler is valid only during that call.
        queue.AddOperationWithBlock([response = raw->m_Response, data = raw->m_Data, error = raw->m_Error,
                                        failed = raw->m_Failed, handler] {
            handler(response, data, failed ? &error : nullptr);
        });
    };
    connection->Start();
}
