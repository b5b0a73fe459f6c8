#pragma once

#include <memory>
#include <string>

#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreUtility.h"
#include "Platform/Foundation/NSURLRequest.h"

class NSURLConnection;
class WQKReferralStoreConnectionManager;

// Told how the configuration fetch ended; a delegate may answer only one of
// the two (the other is then logged instead).
class WQKReferralStoreConnectionDelegate
{
public:
    virtual ~WQKReferralStoreConnectionDelegate() = default;
    virtual bool AnswersSuccess() const { return true; }
    virtual bool AnswersFailure() const { return true; }
    virtual void StoreConnectionDidSucceedWithData(WQKReferralStoreConnectionManager&, const std::string&) {}
    virtual void StoreConnectionDidFailWithError(WQKReferralStoreConnectionManager&, const NSError&) {}
};

// The referral store's configuration fetch: one GET of the configuration
// URL with the device's query, a 1.0 s time-out and the store's credentials,
// on the run loop of the thread that fetches (the main thread), so every
// report arrives there. A status above 200, or an empty body, is the
// code-200 error in the domain "<configuration host>/mobilenetwork".
// Thread safety: main thread only.
class WQKReferralStoreConnectionManager : public std::enable_shared_from_this<WQKReferralStoreConnectionManager>
{
public:
    static std::shared_ptr<WQKReferralStoreConnectionManager> Create();
    ~WQKReferralStoreConnectionManager();

    // Nothing without a delegate. An empty URL logs "GCS url is invalid", a
    // request URL over 4096 characters logs its length; neither reports.
    void FetchConfigDetailForUrl(const std::string& url, const std::string& userId, const std::string& appId,
        const std::shared_ptr<WQKReferralStoreConnectionDelegate>& delegate);

    // The request a fetch sends for `requestUrl`: its headers in the order
    // the service expects.
    NSURLRequest MakeRequest(const std::string& requestUrl) const;

    std::string userAgent;
    // The device the query describes; the current one unless a test sets it.
    WQKReferralStoreUtility::DeviceFacts device = WQKReferralStoreUtility::CurrentDeviceFacts();

private:
    class Loader;
    friend class Loader;
    WQKReferralStoreConnectionManager() = default;
    void ReportFailure(const NSError& error);
    void ReportSuccess();
    NSError ServiceError() const;

    std::weak_ptr<WQKReferralStoreConnectionDelegate> m_Delegate;
    std::string m_URL;
    std::string m_ReceivedData;
    std::shared_ptr<NSURLConnection> m_Connection;
};
