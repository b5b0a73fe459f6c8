/*
 * Runs one HTTP request and reports its progress and outcome to two actions and a weakly held
 * delegate. StartRequestWithUsername queues a connection operation, whose callbacks fill in the
 * response code and body; the final callback runs the matching action, then the delegate, then
 * EndRun. During a run the request holds a reference to itself in m_Self, so it lives on even if
 * the caller drops it. Response, data and final callbacks that arrive while m_Started is clear are
 * ignored.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVHTTPRequest.h"

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVConnectionOperation.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVConnectionQueueManager.h"
#include "Platform/Foundation/NSNotificationCenter.h"

const char* const kBackendConnectionFailureNotification = "BackendConnectionFailureNotification";

namespace
{
// After this many refused credentials a challenge is cancelled.
constexpr int kMaxFailedAttempts = 1;
}

std::shared_ptr<JQVHTTPRequest> JQVHTTPRequest::DataWithURL(const std::string& url)
{
    std::shared_ptr<JQVHTTPRequest> request(new JQVHTTPRequest());
    request->m_URL = url;
    return request;
}

std::shared_ptr<JQVHTTPRequest> JQVHTTPRequest::DataWithRequest(const NSURLRequest& urlRequest)
{
    std::shared_ptr<JQVHTTPRequest> request(new JQVHTTPRequest());
    request->m_Request = urlRequest;
    request->m_HasRequest = true;
    request->m_URL = urlRequest.url;
    return request;
}

std::shared_ptr<JQVHTTPPostRequest> JQVHTTPPostRequest::DataWithURL(const std::string& url)
{
    std::shared_ptr<JQVHTTPPostRequest> request(new JQVHTTPPostRequest());
    request->m_URL = url;
    request->m_AlwaysFromURL = true;
    return request;
}

const NSURLRequest& JQVHTTPRequest::Request()
{
    // A request made from a URL is built once and reused. With m_AlwaysFromURL it is rebuilt on
    // each call, which changes what an earlier returned reference shows.
    if (!m_HasRequest || m_AlwaysFromURL)
    {
        m_Request = NSURLRequest();
        m_Request.url = m_URL;
        m_Request.cachePolicy = NSURLRequest::kUseProtocolCachePolicy;
        m_Request.timeoutInterval = NSURLRequest::kDefaultTimeoutInterval;
        m_HasRequest = true;
    }
    return m_Request;
}

void JQVHTTPRequest::StartRequestWithUsername(const std::string* username, const std::string* password)
{
    if (m_Started)
        return;
    // A null argument leaves the stored value as it was.
    if (username != nullptr)
        m_AuthUsername = *username;
    if (password != nullptr)
        m_AuthPassword = *password;
    // The operation posts its callbacks to the main run loop, so when this is called on the main
    // thread none can run before the fields below are reset and m_Started is set.
    m_Operation = JQVConnectionQueueManager::SharedConnectionQueueManager().AddRequestToQueue(Request(), shared_from_this());
    m_Data.clear();
    m_LastResponseCode = 0;
    m_Started = true;
    m_Self = shared_from_this();
}

void JQVHTTPRequest::SetTarget(Action doneAction, Action errorAction)
{
    m_DoneAction = std::move(doneAction);
    m_ErrorAction = std::move(errorAction);
}

std::shared_ptr<NSCachedURLResponse> JQVHTTPRequest::WillCacheResponse(NSURLConnection&,
    const std::shared_ptr<NSCachedURLResponse>& proposed)
{
    return proposed;
}

void JQVHTTPRequest::DidReceiveResponse(NSURLConnection&, const NSHTTPURLResponse& response)
{
    if (!m_Started)
        return;
    // An HTTP error only posts the notification. The body is still collected and a completed load
    // still runs the done action, so the status code is what tells a 404 from a success there.
    if (response.statusCode >= 400)
        NSNotificationCenter::Default().Post(kBackendConnectionFailureNotification, nullptr);
    m_LastResponseCode = response.statusCode;
    // A connection can deliver more than one response, and each starts the body and the count
    // again.
    m_Data.clear();
    m_ExpectedLength = response.expectedContentLength;
    m_ReceivedLength = 0;
    UpdateProgress();
}

void JQVHTTPRequest::DidReceiveData(NSURLConnection&, const std::string& data)
{
    if (!m_Started)
        return;
    m_Data += data;
    m_ReceivedLength += (int64_t)data.size();
    UpdateProgress();
}

void JQVHTTPRequest::UpdateProgress()
{
    // Without a known length there is no percentage, and a zero length would divide by zero.
    if (m_ExpectedLength <= 0)
        return;
    // Integer division rounds down: 339 of 1000 bytes gives 33, the same as 333, so the delegate
    // is not called again.
    const int progress = (int)(m_ReceivedLength * 100 / m_ExpectedLength);
    if (m_ProgressSent && progress == m_CompleteProgress)
        return;
    m_CompleteProgress = progress;
    m_ProgressSent = true;
    if (auto delegate = m_Delegate.lock())
        delegate->HTTPRequestChangedCompleteProgress(*this, progress);
}

namespace
{
// Runs a copy: the target may clear the request's actions, and with them the
// last hold on itself (its response), while the action runs.
void RunAction(JQVHTTPRequest::Action action, JQVHTTPRequest& request)
{
    if (action)
        action(request);
}
}

void JQVHTTPRequest::DidFailWithError(NSURLConnection&, const NSError& error)
{
    if (!m_Started)
        return;
    // Holds the request until this method returns, since EndRun lets go of m_Self and an action
    // may drop the caller's reference.
    std::shared_ptr<JQVHTTPRequest> keep = shared_from_this();
    NSNotificationCenter::Default().Post(kBackendConnectionFailureNotification, nullptr);
    RunAction(m_ErrorAction, *this);
    if (auto delegate = m_Delegate.lock())
        delegate->HTTPRequestDidFailWithError(*this, error);
    EndRun();
}

void JQVHTTPRequest::DidFinishLoading(NSURLConnection&)
{
    if (!m_Started)
        return;
    std::shared_ptr<JQVHTTPRequest> keep = shared_from_this();
    RunAction(m_DoneAction, *this);
    if (auto delegate = m_Delegate.lock())
        delegate->HTTPRequestDidFinishLoading(*this);
    EndRun();
}

bool JQVHTTPRequest::CanAuthenticateAgainstProtectionSpace(NSURLConnection&, const NSURLProtectionSpace& space)
{
    const bool httpAuthentication = space.authenticationMethod == NSURLAuthenticationMethodHTTPBasic ||
                                    space.authenticationMethod == NSURLAuthenticationMethodHTTPDigest;
    // One non-empty value is enough, so a user name without a password counts as a credential.
    return httpAuthentication && (!m_AuthUsername.empty() || !m_AuthPassword.empty());
}

void JQVHTTPRequest::DidReceiveAuthenticationChallenge(NSURLConnection& connection,
    const NSURLAuthenticationChallenge& challenge)
{
    // The operation accepts Basic and Digest spaces without waiting for this class's answer, so a
    // request with no credentials still gets the challenge and goes on without one.
    if (!m_Started || !CanAuthenticateAgainstProtectionSpace(connection, challenge.protectionSpace))
        return challenge.ContinueWithoutCredential();
    // Failure counts of 0 and 1 still get the stored credential; 2 is the first that cancels.
    if (challenge.previousFailureCount > kMaxFailedAttempts)
        return challenge.CancelAuthenticationChallenge();
    challenge.UseCredential(NSURLCredential{m_AuthUsername, m_AuthPassword});
}

void JQVHTTPRequest::EndRun()
{
    if (!m_Started)
        return;
    // Cleared before the cancel, so callbacks still queued on the main run loop find the run over
    // and return early.
    m_Started = false;
    if (m_Operation)
        m_Operation->Cancel();
    m_Operation.reset();
    // The caller's reference, if any, keeps the request past this.
    std::shared_ptr<JQVHTTPRequest> self = std::move(m_Self);
}
