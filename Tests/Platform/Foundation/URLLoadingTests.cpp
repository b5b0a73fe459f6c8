/*
 * Exercises URL loading, the operation queue and run loop wake-ups against small servers on the
 * loopback address, plus the binary property list form. FixedReplyServer answers from its own
 * thread, while SilentServer leaves a load hanging. Asynchronous results arrive either on an
 * operation queue, where a mutex and a condition variable hand them over, or on the main run loop,
 * which the test itself turns with RunUntil. The last two tests cover the lifetime of connections
 * and delegates around a cancel.
 */
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/Foundation/NSOperationQueue.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSURLConnection.h"
#include "Platform/Foundation/PropertyList.h"

namespace
{
// A listening socket on 127.0.0.1 at a port the system picks (given back).
int ListenOnLoopback(int& port)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port is still zero here, which asks the system for a free one; getsockname reads the
    // choice back. As the socket already listens on return, a client may connect before anyone
    // calls accept.
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener, 8);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // The caller owns the socket and has to close it.
    return listener;
}

// Answers every connection on 127.0.0.1 with one fixed reply until stopped.
class FixedReplyServer
{
public:
    // The socket and port are set before the thread starts, so Serve and URL see their final
    // values without a lock.
    explicit FixedReplyServer(std::string reply) : m_Reply(std::move(reply))
    {
        m_Listener = ListenOnLoopback(m_Port);
        m_Thread = std::thread([this] { Serve(); });
    }
    // The flag is set first, then shutdown wakes a blocked accept, which on Linux close alone
    // would not do. The join comes last and is required, since destroying a running std::thread
    // object ends the process.
    ~FixedReplyServer()
    {
        m_Stop.store(true);
        shutdown(m_Listener, SHUT_RDWR);
        close(m_Listener);
        m_Thread.join();
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/"; }

private:
    // Serves one client at a time. A failed accept ends the loop, which is also how the destructor
    // stops it.
    void Serve()
    {
        while (!m_Stop.load())
        {
            const int client = accept(m_Listener, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[4096];
            std::string request;
            // The request head may arrive in several pieces, so reading goes on until the blank
            // line that ends it. A request body is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                const ssize_t count = recv(client, buffer, sizeof(buffer), 0);
                if (count <= 0)
                    break;
                request.append(buffer, (size_t)count);
            }
            // The flag turns a client that has already hung up into an error result; otherwise
            // SIGPIPE could end the whole test process.
            send(client, m_Reply.data(), m_Reply.size(), MSG_NOSIGNAL);
            close(client);
        }
    }
    std::string m_Reply;
    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// Takes connections into its backlog and never answers: a load to it stays
// in flight until cancelled.
class SilentServer
{
public:
    // There is no accept call: the kernel completes the connection from the backlog, so the client
    // connects and then waits for a reply.
    SilentServer()
    {
        m_Listener = ListenOnLoopback(m_Port);
    }
    ~SilentServer() { close(m_Listener); }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/"; }

private:
    int m_Listener = -1;
    int m_Port = 0;
};

std::string Reply(int status, const std::string& body)
{
    // The length is taken from the body, so the two cannot disagree, and the close header matches
    // a server that hangs up after each reply.
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}
}

TEST(URLLoadingTests, SynchronousRequestAnswersStatusAndBody)
{
    FixedReplyServer server(Reply(404, "missing"));
    NSURLRequest request;
    request.url = server.URL();
    NSHTTPURLResponse response;
    std::string data;
    NSError error;
    // A 404 is still a completed load: the call succeeds and the status is left for the caller to
    // judge.
    ASSERT_TRUE(NSURLConnection::SendSynchronousRequest(request, response, data, error));
    EXPECT_EQ(404, response.statusCode);
    EXPECT_EQ(7, response.expectedContentLength);
    EXPECT_EQ("missing", data);
}

TEST(URLLoadingTests, OnlyHttpAndHttpsAreLoaded)
{
    NSURLRequest request;
    request.url = "file:///etc/hostname";
    NSHTTPURLResponse response;
    std::string data;
    NSError error;
    EXPECT_FALSE(NSURLConnection::SendSynchronousRequest(request, response, data, error));
    // The scheme is refused with its own error code, and no data is delivered.
    EXPECT_EQ(kNSURLErrorUnsupportedURL, error.code);
    EXPECT_TRUE(data.empty());
}

TEST(URLLoadingTests, AsynchronousRequestCompletesOnTheQueue)
{
    FixedReplyServer server(Reply(200, "queued"));
    NSOperationQueue queue;
    std::mutex lock;
    std::condition_variable signal;
    std::string body;
    bool done = false;
    NSURLRequest request;
    request.url = server.URL();
    NSURLConnection::SendAsynchronousRequest(request, queue,
        [&](const NSHTTPURLResponse& response, const std::string& data, const NSError* error) {
            std::lock_guard<std::mutex> guard(lock);
            // The error pointer is null on success. Any failure leaves a body that cannot equal
            // the expected text.
            body = error == nullptr && response.statusCode == 200 ? data : "";
            done = true;
            // Notifying under the lock keeps the waiting test from going on, and destroying the
            // condition variable, until this callback has let go of the lock.
            signal.notify_all();
        });
    std::unique_lock<std::mutex> guard(lock);
    // The predicate also covers a reply that came before the wait began, when the notification
    // would have been missed.
    ASSERT_TRUE(signal.wait_for(guard, std::chrono::seconds(10), [&] { return done; }));
    EXPECT_EQ("queued", body);
}

TEST(URLLoadingTests, OperationQueueKeepsToItsLimit)
{
    NSOperationQueue queue(2);
    std::atomic<int> running{0}, peak{0}, finished{0};
    for (int i = 0; i < 8; ++i)
    {
        queue.AddOperationWithBlock([&] {
            const int now = ++running;
            int seen = peak.load();
            // Raises the peak to the current count. If another thread changed it first, the failed
            // exchange reloads seen: with now at 2 and the peak just raised to 2, the loop ends
            // without a write.
            while (now > seen && !peak.compare_exchange_weak(seen, now))
            {
            }
            // The pause makes operations overlap, so a queue that ignored its limit would push the
            // peak above 2.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            --running;
            ++finished;
        });
    }
    ASSERT_TRUE(queue.WaitUntilAllOperationsAreFinished(10.0));
    EXPECT_EQ(8, finished.load());
    // Only an upper bound is checked, since the scheduler does not promise that two operations
    // ever overlap.
    EXPECT_LE(peak.load(), 2);
    EXPECT_EQ(64, NSOperationQueue().GetMaxConcurrentOperationCount());
}

TEST(URLLoadingTests, RunLoopWakesForWorkFromAnotherThread)
{
    NSRunLoop::Main().Reset();
    std::atomic<bool> ran{false};
    std::thread other([&] {
        // The delay gives RunUntil time to go to sleep first, so the work has to wake it. The flag
        // is atomic because both threads may touch it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        NSRunLoop::Main().DispatchAsync([&] { ran.store(true); });
    });
    EXPECT_TRUE(NSRunLoop::Main().RunUntil([&] { return ran.load(); }, 5.0));
    other.join();
    // A condition that never holds ends with the timeout and answers false.
    EXPECT_FALSE(NSRunLoop::Main().RunUntil([] { return false; }, 0.01));
}

TEST(URLLoadingTests, BinaryPropertyListsReadBack)
{
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    PropertyListValue data;
    data.kind = PropertyListValue::kData;
    data.text = std::string("\x00\xff", 2);
    root.dictionary.emplace_back("text", PropertyListValue::String("caf\xC3\xA9"));
    root.dictionary.emplace_back("count", PropertyListValue::Integer(-3));
    root.dictionary.emplace_back("ratio", PropertyListValue::Real(0.5));
    root.dictionary.emplace_back("flag", PropertyListValue::Boolean(true));
    root.dictionary.emplace_back("bytes", data);
    const std::string binary = WriteBinaryPropertyList(root);
    // The binary form starts with this marker, which is how a reader can tell it from XML.
    ASSERT_EQ(0, binary.compare(0, 8, "bplist00"));
    PropertyListValue back;
    ASSERT_TRUE(ParsePropertyList(binary.data(), binary.size(), back));
    ASSERT_EQ(PropertyListValue::kDictionary, back.kind);
    EXPECT_EQ("caf\xC3\xA9", back.Find("text")->text);
    EXPECT_EQ(-3, back.Find("count")->integer);
    EXPECT_EQ('q', back.Find("count")->typeCode);
    EXPECT_DOUBLE_EQ(0.5, back.Find("ratio")->real);
    EXPECT_TRUE(back.Find("flag")->boolean);
    EXPECT_EQ(data.text, back.Find("bytes")->text);
    PropertyListValue untouched = PropertyListValue::String("kept");
    // A binary list ends in a trailer that locates its object table, so the first half alone
    // cannot be read.
    const std::string damaged = binary.substr(0, binary.size() / 2);
    EXPECT_FALSE(ParsePropertyList(damaged.data(), damaged.size(), untouched));
    EXPECT_EQ("kept", untouched.text);
}

namespace
{
// Counts failures as well as successes, so a wait for the end also finishes after an error. A
// plain int is enough because the connections are scheduled on the main run loop, which the test's
// own thread turns.
class FinishCounter : public NSURLConnectionDelegate
{
public:
    void DidFailWithError(NSURLConnection&, const NSError&) override { ++ended; }
    void DidFinishLoading(NSURLConnection&) override { ++ended; }
    int ended = 0;
};
}

// A connection cancelled after its end and freed at once leaves its remove
// pending on the loading thread; the next connection is then usually made
// at the same address, and must still be loaded to its end.
TEST(URLLoadingTests, CancelAfterTheEndLeavesTheNextConnectionAlone)
{
    FixedReplyServer server(Reply(200, "x"));
    NSURLRequest request;
    request.url = server.URL();
    constexpr int kLoads = 200;
    auto delegate = std::make_shared<FinishCounter>();
    for (int i = 0; i < kLoads; ++i)
    {
        std::shared_ptr<NSURLConnection> connection = NSURLConnection::Create(request, delegate, false);
        // Scheduling comes before Start, so the delegate calls are bound for the main run loop
        // from the first one on.
        connection->ScheduleInRunLoop(NSRunLoop::Main());
        connection->Start();
        // The total must reach exactly i + 1, so each connection has to report its end once. A
        // load that got lost would time out here.
        ASSERT_TRUE(NSRunLoop::Main().RunUntil([&] { return delegate->ended == i + 1; }, 5.0)) << i;
        connection->Cancel();
    }
}

// The shutdown's wait: a load in flight keeps it waiting; once cancelled,
// the loading thread lets go of the connection and with it of a delegate
// nobody else holds, before the wait answers.
TEST(URLLoadingTests, TheWaitForLoadsEndsOnlyWhenTheCancelledLoadIsLetGo)
{
    SilentServer server;
    NSURLRequest request;
    request.url = server.URL();
    auto delegate = std::make_shared<FinishCounter>();
    // The weak pointer watches the delegate without keeping it alive, and moving the shared one
    // into the connection leaves the test with no hold of its own.
    const std::weak_ptr<FinishCounter> watched = delegate;
    std::shared_ptr<NSURLConnection> connection = NSURLConnection::Create(request, std::move(delegate), false);
    connection->ScheduleInRunLoop(NSRunLoop::Main());
    connection->Start();
    // The load cannot finish by itself, so the wait runs its full 0.2 seconds and answers false.
    EXPECT_FALSE(NSURLConnection::WaitForLoadsToEnd(0.2));
    connection->Cancel();
    // The test's own reference has to go too, as the connection could otherwise keep the delegate
    // alive after the loading thread is done.
    connection.reset();
    ASSERT_TRUE(NSURLConnection::WaitForLoadsToEnd(10.0));
    EXPECT_TRUE(watched.expired());
}
