/*
 * Runs one URL connection on a detached thread and passes its callbacks on to a delegate on the
 * main thread. Start launches the thread, Main wraps Run and cleans up, and Run spins the thread's
 * run loop until a final callback sets m_Done or Cancel sets the cancelled flag and wakes the
 * loop. Callbacks with a return value are answered here at once, since the delegate's version runs
 * later. An authentication challenge is left to the delegate when it takes that callback.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVConnectionOperation.h"

#include <exception>
#include <thread>

#include "Platform/Foundation/NSRunLoop.h"

namespace
{
std::atomic<int> s_LiveThreads{0};
}

// The delegate's mask is read once, here. A null delegate gives 0, so Answers is false for every
// callback and Forward never dereferences it.
JQVConnectionOperation::JQVConnectionOperation(std::shared_ptr<NSURLConnectionDelegate> delegate,
    const NSURLRequest& request)
    : m_Delegate(std::move(delegate)), m_Answered(m_Delegate ? m_Delegate->GetAnsweredCallbacks() : 0u),
      m_Request(request)
{
}

int JQVConnectionOperation::GetLiveThreadCount()
{
    return s_LiveThreads.load();
}

void JQVConnectionOperation::Start()
{
    if (IsCancelled())
        return MarkFinished();
    MarkExecuting();
    auto self = std::static_pointer_cast<JQVConnectionOperation>(shared_from_this());
    // Counted before the thread exists, so one that is just starting is not missed. The captured
    // pointer keeps the operation alive until Main has returned.
    s_LiveThreads.fetch_add(1);
    std::thread([self] {
        self->Main();
        s_LiveThreads.fetch_sub(1);
    }).detach();
}

void JQVConnectionOperation::Main()
{
    try
    {
        Run();
    }
    catch (const std::exception&)
    {
        // Ends the operation like any other end.
    }
    if (m_Connection)
        m_Connection->Cancel();
    m_Connection.reset();
    {
        // The run loop belongs to this thread, so the pointer is cleared under the lock before the
        // thread ends; otherwise a late Cancel could wake a loop that is gone.
        std::lock_guard<std::mutex> lock(m_LoopLock);
        m_Loop = nullptr;
    }
    MarkFinished();
}

void JQVConnectionOperation::Run()
{
    m_Done.store(false);
    NSRunLoop& loop = NSRunLoop::Current();
    {
        // Published before the connection starts so that Cancel can wake the wait. An earlier
        // Cancel finds null and wakes nothing, but it has already set the flag the condition below
        // tests.
        std::lock_guard<std::mutex> lock(m_LoopLock);
        m_Loop = &loop;
    }
    auto self = std::static_pointer_cast<JQVConnectionOperation>(shared_from_this());
    m_Connection = NSURLConnection::Create(m_Request, self, false);
    m_Connection->ScheduleInRunLoop(loop);
    m_Connection->Start();
    loop.RunUntil([this] { return IsCancelled() || m_Done.load(); });
}

void JQVConnectionOperation::Cancel()
{
    NSOperation::Cancel();
    std::lock_guard<std::mutex> lock(m_LoopLock);
    if (m_Loop != nullptr)
        m_Loop->WakeUp();
}

template<class Call>
void JQVConnectionOperation::Forward(NSURLConnection& connection, Call call)
{
    // The lambda holds its own references to the delegate and the connection, because the main
    // thread may run it after Main has released the connection.
    NSRunLoop::Main().DispatchAsync(
        [delegate = m_Delegate, connection = connection.shared_from_this(), call = std::move(call)] {
            call(*delegate, *connection);
        });
}

std::shared_ptr<NSCachedURLResponse> JQVConnectionOperation::WillCacheResponse(NSURLConnection& connection,
    const std::shared_ptr<NSCachedURLResponse>& proposed)
{
    if (Answers(kWillCacheResponse))
        Forward(connection, [proposed](NSURLConnectionDelegate& d, NSURLConnection& c) { d.WillCacheResponse(c, proposed); });
    return proposed;
}

void JQVConnectionOperation::DidReceiveResponse(NSURLConnection& connection, const NSHTTPURLResponse& response)
{
    if (Answers(kDidReceiveResponse))
        Forward(connection, [response](NSURLConnectionDelegate& d, NSURLConnection& c) { d.DidReceiveResponse(c, response); });
}

void JQVConnectionOperation::DidReceiveData(NSURLConnection& connection, const std::string& data)
{
    if (Answers(kDidReceiveData))
        Forward(connection, [data](NSURLConnectionDelegate& d, NSURLConnection& c) { d.DidReceiveData(c, data); });
}

void JQVConnectionOperation::DidFailWithError(NSURLConnection& connection, const NSError& error)
{
    if (Answers(kDidFailWithError))
        Forward(connection, [error](NSURLConnectionDelegate& d, NSURLConnection& c) { d.DidFailWithError(c, error); });
    // Set whether or not the delegate takes the callback, or the loop would go on waiting.
    // Forwarding comes first, so the final callback is already queued when the thread winds down.
    m_Done.store(true);
}

void JQVConnectionOperation::DidFinishLoading(NSURLConnection& connection)
{
    if (Answers(kDidFinishLoading))
        Forward(connection, [](NSURLConnectionDelegate& d, NSURLConnection& c) { d.DidFinishLoading(c); });
    m_Done.store(true);
}

bool JQVConnectionOperation::CanAuthenticateAgainstProtectionSpace(NSURLConnection& connection,
    const NSURLProtectionSpace& space)
{
    // The delegate is told, but its result is discarded; the test below decides without waiting
    // for the main thread.
    if (Answers(kCanAuthenticateAgainstProtectionSpace))
        Forward(connection, [space](NSURLConnectionDelegate& d, NSURLConnection& c) {
            d.CanAuthenticateAgainstProtectionSpace(c, space);
        });
    // Server-certificate spaces never get here: the platform's standard
    // trust evaluation decides them.
    return space.authenticationMethod == NSURLAuthenticationMethodHTTPBasic ||
           space.authenticationMethod == NSURLAuthenticationMethodHTTPDigest;
}

void JQVConnectionOperation::DidReceiveAuthenticationChallenge(NSURLConnection& connection,
    const NSURLAuthenticationChallenge& challenge)
{
    if (Answers(kDidReceiveAuthenticationChallenge))
        Forward(connection, [challenge](NSURLConnectionDelegate& d, NSURLConnection& c) {
            d.DidReceiveAuthenticationChallenge(c, challenge);
        });
    else
        challenge.PerformDefaultHandling();
}
