/*
 * Runs the transport and the request object on top of it against recorded connections, so nothing
 * goes over a network. A test starts a request, looks at what the most recent connection was
 * given, then plays the network's part by calling the transport's static callbacks with the
 * transport's address. The order of those calls is what is under test: response, data, finish,
 * with errors and aborts in between. Results are read back through the request.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Export/WebRequest/DownloadHandler.h"
#include "Runtime/Export/WebRequest/StatusHelper.h"
#include "Runtime/Export/WebRequest/UploadHandler.h"
#include "Runtime/Export/WebRequest/WebRequestTransport.h"
#include "Runtime/Export/WebRequest/iPhoneWWW.h"
#include "RecordingConnections.h"

namespace
{
const std::string* Field(const NSHTTPHeaderFields& fields, const char* name)
{
    return NSFindHTTPHeaderField(fields, name);
}

// An upload that fails as soon as it is read.
class BrokenUpload : public UploadHandlerRaw
{
public:
    // Four bytes are declared, so the failure comes from reading and not from an empty body.
    BrokenUpload() : UploadHandlerRaw("body", 4) {}
    int64_t Read(void*, size_t, size_t) override { return -1; }
};

// An empty body is passed as a null pointer with length -1, which makes the request a GET. The
// cast is unchecked and relies on WWW::Create building an iPhoneWWW.
iPhoneWWW* Create(const char* url, const std::string& body = "", const WWWHeaders& headers = {})
{
    return static_cast<iPhoneWWW*>(
        WWW::Create(url, body.empty() ? nullptr : body.data(), body.empty() ? -1 : (int)body.size(), headers));
}

// Plays one response: the status and headers come first, then the data in a single piece. Empty
// data skips the data callback, which lets a test look at the state between headers and first
// byte.
void Respond(iPhoneWWW& request, int status, const char* header, const std::string& data, uint32_t expected = 0)
{
    WebRequestTransport::OnReceivedResponse(&request.GetTransport(), status, expected, header);
    if (!data.empty())
        WebRequestTransport::OnReceivedData(&request.GetTransport(), data.data(), (uint32_t)data.size(), expected);
}

std::string Bytes(WWW& request)
{
    const std::vector<uint8_t> bytes = request.CopyBytes();
    return std::string(bytes.begin(), bytes.end());
}
}

TEST(WebRequestTransportTests, MethodCodesNameTheirMethods)
{
    RecordingConnections connections;
    const struct
    {
        // Codes 0 to 3 ignore the method text passed to Start, while code 4 sends the "PATCH"
        // given there. Numbers outside 0 to 4, negative ones included, become "unknown" and the
        // start still succeeds.
        int code;
        const char* name;
    } cases[] = {{0, "GET"}, {1, "POST"}, {2, "PUT"}, {3, "HEAD"}, {4, "PATCH"}, {5, "unknown"}, {7, "unknown"},
        {-1, "unknown"}};
    for (const auto& c : cases)
    {
        WebRequestTransport transport;
        DownloadHandlerBuffer* download = KEMRA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        EXPECT_EQ(0, transport.Start("http://127.0.0.1/", -1, c.code, "PATCH", nullptr, nullptr, download, nullptr,
            WebRequestTransport::kModeAsynchronous));
        EXPECT_EQ(c.name, RecordingConnections::Last().method) << c.code;
        // A null header map sets no headers at all on the connection.
        EXPECT_FALSE(RecordingConnections::Last().hasHeaders);
        EXPECT_TRUE(RecordingConnections::Last().started);
        EXPECT_EQ(0, RecordingConnections::Last().mode);
        download->Release();
    }
}

TEST(WebRequestTransportTests, AnUnreadableBodyRefusesTheStart)
{
    RecordingConnections connections;
    WebRequestTransport transport;
    BrokenUpload* upload = KEMRA_NEW(BrokenUpload, kMemWebRequest)();
    // The -1 from Read must turn into a refusal before the connection is started, or a request
    // with a missing body would go out.
    EXPECT_EQ(WebRequestTransport::kStartRefused, transport.Start("http://127.0.0.1/", -1,
        WebRequestTransport::kMethodPost, "", nullptr, upload, nullptr, nullptr, 0));
    EXPECT_FALSE(RecordingConnections::Last().started);
    upload->Release();
}

TEST(WebRequestTransportTests, AnAbortedTransportRefusesToStartAgain)
{
    RecordingConnections connections;
    WebRequestTransport transport;
    EXPECT_EQ(0, transport.Start("http://127.0.0.1/", -1, 0, "", nullptr, nullptr, nullptr, nullptr, 0));
    transport.Abort();
    EXPECT_TRUE(RecordingConnections::Last().aborted);
    EXPECT_TRUE(transport.IsAborted());
    // The arguments are those that succeeded above, so the refusal comes from the abort alone.
    EXPECT_EQ(WebRequestTransport::kStartRefused,
        transport.Start("http://127.0.0.1/", -1, 0, "", nullptr, nullptr, nullptr, nullptr, 0));
}

TEST(WebRequestTransportTests, TheVersionHeaderGoesOnlyToHttpURLs)
{
    RecordingConnections connections;
    const struct
    {
        // The rows fit a test of the first four letters: "http" and "httpx" count, "htt" and the
        // empty URL do not.
        const char* url;
        bool versioned;
    } cases[] = {{"https://127.0.0.1/a", true}, {"http://127.0.0.1/a", true}, {"httpx", true}, {"file:///tmp/a", false},
        {"htt", false}, {"http", true}, {"", false}};
    for (const auto& c : cases)
    {
        // The caller supplies its own version header. An http URL has the value replaced, while
        // for other URLs "mine" goes through unchanged.
        iPhoneWWW* request = Create(c.url, "", {{"X-Kemra-Version", "mine"}, {"Accept", "text/plain"}});
        const RecordedConnection& connection = RecordingConnections::Last();
        EXPECT_EQ("GET", connection.method);
        ASSERT_TRUE(connection.hasHeaders);
        EXPECT_NE(nullptr, Field(connection.headers, "Accept"));
        const std::string* version = Field(connection.headers, "X-Kemra-Version");
        ASSERT_NE(nullptr, version) << c.url;
        EXPECT_EQ(c.versioned, *version != "mine") << c.url;
        request->Release();
    }
}

TEST(WebRequestTransportTests, OfHeaderNamesThatDifferInCaseTheFirstInByteOrderIsSent)
{
    RecordingConnections connections;
    // "A" (0x41) sorts before "a" (0x61), so "Accept" wins although it is listed second. The file
    // URL keeps the version header out of the count.
    iPhoneWWW* request = Create("file:///a", "", {{"accept", "second"}, {"Accept", "first"}});
    const NSHTTPHeaderFields& headers = RecordingConnections::Last().headers;
    ASSERT_EQ(1u, headers.size());
    EXPECT_EQ("Accept", headers[0].first);
    EXPECT_EQ("first", headers[0].second);
    request->Release();
}

TEST(WebRequestTransportTests, ABodyMakesAPostWhoseUploadProgressEndsWithTheFirstResponseBytes)
{
    RecordingConnections connections;
    iPhoneWWW* request = Create("http://127.0.0.1/up", std::string(1000, 'b'));
    EXPECT_EQ("POST", RecordingConnections::Last().method);
    EXPECT_EQ(1000u, RecordingConnections::Last().body.size());
    EXPECT_FLOAT_EQ(0.0f, request->GetUploadProgress());
    // 250 of 1000 bytes sent gives 0.25.
    WebRequestTransport::OnSentData(&request->GetTransport(), 250, 1000);
    EXPECT_FLOAT_EQ(0.25f, request->GetUploadProgress());
    // Headers alone do not end the upload, so the progress stays at 0.25 until the first body byte
    // below.
    Respond(*request, 200, "Status: HTTP/1.1 200 ok\n", "");
    EXPECT_FLOAT_EQ(0.25f, request->GetUploadProgress());
    Respond(*request, 200, nullptr, "x");
    EXPECT_FLOAT_EQ(1.0f, request->GetUploadProgress());
    request->Release();
}

TEST(WebRequestTransportTests, ABodyOfARedirectIsDroppedAndTheNextResponsesKept)
{
    RecordingConnections connections;
    iPhoneWWW* request = Create("http://127.0.0.1/from");
    // The 302 is recorded as the status, but its five body bytes must not reach the buffer, or
    // they would stand in front of "final".
    Respond(*request, 302, "Status: HTTP/1.1 302 found\nLocation: /to\n", "moved");
    EXPECT_EQ(0u, request->GetPartialSize());
    EXPECT_EQ(302, request->GetStatusCode());
    Respond(*request, 200, "Status: HTTP/1.1 200 ok\n", "final");
    WebRequestTransport::OnFinished(&request->GetTransport());
    EXPECT_TRUE(request->IsDataComplete());
    EXPECT_EQ("final", Bytes(*request));
    // The redirect's headers stay unless the next response names them again.
    EXPECT_STREQ("Location: /to\r\nStatus: HTTP/1.1 200 ok\r\n", request->GetResponseHeaders());
    request->Release();
}

TEST(WebRequestTransportTests, AnErrorStatusKeepsTheBodyAndReportsTheText)
{
    RecordingConnections connections;
    iPhoneWWW* request = Create("http://127.0.0.1/missing");
    EXPECT_EQ(nullptr, request->GetError());
    // The error text arrives before the response here, and must survive both the 404 response and
    // the finish.
    WebRequestTransport::OnSetError(&request->GetTransport(), 404, "not found");
    Respond(*request, 404, "Status: HTTP/1.1 404 not found\n", "no page");
    // A failed request gives its bytes before it ended.
    EXPECT_EQ("no page", Bytes(*request));
    WebRequestTransport::OnFinished(&request->GetTransport());
    EXPECT_STREQ("not found", request->GetError());
    EXPECT_EQ(404, request->GetStatusCode());
    request->Release();
}

TEST(WebRequestTransportTests, TheEndCompletesOnceAndLaterDataReachesNoHandler)
{
    RecordingConnections connections;
    iPhoneWWW* request = Create("http://127.0.0.1/once");
    Respond(*request, 200, nullptr, "abc");
    // Running, without a failure: "bytes" gives nothing yet.
    EXPECT_EQ("", Bytes(*request));
    EXPECT_FALSE(request->IsDataComplete());
    WebRequestTransport::OnFinished(&request->GetTransport());
    // A second finish must change nothing, and the four late bytes after it must not be added to
    // "abc".
    WebRequestTransport::OnFinished(&request->GetTransport());
    WebRequestTransport::OnReceivedData(&request->GetTransport(), "late", 4, 0);
    EXPECT_EQ("abc", Bytes(*request));
    EXPECT_FLOAT_EQ(1.0f, request->GetProgress());
    request->Release();
}

TEST(WebRequestTransportTests, AfterAnAbortTheRequestIsDoneAndDataIsDropped)
{
    RecordingConnections connections;
    iPhoneWWW* request = Create("http://127.0.0.1/slow");
    Respond(*request, 200, nullptr, "ab");
    EXPECT_FALSE(request->IsDone());
    // Cancelling makes the request done without any finish callback from the connection.
    request->Cancel();
    EXPECT_TRUE(RecordingConnections::Last().aborted);
    EXPECT_TRUE(request->IsDone());
    // Bytes already on their way can still arrive after the abort; the size stays at the 2 bytes
    // received before it.
    WebRequestTransport::OnReceivedData(&request->GetTransport(), "cd", 2, 0);
    EXPECT_EQ(2u, request->GetPartialSize());
    request->Release();
    // Giving up the last reference also destroys the connection; the record of it outlives the
    // request.
    EXPECT_TRUE(RecordingConnections::Last().destroyed);
}

// A reply announcing 4 GiB allocates for the bytes that came, not for the
// announcement; the announcement still drives the progress.
TEST(WebRequestTransportTests, AnAnnouncedFourGiBAllocatesOnlyWhatArrives)
{
    RecordingConnections connections;
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemWebRequest);
    // Taken before the request exists, so the difference below covers what the request itself
    // allocates under this label.
    const size_t before = allocator->GetAllocatedMemorySize();
    iPhoneWWW* request = Create("http://127.0.0.1/huge");
    Respond(*request, 200, "Status: HTTP/1.1 200 ok\n", "0123456789", 0xFFFFFFFFu);
    EXPECT_EQ(10u, request->GetPartialSize());
    EXPECT_EQ(0xFFFFFFFFu, request->GetContentLength());
    // 10 of 4294967295 bytes have come, so the progress stays under 1 and time is still estimated
    // as left.
    EXPECT_LT(request->GetProgress(), 1.0f);
    EXPECT_GT(request->GetETA(), 0.0);
    EXPECT_LE(request->GetDownloadBuffer().GetReservedSize(), (size_t)DownloadHandlerBuffer::kMaxReservation);
    // The extra 1 MiB leaves room for the request's own objects beside the buffer.
    EXPECT_LT(allocator->GetAllocatedMemorySize() - before, (size_t)DownloadHandlerBuffer::kMaxReservation + (1u << 20));
    WebRequestTransport::OnFinished(&request->GetTransport());
    // Finishing sets the progress to 1 and the remaining time to 0, even though far fewer bytes
    // came than were announced.
    EXPECT_FLOAT_EQ(1.0f, request->GetProgress());
    EXPECT_EQ(0.0, request->GetETA());
    request->Release();
}
