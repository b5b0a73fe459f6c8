/*
 * Runs real web connections against a local HTTP server and checks what a request reports: body,
 * headers, status, error text and progress. Plain handlers cover the simple exchanges.
 * StreamedBody sends a body piece by piece and can pause it, for the tests that cancel, read or
 * release a request during the transfer. Data arrives on a connection's thread while the test
 * thread looks on, so the tests wait on conditions rather than on fixed delays.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Net/WWWConnection.h"
#include "Runtime/Export/WebRequest/iPhoneWWW.h"
#include "Tests/Runtime/Export/WebRequest/Eventually.h"
#include "Tests/Support/LoopbackServer.h"

namespace
{
class WWWLoopbackTest : public testing::Test
{
protected:
    void SetUp() override { InstallWWWConnections(); }

    static iPhoneWWW* Get(const std::string& url)
    {
        // No body and a length of -1 make this a GET.
        return static_cast<iPhoneWWW*>(WWW::Create(url.c_str(), nullptr, -1, {}));
    }
    static std::string Bytes(WWW& request)
    {
        // Builds the string from the byte range, so zero bytes in a body do not cut it short.
        const std::vector<uint8_t> bytes = request.CopyBytes();
        return std::string(bytes.begin(), bytes.end());
    }
};

// A body in `blocks` pieces of `size` bytes, with `status`; after `hold`
// pieces it waits until the test lets it go on.
struct StreamedBody
{
    int status = 200;
    size_t size = 10;
    size_t blocks = 400;
    // No block number reaches this value, so by default the body never pauses.
    size_t hold = SIZE_MAX;
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    bool ended = false;

    void Serve(LoopbackServer& server, const char* path)
    {
        server.Get().Get(path, [this](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                // Whole pieces are written, so the offset is a multiple of the size: with 10-byte
                // pieces, offset 200 is the start of block 20.
                const size_t block = offset / size;
                if (block == hold)
                {
                    std::unique_lock<std::mutex> guard(lock);
                    // The wait gives up after 10 seconds and the body goes on, so a test that
                    // fails before releasing it does not hang the server.
                    changed.wait_for(guard, std::chrono::seconds(10), [this] { return released; });
                }
                if (block >= blocks)
                {
                    // Marks the end for WaitForEnd, which may already be waiting on the test's
                    // thread.
                    End();
                    sink.done();
                    return true;
                }
                // The letter shows the piece's place and repeats every 26 pieces: block 27 is
                // filled with 'b'.
                const std::string piece(size, (char)('a' + block % 26));
                // A client that went away ends the body too.
                if (!sink.write(piece.data(), piece.size()))
                {
                    End();
                    return false;
                }
                return true;
            });
        });
    }
    void End()
    {
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        changed.notify_all();
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
    bool WaitForEnd()
    {
        std::unique_lock<std::mutex> guard(lock);
        // Returns false when the time runs out, so the test fails instead of hanging.
        return changed.wait_for(guard, std::chrono::seconds(10), [this] { return ended; });
    }
};
}

TEST_F(WWWLoopbackTest, AGetGivesTheBodyHeadersAndVersion)
{
    LoopbackServer server;
    std::string version;
    server.Get().Get("/hello", [&](const httplib::Request& req, httplib::Response& res) {
        // Written on the server's thread and read by the test only after the blocking wait.
        version = req.get_header_value("X-Kemra-Version");
        res.set_header("X-Answer", "42");
        res.set_content("hello world", "application/octet-stream");
    });
    iPhoneWWW* request = Get(server.URL("/hello"));
    request->BlockUntilDone();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ("hello world", Bytes(*request));
    EXPECT_EQ(nullptr, request->GetError());
    EXPECT_EQ(200, request->GetStatusCode());
    EXPECT_FALSE(version.empty());
    const std::string headers = request->GetResponseHeaders();
    EXPECT_NE(std::string::npos, headers.find("X-Answer: 42\r\n")) << headers;
    EXPECT_NE(std::string::npos, headers.find("Status: HTTP/1.1 200 ")) << headers;
    EXPECT_FLOAT_EQ(1.0f, request->GetProgress());
    EXPECT_EQ(11u, request->GetContentLength());
    request->Release();
}

TEST_F(WWWLoopbackTest, ANotFoundKeepsItsBodyAndReportsThePlatformsStatusText)
{
    LoopbackServer server;
    server.Get().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such page", "application/octet-stream");
    });
    iPhoneWWW* request = Get(server.URL("/missing"));
    request->BlockUntilDone();
    EXPECT_TRUE(request->IsDone());
    // An HTTP error status does not discard the answer: the request is done and has both an error
    // text and the body.
    EXPECT_STREQ("not found", request->GetError());
    EXPECT_EQ("no such page", Bytes(*request));
    request->Release();
}

TEST_F(WWWLoopbackTest, ARedirectDeliversOnlyTheFinalBody)
{
    LoopbackServer server;
    server.Get().Get("/from", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/to", 302);
    });
    server.Get().Get("/to", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("final", "application/octet-stream");
    });
    iPhoneWWW* request = Get(server.URL("/from"));
    request->BlockUntilDone();
    EXPECT_EQ("final", Bytes(*request));
    // The status is that of the last answer, not the 302 on the way to it.
    EXPECT_EQ(200, request->GetStatusCode());
    request->Release();
}

TEST_F(WWWLoopbackTest, ABodyIsPostedWhole)
{
    LoopbackServer server;
    std::string method, body;
    server.Get().Post("/up", [&](const httplib::Request& req, httplib::Response& res) {
        method = req.method;
        body = req.body;
        res.set_content("ok", "application/octet-stream");
    });
    const std::string sent(1000, 'p');
    // Passing a body with its length makes the request a POST.
    WWW* request = WWW::Create(server.URL("/up").c_str(), sent.data(), (int)sent.size(), {});
    request->BlockUntilDone();
    EXPECT_EQ("POST", method);
    EXPECT_EQ(sent, body);
    EXPECT_FLOAT_EQ(1.0f, request->GetUploadProgress());
    EXPECT_EQ("ok", Bytes(*request));
    request->Release();
}

TEST_F(WWWLoopbackTest, ACancelledRequestIsDoneAndTakesNoMoreData)
{
    LoopbackServer server;
    StreamedBody stream;
    // Twenty pieces of 10 bytes are sent before the pause, which is the 200 bytes awaited below.
    // The cancel therefore always falls in the middle of the body.
    stream.hold = 20;
    stream.Serve(server, "/stream");
    iPhoneWWW* request = Get(server.URL("/stream"));
    ASSERT_TRUE(Eventually([&] { return request->GetDownloadBuffer().GetBytesReceived() >= 200; }));
    request->Cancel();
    EXPECT_TRUE(request->IsDone());
    // Taken after the cancel, since the check is that nothing is added from here on.
    const uint32_t atCancel = request->GetDownloadBuffer().GetBytesReceived();
    stream.Release();
    // The server has to try sending the rest, or find the client gone, before the counts are
    // compared; otherwise an unchanged count would prove nothing.
    EXPECT_TRUE(stream.WaitForEnd());
    EXPECT_EQ(atCancel, request->GetDownloadBuffer().GetBytesReceived());
    EXPECT_FALSE(request->IsDataComplete());
    request->Release();
}

// The connection's thread appends while this thread reads everything a
// script may read; ThreadSanitizer runs of this test find any unguarded read.
TEST_F(WWWLoopbackTest, ReadsWhileAnErrorBodyStreamsAreGuarded)
{
    LoopbackServer server;
    StreamedBody stream;
    stream.status = 404;
    stream.size = 1024;
    // 1024 pieces of 1024 bytes make 1 MiB, the 1u << 20 expected at the end.
    stream.blocks = 1024;
    stream.Serve(server, "/big");
    iPhoneWWW* request = Get(server.URL("/big"));
    size_t largest = 0;
    std::string headers;
    // Polls instead of using the blocking wait, so that the reads overlap with the connection's
    // appends.
    while (!request->IsDone())
    {
        largest = std::max(largest, request->CopyBytes().size());
        // Copied into a string of the test's own, so the text is really read on each pass.
        headers = request->GetResponseHeaders();
        const float progress = request->GetProgress();
        EXPECT_GE(progress, 0.0f);
        EXPECT_LE(progress, 1.0f);
        (void)request->GetError();
        (void)request->GetStatusCode();
    }
    EXPECT_EQ(1u << 20, request->CopyBytes().size());
    EXPECT_STREQ("not found", request->GetError());
    EXPECT_NE(std::string::npos, std::string(request->GetResponseHeaders()).find("Status: HTTP/1.1 404"));
    // A copy taken during the download may be partial, but never longer than the whole body.
    EXPECT_LE(largest, 1u << 20);
    request->Release();
}

// Releasing a request while its connection still delivers waits for the
// connection to be quiet: AddressSanitizer runs of this test find a report
// that reaches a freed request.
TEST_F(WWWLoopbackTest, RequestsReleasedMidDownloadAreFreedSafely)
{
    LoopbackServer server;
    // Eight workers let several downloads run at once, so releases meet active connections and not
    // just queued ones.
    server.Get().new_task_queue = [] { return new httplib::ThreadPool(8); };
    StreamedBody stream;
    stream.Serve(server, "/stream");
    std::vector<iPhoneWWW*> requests;
    for (int i = 0; i < 100; ++i)
        requests.push_back(Get(server.URL("/stream")));
    // Waits for the first request alone. The others may be at any stage when they are released,
    // from not yet answered to fully received.
    ASSERT_TRUE(Eventually([&] { return requests.front()->GetDownloadBuffer().GetBytesReceived() > 0; }));
    for (iPhoneWWW* request : requests)
        request->Release();
}
