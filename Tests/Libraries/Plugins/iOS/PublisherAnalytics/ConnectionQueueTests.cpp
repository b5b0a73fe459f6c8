/*
 * Sends requests through the connection queue to a local server and checks what reaches the
 * delegate, the cache and the worker threads. Callbacks are delivered on the main thread, which is
 * also where the tests run, so each test has to pump the main run loop while it waits. The
 * delegate records status, body, error and end of the request, and the tests read those fields
 * after pumping. The operation's finished state is tracked separately from the delegate's, so
 * several tests wait for both.
 */
#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVConnectionOperation.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVConnectionQueueManager.h"
#include "Platform/Foundation/NSURLCache.h"
#include "PublisherTestSupport.h"

namespace
{
// Answers every callback but the cache one, and checks its thread.
struct RecordingDelegate : NSURLConnectionDelegate
{
    // Clears the cache bit from the full mask, so the connection is told that this delegate has no
    // say in caching.
    unsigned GetAnsweredCallbacks() const override { return kAllCallbacks & ~kWillCacheResponse; }
    void DidReceiveResponse(NSURLConnection&, const NSHTTPURLResponse& response) override
    {
        Check();
        status = response.statusCode;
    }
    void DidReceiveData(NSURLConnection&, const std::string& data) override
    {
        Check();
        // Appends because a body may arrive in several pieces.
        body += data;
    }
    void DidFailWithError(NSURLConnection&, const NSError& e) override
    {
        Check();
        error = e.code;
        // Set on failure as well as on success, so a test can wait on one flag and then look at
        // error or status.
        ended = true;
    }
    void DidFinishLoading(NSURLConnection&) override
    {
        Check();
        ended = true;
    }
    void Check()
    {
        // A call on the wrong thread is counted rather than asserted here. This counter is atomic
        // because it is the one field meant to be written off the main thread.
        if (!NSRunLoop::IsMainThread())
            offMainCalls.fetch_add(1);
        ++calls;
    }
    int status = 0;
    int error = 0;
    int calls = 0;
    bool ended = false;
    std::string body;
    std::atomic<int> offMainCalls{0};
};

NSURLRequest Get(const std::string& url)
{
    NSURLRequest request;
    request.url = url;
    return request;
}

bool WaitFinished(const std::shared_ptr<JQVConnectionOperation>& operation)
{
    return PumpMainUntil([&] { return operation->IsFinished(); });
}
}

TEST(ConnectionQueueTests, CancelledBeforeStartSendsNothing)
{
    LoopbackServer server;
    // Atomic because the handler runs on a server thread while the test reads it on the main
    // thread.
    std::atomic<int> hits{0};
    server.Get().Get("/a", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("a", "text/plain");
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    // Built by hand instead of through AddRequestToQueue, so that Cancel can come before the queue
    // sees the operation. It must still reach the finished state.
    auto operation = std::make_shared<JQVConnectionOperation>(delegate, Get(server.URL("/a")));
    operation->Cancel();
    JQVConnectionQueueManager::SharedConnectionQueueManager().GetQueue().AddOperation(operation);
    ASSERT_TRUE(WaitFinished(operation));
    // Gives a stray request or callback time to show up before the zero counts are checked.
    PumpMainFor(0.2);
    EXPECT_EQ(0, hits.load());
    EXPECT_EQ(0, delegate->calls);
}

TEST(ConnectionQueueTests, DelegateWithoutCacheCallbackStillCachesTheAnswer)
{
    LoopbackServer server;
    server.Get().Get("/cached", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("cache me", "text/plain");
    });
    // The cache is shared, so it is emptied first and the entry found below must come from this
    // request.
    NSURLCache::Shared().RemoveAllCachedResponses();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto operation =
        JQVConnectionQueueManager::SharedConnectionQueueManager().AddRequestToQueue(Get(server.URL("/cached")), delegate);
    ASSERT_TRUE(PumpMainUntil([&] { return delegate->ended; }));
    ASSERT_TRUE(WaitFinished(operation));
    auto cached = NSURLCache::Shared().CachedResponseForURL(server.URL("/cached"));
    ASSERT_NE(nullptr, cached);
    EXPECT_EQ("cache me", cached->data);
    EXPECT_EQ(200, cached->response.statusCode);
    EXPECT_EQ("cache me", delegate->body);
    NSURLCache::Shared().RemoveAllCachedResponses();
    EXPECT_EQ(0u, NSURLCache::Shared().GetCount());
}

TEST(ConnectionQueueTests, FailedConnectionEndsItsThread)
{
    // The inner scope destroys the server but keeps its port number, so the request goes to a port
    // where nothing listens any more.
    int port = 0;
    {
        LoopbackServer server;
        port = server.Port();
    }
    // Threads from earlier tests may still be alive, so the count is compared with this baseline
    // instead of zero. Some of them may end meanwhile, hence the "<=" below.
    const int before = JQVConnectionOperation::GetLiveThreadCount();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto operation = JQVConnectionQueueManager::SharedConnectionQueueManager().AddRequestToQueue(
        Get("http://127.0.0.1:" + std::to_string(port) + "/"), delegate);
    ASSERT_TRUE(PumpMainUntil([&] { return delegate->ended; }));
    ASSERT_TRUE(WaitFinished(operation));
    EXPECT_EQ(kNSURLErrorCannotConnectToHost, delegate->error);
    // Polled, since the thread may outlive the operation's finished state by a moment.
    EXPECT_TRUE(PumpMainUntil([&] { return JQVConnectionOperation::GetLiveThreadCount() <= before; }));
}

TEST(ConnectionQueueTests, EveryCallbackArrivesOnTheMainThread)
{
    LoopbackServer server;
    server.Get().Get("/many", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(100000, 'z'), "text/plain");
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto operation =
        JQVConnectionQueueManager::SharedConnectionQueueManager().AddRequestToQueue(Get(server.URL("/many")), delegate);
    ASSERT_TRUE(PumpMainUntil([&] { return delegate->ended; }));
    EXPECT_EQ(200, delegate->status);
    EXPECT_EQ(100000u, delegate->body.size());
    // One response, at least one piece of data and one finish make three; a body split into more
    // pieces raises the count.
    EXPECT_GE(delegate->calls, 3);
    EXPECT_EQ(0, delegate->offMainCalls.load());
    EXPECT_TRUE(WaitFinished(operation));
}

TEST(ConnectionQueueTests, CancelWakesTheRunningOperation)
{
    LoopbackServer server;
    std::atomic<int> release{0};
    server.Get().Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        // Holds the answer back until the test sets release, so the operation stays busy waiting
        // for the server.
        while (release.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content("late", "text/plain");
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto operation =
        JQVConnectionQueueManager::SharedConnectionQueueManager().AddRequestToQueue(Get(server.URL("/held")), delegate);
    PumpMainFor(0.2);
    EXPECT_FALSE(operation->IsFinished());
    operation->Cancel();
    // The server is still holding its answer, so it is the cancel that ends the operation within
    // the two seconds.
    EXPECT_TRUE(operation->WaitUntilFinished(2.0));
    // Lets the handler leave its loop, which nothing else would end. The late answer then gets
    // time to arrive, and the cancelled delegate must hear of neither a finish nor a failure.
    release.store(1);
    PumpMainFor(0.2);
    EXPECT_FALSE(delegate->ended);
}
