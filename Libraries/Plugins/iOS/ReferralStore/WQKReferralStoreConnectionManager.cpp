/*
 * Fetches the referral store's configuration with a single GET and passes the outcome to a
 * delegate that is held weakly. FetchConfigDetailForUrl builds the request URL, cancels a
 * connection left from an earlier fetch and starts a new one whose callbacks land in the nested
 * Loader. Loader gathers the body in the manager's m_ReceivedData and ends in ReportFailure or
 * ReportSuccess, which check that the delegate still lives and answers that outcome. Loader knows
 * the manager only by a weak pointer, so a callback that outlives the manager finds nothing to
 * report to.
 */
#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreConnectionManager.h"

#include <cinttypes>
#include <cstdio>

#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSURLConnection.h"

namespace
{
const char* const kClass = "WQKReferralStoreConnectionManager";

std::string Method(const char* selector)
{
    return std::string("-[") + kClass + " " + selector + "]";
}

void Log(const char* selector, int line, const std::string& message)
{
    WQKLog(Method(selector).c_str(), line, message);
}

// Writes one indented line per header between braces; with no headers the result is just the two
// braces on separate lines.
std::string HeaderText(const NSHTTPHeaderFields& headers)
{
    std::string text = "{";
    for (const auto& field : headers)
        text += "\n    \"" + field.first + "\" = \"" + field.second + "\";";
    return text + "\n}";
}
}

// The connection's delegate: hands each callback to the manager while it
// lives.
class WQKReferralStoreConnectionManager::Loader : public NSURLConnectionDelegate
{
public:
    explicit Loader(std::weak_ptr<WQKReferralStoreConnectionManager> manager) : m_Manager(std::move(manager)) {}

    unsigned GetAnsweredCallbacks() const override
    {
        // These six flags match the six callbacks overridden below, so a callback added or removed
        // there needs the same change here.
        return kWillCacheResponse | kDidReceiveResponse | kDidReceiveData | kDidFailWithError | kDidFinishLoading |
               kDidReceiveAuthenticationChallenge;
    }

    std::shared_ptr<NSCachedURLResponse> WillCacheResponse(NSURLConnection& connection,
        const std::shared_ptr<NSCachedURLResponse>& proposed) override
    {
        Log("connection:willCacheResponse:", __LINE__, "willCacheResponse");
        const NSHTTPHeaderFields& headers = proposed->response.headers;
        // Under the protocol's own cache policy, one of the two headers is enough for the response
        // to be stored. With neither, nothing says when the copy goes stale, so returning null
        // keeps it out of the cache.
        if (connection.GetOriginalRequest().cachePolicy == NSURLRequest::kUseProtocolCachePolicy &&
            NSFindHTTPHeaderField(headers, "Cache-Control") == nullptr &&
            NSFindHTTPHeaderField(headers, "Expires") == nullptr)
        {
            Log("connection:willCacheResponse:", __LINE__,
                "Server does not have cache expire information - not caching this file.");
            return nullptr;
        }
        return proposed;
    }

    void DidReceiveResponse(NSURLConnection& connection, const NSHTTPURLResponse& response) override
    {
        Log("connection:didReceiveResponse:", __LINE__, "didReceiveResponse");
        // The locked pointer keeps the manager alive to the end of the callback, even if the
        // delegate drops its own reference while it handles the failure.
        auto manager = m_Manager.lock();
        if (!manager)
            return;
        char status[96];
        // The text needs at most 13 + 10 + 18 + 20 = 61 characters with a 32-bit status and a
        // 64-bit length, so it fits the 96 bytes with its terminator.
        std::snprintf(status, sizeof(status), "Status Code: %u, Content-Length: %" PRIu64, unsigned(response.statusCode),
            uint64_t(response.expectedContentLength));
        Log("connection:didReceiveResponse:", __LINE__, status);
        if (!manager->m_Delegate.expired())
        {
            Log("connection:didReceiveResponse:", __LINE__, HeaderText(response.headers));
            // 200 itself passes, while 204, 304 or 404 end the fetch at once. The connection is
            // cancelled before the report, so that the body of a refused answer is not collected.
            if (response.statusCode > 200)
            {
                connection.Cancel();
                manager->ReportFailure(manager->ServiceError());
            }
        }
        // A new response starts a new body: bytes gathered before it, such as those of an earlier
        // part, must not be joined to what follows.
        manager->m_ReceivedData.clear();
    }

    void DidReceiveData(NSURLConnection&, const std::string& data) override
    {
        Log("connection:didReceiveData:", __LINE__, "didReceiveData: " + std::to_string(data.size()) + " bytes");
        // The body can arrive in several pieces, so each is appended and the whole is judged only
        // in DidFinishLoading.
        if (auto manager = m_Manager.lock())
            manager->m_ReceivedData += data;
    }

    void DidFinishLoading(NSURLConnection& connection) override
    {
        Log("connectionDidFinishLoading:", __LINE__, "connectionDidFinishLoading");
        auto manager = m_Manager.lock();
        if (!manager || manager->m_Delegate.expired())
            return;
        if (manager->m_ReceivedData.empty())
        {
            connection.Cancel();
            manager->ReportFailure(manager->ServiceError());
            return;
        }
        manager->ReportSuccess();
    }

