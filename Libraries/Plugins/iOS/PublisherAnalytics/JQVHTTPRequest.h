#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/NSURLConnection.h"

class JQVConnectionOperation;
class JQVHTTPRequest;

extern const char* const kBackendConnectionFailureNotification;

// What a request tells the object watching it.
class JQVHTTPRequestDelegate
{
public:
    virtual ~JQVHTTPRequestDelegate() = default;
    virtual void HTTPRequestDidFinishLoading(JQVHTTPRequest&) {}
    virtual void HTTPRequestDidFailWithError(JQVHTTPRequest&, const NSError&) {}
    virtual void HTTPRequestChangedCompleteProgress(JQVHTTPRequest&, int) {}
};

// One URL request run through the connection queue: collects the body,
// follows the progress and answers HTTP authentication challenges with its
// user name and password. Its callbacks, and so its target's actions, run on
// the main thread.
// Thread safety: main thread only.
class JQVHTTPRequest : public NSURLConnectionDelegate, public std::enable_shared_from_this<JQVHTTPRequest>
{
public:
    // An action holds its target until the request lets it go.
    typedef std::function<void(JQVHTTPRequest&)> Action;

    static std::shared_ptr<JQVHTTPRequest> DataWithURL(const std::string& url);
    static std::shared_ptr<JQVHTTPRequest> DataWithRequest(const NSURLRequest& request);

    // The request made from a URL alone uses the protocol's cache policy and
    // a time-out of 60 seconds.
    const NSURLRequest& Request();
    // Does nothing while running; null credentials keep the ones set before.
    void StartRequest() { StartRequestWithUsername(nullptr, nullptr); }
    void StartRequestWithUsername(const std::string* username, const std::string* password);
    void CancelRequest() { EndRun(); }
    void SetTarget(Action doneAction, Action errorAction);
    void SetDelegate(std::weak_ptr<JQVHTTPRequestDelegate> delegate) { m_Delegate = std::move(delegate); }

    const std::string& GetData() const { return m_Data; }
    int GetLastResponseCode() const { return m_LastResponseCode; }
    int GetCompleteProgress() const { return m_CompleteProgress; }
    bool DeterminateLength() const { return m_ExpectedLength > 0; }
    bool IsStarted() const { return m_Started; }

    unsigned GetAnsweredCallbacks() const override { return kAllCallbacks; }
    std::shared_ptr<NSCachedURLResponse> WillCacheResponse(NSURLConnection&,
        const std::shared_ptr<NSCachedURLResponse>& proposed) override;
    void DidReceiveResponse(NSURLConnection&, const NSHTTPURLResponse& response) override;
    void DidReceiveData(NSURLConnection&, const std::string& data) override;
    void DidFailWithError(NSURLConnection&, const NSError& error) override;
    void DidFinishLoading(NSURLConnection&) override;
    bool CanAuthenticateAgainstProtectionSpace(NSURLConnection&, const NSURLProtectionSpace& space) override;
    void DidReceiveAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallenge& challenge) override;

protected:
    JQVHTTPRequest() = default;
    // The post variant makes its request afresh from the URL every time.
    bool m_AlwaysFromURL = false;
    std::string m_URL;

private:
    void UpdateProgress();
    void EndRun();

    NSURLRequest m_Request;
    bool m_HasRequest = false;
    std::string m_Data;
    int m_LastResponseCode = 0;
    int64_t m_ExpectedLength = 0;
    int64_t m_ReceivedLength = 0;
    int m_CompleteProgress = 0;
    bool m_ProgressSent = false;
    Action m_DoneAction;
    Action m_ErrorAction;
    std::weak_ptr<JQVHTTPRequestDelegate> m_Delegate;
    std::string m_AuthUsername;
    std::string m_AuthPassword;
    std::shared_ptr<JQVConnectionOperation> m_Operation;
    bool m_Started = false;
    // Keeps the request alive while it runs.
    std::shared_ptr<JQVHTTPRequest> m_Self;
};

class JQVHTTPPostRequest : public JQVHTTPRequest
{
public:
    static std::shared_ptr<JQVHTTPPostRequest> DataWithURL(const std::string& url);
};
