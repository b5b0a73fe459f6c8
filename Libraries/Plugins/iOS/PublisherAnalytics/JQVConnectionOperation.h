#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "Platform/Foundation/NSOperationQueue.h"
#include "Platform/Foundation/NSURLConnection.h"

class NSRunLoop;

// One queued HTTP request: runs its URL connection on a thread of its own,
// with that thread's run loop, and hands every connection callback its
// delegate answers to the delegate on the main thread, without waiting.
// Thread safety: Start and Cancel from any thread; m_Done is written on the
// operation's thread; m_LoopLock guards the pointer to its run loop, which
// Cancel wakes.
class JQVConnectionOperation : public NSOperation, public NSURLConnectionDelegate
{
public:
    JQVConnectionOperation(std::shared_ptr<NSURLConnectionDelegate> delegate, const NSURLRequest& request);

    bool IsConcurrent() const override { return true; }
    void Start() override;
    void Main() override;
    void Cancel() override;

    // Operation threads still running (tests).
    static int GetLiveThreadCount();

    unsigned GetAnsweredCallbacks() const override { return kAllCallbacks; }
    std::shared_ptr<NSCachedURLResponse> WillCacheResponse(NSURLConnection& connection,
        const std::shared_ptr<NSCachedURLResponse>& proposed) override;
    void DidReceiveResponse(NSURLConnection& connection, const NSHTTPURLResponse& response) override;
    void DidReceiveData(NSURLConnection& connection, const std::string& data) override;
    void DidFailWithError(NSURLConnection& connection, const NSError& error) override;
    void DidFinishLoading(NSURLConnection& connection) override;
    bool CanAuthenticateAgainstProtectionSpace(NSURLConnection& connection, const NSURLProtectionSpace& space) override;
    void DidReceiveAuthenticationChallenge(NSURLConnection& connection,
        const NSURLAuthenticationChallenge& challenge) override;

private:
    bool Answers(unsigned callback) const { return (m_Answered & callback) != 0; }
    // Runs `call` with the delegate and the connection on the main thread.
    template<class Call>
    void Forward(NSURLConnection& connection, Call call);
    void Run();

    std::shared_ptr<NSURLConnectionDelegate> m_Delegate;
    const unsigned m_Answered;
    NSURLRequest m_Request;
    std::shared_ptr<NSURLConnection> m_Connection;  // the operation's thread's own
    std::atomic<bool> m_Done{false};
    std::mutex m_LoopLock;
    NSRunLoop* m_Loop = nullptr;  // guarded by m_LoopLock
};