    void DidFailWithError(NSURLConnection&, const NSError& error) override
    {
        Log("connection:didFailWithError:", __LINE__, "didFailWithError: " + error.localizedDescription);
        if (auto manager = m_Manager.lock())
        {
            // A body cut off by the error is dropped before the delegate hears of it, so no
            // partial configuration remains in the manager.
            manager->m_ReceivedData.clear();
            manager->ReportFailure(error);
        }
    }

    // The platform's default: the server is accepted only when its
    // certificate passes the standard trust evaluation.
    void DidReceiveAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallenge& challenge) override
    {
        Log("connection:willSendRequestForAuthenticationChallenge:", __LINE__,
            "willSendRequestForAuthenticationChallenge");
        challenge.PerformDefaultHandling();
    }

private:
    std::weak_ptr<WQKReferralStoreConnectionManager> m_Manager;
};

std::shared_ptr<WQKReferralStoreConnectionManager> WQKReferralStoreConnectionManager::Create()
{
    // The constructor is private, so that each manager is owned by a shared_ptr; shared_from_this
    // in the fetch depends on that.
    return std::shared_ptr<WQKReferralStoreConnectionManager>(new WQKReferralStoreConnectionManager());
}

WQKReferralStoreConnectionManager::~WQKReferralStoreConnectionManager()
{
    if (m_Connection)
        m_Connection->Cancel();
}

NSURLRequest WQKReferralStoreConnectionManager::MakeRequest(const std::string& requestUrl) const
{
    const PublisherSettings& settings = PublisherSettings::Get();
    NSURLRequest request;
    request.url = requestUrl;
    request.httpMethod = "GET";
    // WillCacheResponse tests for this same policy, so its check for expiry headers applies to
    // requests built here.
    request.cachePolicy = NSURLRequest::kUseProtocolCachePolicy;
    request.timeoutInterval = 1.0;
    request.headers = {
        {"Accept", "application/json"},
        {"User-Agent", userAgent},
        {"Accept-Encoding", "deflate, gzip"},
        {"Authorization", "FD " + settings.referralStoreClientId + ":" + settings.referralStoreClientSecret},
    };
    return request;
}

void WQKReferralStoreConnectionManager::FetchConfigDetailForUrl(const std::string& url, const std::string& userId,
    const std::string& appId, const std::shared_ptr<WQKReferralStoreConnectionDelegate>& delegate)
{
    const char* selector = "fetchConfigDetailForUrl:userId:appId:withDelegate:";
    if (!delegate)
        return;
    // The delegate is stored weakly: the caller must keep it alive until the report, or the fetch
    // ends without one.
    m_Delegate = delegate;
    m_URL = url;
    if (url.empty())
    {
        Log(selector, __LINE__, "GCS url is invalid");
        return;
    }
    const std::string requestUrl = WQKReferralStoreUtility::GenerateUrlForGcsUrl(url, userId, appId, device);
    // The limit applies to the finished URL with its escaped query, not to the address passed in;
    // exactly 4096 characters still pass.
    if (requestUrl.size() > WQKReferralStoreUtility::kMaxURLLength)
    {
        Log(selector, __LINE__, "Length of config url " + std::to_string(requestUrl.size()) + ", is more than expected");
        return;
    }
    // The old connection has to stop first, because its Loader would write to the same
    // m_ReceivedData as the new one.
    if (m_Connection)
        m_Connection->Cancel();
    // The final false leaves the connection unstarted, so that it can be put on the run loop and
    // the buffer emptied before Start.
    m_Connection = NSURLConnection::Create(MakeRequest(requestUrl),
        std::make_shared<Loader>(std::weak_ptr<WQKReferralStoreConnectionManager>(shared_from_this())), false);
    if (!m_Connection)
    {
        Log(selector, __LINE__, "Not able to setup connection with the GCS url.");
        return;
    }
    m_Connection->ScheduleInRunLoop(NSRunLoop::Current());
    m_ReceivedData.clear();
    m_Connection->Start();
}

NSError WQKReferralStoreConnectionManager::ServiceError() const
{
    NSError error;
    // HostOf drops the scheme, port and path, so the domain depends on the host of the last URL
    // given and not on its query.
    error.domain = WQKReferralStoreUtility::HostOf(m_URL) + "/mobilenetwork";
    error.code = 200;
    error.localizedDescription = "The referral store's configuration service gave no configuration.";
    return error;
}

void WQKReferralStoreConnectionManager::ReportFailure(const NSError& error)
{
    // The strong pointer keeps the delegate alive during its own callback, in which its owner may
    // let it go.
    auto delegate = m_Delegate.lock();
    if (!delegate)
        return;
    if (!delegate->AnswersFailure())
    {
        Log("connection:didFailWithError:", __LINE__, "delegate does not implement didFailWithError");
        return;
    }
    delegate->StoreConnectionDidFailWithError(*this, error);
}

void WQKReferralStoreConnectionManager::ReportSuccess()
{
    auto delegate = m_Delegate.lock();
    if (!delegate)
        return;
    if (!delegate->AnswersSuccess())
    {
        Log("connectionDidFinishLoading:", __LINE__, "delegate does not implement didSucceedWithData");
        return;
    }
    delegate->StoreConnectionDidSucceedWithData(*this, m_ReceivedData);
}
