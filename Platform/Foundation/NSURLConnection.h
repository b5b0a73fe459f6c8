#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Foundation/NSURLRequest.h"

class NSRunLoop;
class NSOperationQueue;
class NSURLConnection;
struct NSURLConnectionLoad;

// The answer to an authentication challenge goes back through it, from any
// thread, once; later answers are ignored.
class NSURLAuthenticationChallenge
{
public:
    NSURLProtectionSpace protectionSpace;
    // Credentials already tried and refused for this load.
    int previousFailureCount = 0;

    void UseCredential(const NSURLCredential& credential) const;
    // The load goes on without credentials: the refusal arrives as the
    // response.
    void ContinueWithoutCredential() const;
    // The load fails with kNSURLErrorUserCancelledAuthentication.
    void CancelAuthenticationChallenge() const;
    void PerformDefaultHandling() const { ContinueWithoutCredential(); }

private:
    friend class NSURLConnection;
    std::shared_ptr<NSURLConnection> m_Sender;
};

// What a connection tells its delegate, on the run loop it is scheduled on.
// An object answers only some of these: GetAnsweredCallbacks says which, and
// the connection calls no other.
class NSURLConnectionDelegate
{
public:
    enum Callback : unsigned
    {
        kWillCacheResponse = 1u << 0,
        kDidReceiveResponse = 1u << 1,
        kDidReceiveData = 1u << 2,
        kDidFailWithError = 1u << 3,
        kDidFinishLoading = 1u << 4,
        kCanAuthenticateAgainstProtectionSpace = 1u << 5,
        kDidReceiveAuthenticationChallenge = 1u << 6,
        // The classic set; the two below are answered only by delegates that
        // name them, so a delegate that does not decide redirects leaves
        // following them to the loader.
        kAllCallbacks = (1u << 7) - 1,
        kWillSendRequest = 1u << 7,
        kDidSendBodyData = 1u << 8,
    };

    virtual ~NSURLConnectionDelegate() = default;
    // Read once, when the connection is made.
    virtual unsigned GetAnsweredCallbacks() const { return kAllCallbacks; }

    // The response to cache, or null to cache nothing.
    virtual std::shared_ptr<NSCachedURLResponse> WillCacheResponse(NSURLConnection&,
        const std::shared_ptr<NSCachedURLResponse>& proposed)
    {
        return proposed;
    }
    virtual void DidReceiveResponse(NSURLConnection&, const NSHTTPURLResponse&) {}
    virtual void DidReceiveData(NSURLConnection&, const std::string&) {}
    virtual void DidFailWithError(NSURLConnection&, const NSError&) {}
    virtual void DidFinishLoading(NSURLConnection&) {}
    virtual bool CanAuthenticateAgainstProtectionSpace(NSURLConnection&, const NSURLProtectionSpace&) { return false; }
    virtual void DidReceiveAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallenge& challenge)
    {
        challenge.PerformDefaultHandling();
    }
    // A redirect response arrived: the request to send next (the proposed
    // one follows the redirect), or none, which stops there and makes the
    // redirect response the load's final response.
    virtual std::optional<NSURLRequest> WillSendRequest(NSURLConnection&, const NSURLRequest& proposed,
        const NSHTTPURLResponse& /*redirectResponse*/)
    {
        return proposed;
    }
    // Body bytes sent: this time, in total, and the body's whole size.
    virtual void DidSendBodyData(NSURLConnection&, int64_t /*bytesWritten*/, int64_t /*totalBytesWritten*/,
        int64_t /*totalBytesExpectedToWrite*/)
    {
    }
};

// One URL load over libcurl. Every transfer of the process runs on one
// background thread of this layer (a multi handle); the delegate's callbacks
// go to the run loop the connection is scheduled on. Only http and https are
// loaded (redirects too), TLS peers are always verified against the system's
// certificate store, loopback addresses bypass any proxy, bodies arrive
// decoded, and a 401 with a Basic or Digest challenge becomes the delegate's
// challenge callback. A delegate that answers kWillSendRequest decides each
// redirect (at most kMaxRedirects hops, http and https only); the loader
// follows them itself for the others. Responses of GET loads are offered to the shared URL
// cache through the delegate.
// Thread safety: made, started and cancelled on the thread of its run loop;
// the loading thread hands work to that loop through m_Lock, which guards the
// run loop pointer (cleared by Cancel and at the end, so nothing is posted to
// a loop that may be gone). Challenge answers may come from any thread.
class NSURLConnection : public std::enable_shared_from_this<NSURLConnection>
{
public:
    static constexpr int kMaxRedirects = 20;

    // The connection keeps `delegate` until the load ends.
    static std::shared_ptr<NSURLConnection> Create(const NSURLRequest& request,
        std::shared_ptr<NSURLConnectionDelegate> delegate, bool startImmediately);
    ~NSURLConnection();

    // Before Start; without it the connection runs on the loop of the thread
    // that starts it.
    void ScheduleInRunLoop(NSRunLoop& loop);
    void Start();
    // Stops the load; the delegate hears nothing more.
    void Cancel();
    bool IsCancelled() const { return m_Cancelled.load(); }
    const NSURLRequest& GetOriginalRequest() const { return m_Request; }

    // Loads on the caller's thread and waits for the end; false (with
    // `error` set) on a transport failure. An HTTP error status is a
    // response, not a failure.
    static bool SendSynchronousRequest(const NSURLRequest& request, NSHTTPURLResponse& response, std::string& data,
        NSError& error);
    typedef std::function<void(const NSHTTPURLResponse& response, const std::string& data, const NSError* error)>
        CompletionHandler;
    // Completes on `queue`, which must outlive the load.
    static void SendAsynchronousRequest(const NSURLRequest& request, NSOperationQueue& queue, CompletionHandler handler);

    // Waits up to `timeoutSeconds` until the loading thread holds no load
    // and has handled every start, cancel and answer handed to it: what it
    // frees of the loads that ended (their connections, and delegates no one
    // else holds) is freed when this answers true. The process's shutdown
    // calls it, once every connection is cancelled, before the engine's
    // allocators go.
    static bool WaitForLoadsToEnd(double timeoutSeconds);

    // For the loading thread.
    typedef std::function<void()> Block;
    void Post(Block block);
    unsigned GetAnsweredCallbacks() const { return m_Answered; }
    NSURLConnectionDelegate* GetDelegate() const { return m_Delegate.get(); }
    void AnswerChallenge(int answer, const NSURLCredential& credential);
    void DeliverChallenge(const NSURLProtectionSpace& space, int previousFailureCount);
    void DeliverRedirect(const NSURLRequest& proposed, const NSHTTPURLResponse& response);

private:
    NSURLConnection(const NSURLRequest& request, std::shared_ptr<NSURLConnectionDelegate> delegate);
    bool RunsInline() const { return m_Inline; }

    NSURLRequest m_Request;
    std::shared_ptr<NSURLConnectionDelegate> m_Delegate;
    unsigned m_Answered;
    std::atomic<bool> m_Cancelled{false};
    std::atomic<bool> m_Started{false};
    std::atomic<bool> m_ChallengeAnswered{false};
    // Synchronous loads run their delegate on the loading thread itself.
    bool m_Inline = false;
    std::mutex m_Lock;
    NSRunLoop* m_Loop = nullptr;  // guarded by m_Lock
    bool m_Scheduled = false;
};
