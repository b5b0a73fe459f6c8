#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Classes/Kemra/KemraWWWEntries.h"
#include "Classes/Net/WWWConnection.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/NSLog.h"
#include "RecordingTransport.h"
#include "Tests/Support/LoopbackServer.h"

namespace
{
const char* const kPlainHttpWarning =
    "You are using download over http. Currently kemra adds NSAllowsArbitraryLoads to Info.plist to simplify "
    "transition, but it will be removed soon. Please consider updating to https.";

// One request of the engine through the shell's entries.
struct Request
{
    explicit Request(const std::string& url, const char* method = "GET", NSHTTPHeaderFields headers = {})
    {
        InstallWWWConnections();
        connection = KemraCreateWWWConnection(&record, method, &headers, url.c_str());
    }
    ~Request()
    {
        if (connection != nullptr)
        {
            KemraAbortWWWConnection(connection);
            KemraDestroyWWWConnection(connection);
        }
    }
    void Run(const std::string& body = "", int blocking = 0)
    {
        KemraStartWWWConnection(connection, body.empty() ? nullptr : body.data(), (uint32_t)body.size(), blocking);
        KemraWaitForWWWConnection(connection);
    }

    TransportRecord record;
    KemraWWWConnection* connection = nullptr;
};

// A server that answers every connection with the same bytes, for answers
// a well-behaved HTTP server would not give.
class CannedServer
{
public:
    explicit CannedServer(std::string answer) : m_Answer(std::move(answer))
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        listen(m_Socket, 4);
        m_Thread = std::thread([this] {
            const int client = accept(m_Socket, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[4096];
            (void)recv(client, buffer, sizeof(buffer), 0);
            (void)send(client, m_Answer.data(), m_Answer.size(), MSG_NOSIGNAL);
            shutdown(client, SHUT_RDWR);
            close(client);
        });
    }
    ~CannedServer()
    {
        shutdown(m_Socket, SHUT_RDWR);
        close(m_Socket);
        m_Thread.join();
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/"; }

private:
    std::string m_Answer;
    int m_Socket = -1;
    int m_Port = 0;
    std::thread m_Thread;
};

std::string Base64(const std::string& text)
{
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int value = 0, bits = -6;
    for (unsigned char c : text)
    {
        value = (value << 8) + c;
        bits += 8;
        while (bits >= 0)
        {
            out += kDigits[(value >> bits) & 0x3F];
            bits -= 6;
        }
    }
    if (bits > -6)
        out += kDigits[((value << 8) >> (bits + 8)) & 0x3F];
    while (out.size() % 4)
        out += '=';
    return out;
}

std::string AssertionText;
void RecordAssertion(const char*, int, const char* text)
{
    AssertionText = text;
}
}

TEST(WWWConnectionTests, CredentialsLeaveTheURLAndAnswerTheFirstChallengeOnly)
{
    LoopbackServer server;
    std::vector<std::string> authorizations;
    std::string target;
    std::mutex lock;
    server.Get().Get("/auth", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> guard(lock);
        authorizations.push_back(req.get_header_value("Authorization"));
        target = req.target;
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"kemra\"");
    });
    const std::string url = "http://pat:s%40cret@127.0.0.1:" + std::to_string(server.Port()) + "/auth?a=1&b=2#part";
    Request request(url);
    auto* delegate = reinterpret_cast<std::shared_ptr<KemraWWWConnectionDelegate>*>(request.connection)->get();
    EXPECT_EQ("http://127.0.0.1:" + std::to_string(server.Port()) + "/auth?a=1&b=2#part", delegate->GetURL());
    EXPECT_EQ("pat", *delegate->GetUser());
    EXPECT_EQ("s@cret", *delegate->GetPassword());
    request.Run();
    // The second 401 is not answered again: the challenge is cancelled.
    EXPECT_EQ((std::vector<std::string>{"error -1012 authentication cancelled", "finished"}), request.record.Events());
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(2u, authorizations.size());
    EXPECT_EQ("", authorizations[0]);
    EXPECT_EQ("Basic " + Base64("pat:s@cret"), authorizations[1]);
    EXPECT_EQ("/auth?a=1&b=2", target);
}

TEST(WWWConnectionTests, AnsweredChallengeLoadsTheResource)
{
    LoopbackServer server;
    server.Get().Get("/auth", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") == "Basic " + Base64("pat:pw"))
            return res.set_content("inside", "text/plain");
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"kemra\"");
    });
    Request request("http://pat:pw@127.0.0.1:" + std::to_string(server.Port()) + "/auth");
    request.Run();
    EXPECT_EQ((std::vector<std::string>{"response 200", "data", "finished"}), request.record.Events());
    EXPECT_EQ("inside", request.record.body);
}

TEST(WWWConnectionTests, EmptyOrMissingPasswordCancelsTheFirstChallenge)
{
    for (const char* userPart : {"pat:@", "pat@"})
    {
        LoopbackServer server;
        std::atomic<int> hits{0};
        server.Get().Get("/auth", [&](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"kemra\"");
        });
        Request request(std::string("http://") + userPart + "127.0.0.1:" + std::to_string(server.Port()) + "/auth");
        request.Run();
        EXPECT_EQ((std::vector<std::string>{"error -1012 authentication cancelled", "finished"}), request.record.Events())
            << userPart;
        EXPECT_EQ(1, hits.load()) << userPart;
    }
}

TEST(WWWConnectionTests, SelfSignedHttpsFailsWhateverTheURLHolds)
{
    httplib::SSLServer server("fixtures/loopback-cert.pem", "fixtures/loopback-key.pem");
    ASSERT_TRUE(server.is_valid());
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    Request request("https://pat:pw@127.0.0.1:" + std::to_string(port) + "/");
    request.Run();
    server.stop();
    thread.join();
    const std::vector<std::string> events = request.record.Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(0u, events[0].rfind("error -12", 0)) << events[0];
    EXPECT_EQ("finished", events[1]);
    EXPECT_EQ("", request.record.body);
}

TEST(WWWConnectionTests, ErrorStatusIsReportedThenTheTransferGoesOn)
{
    LoopbackServer server;
    server.Get().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_header("X-Kemra", "one");
        res.set_content("gone", "text/plain");
    });
    Request request(server.URL("/missing"));
    request.Run();
    EXPECT_EQ((std::vector<std::string>{"error 404 not found", "response 404", "data", "finished"}),
        request.record.Events());
    EXPECT_EQ(0u, request.record.head.rfind("Status: HTTP/1.1 404 not found\n", 0)) << request.record.head;
    EXPECT_NE(std::string::npos, request.record.head.find("\nX-Kemra: one\n"));
    // The announced length is the length on the wire (the server may compress).
    EXPECT_GT(request.record.expected, 0u);
    EXPECT_EQ("gone", request.record.body);
}

TEST(WWWConnectionTests, ResponseRecordsGiveStatusLengthAndHead)
{
    struct Case
    {
        bool http;
        int status;
        int64_t length;
        int reportedStatus;
        unsigned reportedLength;
    };
    const Case cases[] = {
        {false, 0, 0, 200, 0},             // not HTTP: no head at all
        {true, 200, -1, 200, 0},           // unknown length
        {true, 302, 10, 302, 0},           // a redirect's body is not the download
        {true, 200, 4294967306LL, 200, 0}, // beyond 32 bits: unknown, not its low bits
        {true, 200, 4294967295LL, 200, 4294967295u},
        {true, 201, 7, 201, 7},
    };
    for (const Case& c : cases)
    {
        TransportRecord record;
        KemraWWWConnectionDelegate delegate;
        delegate.InitWithURL("https://127.0.0.1/", &record);
        NSHTTPURLResponse response;
        response.statusCode = c.status;
        response.expectedContentLength = c.length;
        delegate.HandleResponse(c.http ? &response : nullptr);
        EXPECT_EQ(c.reportedStatus, record.status) << c.status << " " << c.length;
        EXPECT_EQ(c.reportedLength, record.expected) << c.status << " " << c.length;
        EXPECT_EQ(c.http, record.hasHead);
    }
}

TEST(WWWConnectionTests, AnnouncedLengthBeyond32BitsFromAServerIsUnknown)
{
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 4294967306\r\n\r\nabc");
    Request request(server.URL());
    request.Run();
    const std::vector<std::string> events = request.record.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("response 200", events[0]);
    EXPECT_EQ(0u, request.record.expected);
}

TEST(WWWConnectionTests, BodyAndContentLengthOnlyForARealBody)
{
    LoopbackServer server;
    std::mutex lock;
    std::vector<std::string> seen;
    server.Get().Post("/up", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(req.get_header_value("Content-Length") + "|" + req.body);
        res.set_content("ok", "text/plain");
    });
    server.Get().Get("/up", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back((req.has_header("Content-Length") ? "length" : "none") + std::string("|") + req.body);
        res.set_content("ok", "text/plain");
    });
    {
        Request request(server.URL("/up"), "POST");
        request.Run("hello");
        EXPECT_EQ(5u, request.record.lastSent);
    }
    {
        // A pointer with a zero length, and a length with a null pointer.
        Request zeroLength(server.URL("/up"));
        KemraStartWWWConnection(zeroLength.connection, "x", 0, 0);
        KemraWaitForWWWConnection(zeroLength.connection);
        Request nullBody(server.URL("/up"));
        KemraStartWWWConnection(nullBody.connection, nullptr, 9, 0);
        KemraWaitForWWWConnection(nullBody.connection);
    }
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ((std::vector<std::string>{"5|hello", "none|", "none|"}), seen);
    // Bodies from 2 GiB up are announced unsigned.
    EXPECT_EQ("2147483653", KemraWWWConnectionDelegate::ContentLengthText(2147483653u));
}

TEST(WWWConnectionTests, PlainHttpInAnyCaseWarnsAndGoesOn)
{
    std::vector<std::string> logged;
    NSLogSetObserver([&](const std::string& message) { logged.push_back(message); });
    LoopbackServer server;
    server.Get().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    Request upper("HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/");
    upper.Run();
    const size_t afterHttp = logged.size();
    Request secure("https://127.0.0.1:1/");
    NSLogSetObserver(nullptr);
    ASSERT_EQ(1u, afterHttp);
    EXPECT_NE(std::string::npos, logged[0].find(kPlainHttpWarning));
    EXPECT_EQ(1u, logged.size());
    EXPECT_EQ((std::vector<std::string>{"response 200", "data", "finished"}), upper.record.Events());
}

TEST(WWWConnectionTests, BlockingStartStopsAtTheRedirect)
{
    LoopbackServer server;
    server.Get().Get("/from", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/to", 302);
    });
    server.Get().Get("/to", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    Request request(server.URL("/from"));
    request.Run("", 1);
    EXPECT_TRUE(KemraWWWConnectionIsDone(request.connection));
    EXPECT_EQ((std::vector<std::string>{"response 302"}), request.record.Events());
    EXPECT_NE(std::string::npos, request.record.head.find("\nLocation: " + server.URL("/to") + "\n"))
        << request.record.head;
}

TEST(WWWConnectionTests, NonBlockingStartFollowsRedirects)
{
    LoopbackServer server;
    server.Get().Get("/from", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/to", 302); });
    server.Get().Get("/to", [](const httplib::Request&, httplib::Response& res) { res.set_content("there", "text/plain"); });
    Request request(server.URL("/from"));
    request.Run();
    EXPECT_EQ((std::vector<std::string>{"response 200", "data", "finished"}), request.record.Events());
    EXPECT_EQ("there", request.record.body);
}

TEST(WWWConnectionTests, WaitsAfterTheEndOrAnAbortReturnAtOnce)
{
    LoopbackServer server;
    server.Get().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    Request ended(server.URL("/"));
    ended.Run();
    KemraWaitForWWWConnection(ended.connection);
    EXPECT_TRUE(KemraWWWConnectionIsDone(ended.connection));

    Request aborted("https://127.0.0.1:1/");
    EXPECT_FALSE(KemraWWWConnectionIsDone(aborted.connection));
    KemraAbortWWWConnection(aborted.connection);
    KemraWaitForWWWConnection(aborted.connection);
    EXPECT_TRUE(KemraWWWConnectionIsDone(aborted.connection));
    EXPECT_TRUE(aborted.record.Events().empty());
}

namespace
{
// A body that comes in many small pieces, slowly enough to abort in between.
void ServeStream(LoopbackServer& server, std::atomic<bool>& stop)
{
    server.Get().Get("/stream", [&stop](const httplib::Request&, httplib::Response& res) {
        // Not a text type: a compressed stream would arrive in one piece.
        res.set_chunked_content_provider("application/octet-stream", [&stop](size_t offset, httplib::DataSink& sink) {
            if (stop.load() || offset > 4000)
            {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return sink.write("0123456789", 10);
        });
    });
}
}

TEST(WWWConnectionTests, DataAfterAnAbortIsNotDelivered)
{
    LoopbackServer server;
    std::atomic<bool> stop{false};
    ServeStream(server, stop);
    Request request(server.URL("/stream"));
    KemraStartWWWConnection(request.connection, nullptr, 0, 0);
    ASSERT_TRUE(request.record.WaitForEvent("data"));
    KemraAbortWWWConnection(request.connection);
    const std::string bodyAtAbort = [&] {
        std::lock_guard<std::mutex> guard(request.record.lock);
        return request.record.body;
    }();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> guard(request.record.lock);
    EXPECT_EQ(bodyAtAbort, request.record.body);
    EXPECT_EQ((std::vector<std::string>{"response 200", "data"}), request.record.events);
    stop = true;
}

TEST(WWWConnectionTests, ConcurrentConnectionsReportFromOneThreadEachInOrder)
{
    LoopbackServer server;
    server.Get().new_task_queue = [] { return new httplib::ThreadPool(16); };
    std::atomic<bool> stop{false};
    ServeStream(server, stop);
    std::vector<std::unique_ptr<Request>> requests;
    for (int i = 0; i < 16; ++i)
        requests.push_back(std::make_unique<Request>(server.URL("/stream")));
    for (auto& request : requests)
        KemraStartWWWConnection(request->connection, nullptr, 0, 0);
    for (auto& request : requests)
    {
        KemraWaitForWWWConnection(request->connection);
        std::lock_guard<std::mutex> guard(request->record.lock);
        EXPECT_EQ((std::vector<std::string>{"response 200", "data", "finished"}), request->record.events);
        EXPECT_EQ(1u, request->record.threads.size());
        EXPECT_FALSE(request->record.overlapped);
        EXPECT_EQ(4010u, request->record.body.size());
    }
}

TEST(WWWConnectionTests, NoReportReachesARecordFreedAfterItsAbort)
{
    LoopbackServer server;
    server.Get().new_task_queue = [] { return new httplib::ThreadPool(16); };
    std::atomic<bool> stop{false};
    ServeStream(server, stop);
    std::mt19937 random(90);
    const int before = ReportsAfterFree();
    std::vector<std::unique_ptr<TransportRecord>> records;
    for (int i = 0; i < 200; ++i)
    {
        records.push_back(std::make_unique<TransportRecord>());
        TransportRecord& record = *records.back();
        NSHTTPHeaderFields headers;
        InstallWWWConnections();
        KemraWWWConnection* connection = KemraCreateWWWConnection(&record, "GET", &headers,
            server.URL("/stream").c_str());
        KemraStartWWWConnection(connection, nullptr, 0, 0);
        // Most aborts land in the middle of the stream, some before it.
        if (i % 8 != 0)
            record.WaitForEvent("data");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        KemraAbortWWWConnection(connection);
        // The engine frees its record right after the abort.
        record.freed = true;
        KemraDestroyWWWConnection(connection);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(before, ReportsAfterFree());
    stop = true;
}

TEST(WWWConnectionTests, WrongClassSettingsFailTheirAssertions)
{
    NSSetAssertionHandler(&RecordAssertion);
    SetConnectionDelegateClassSetting("NSObject");
    TransportRecord record;
    EXPECT_EQ(nullptr, Request("https://127.0.0.1/").connection);
    EXPECT_EQ("You MUST subclass KemraWWWConnectionDelegate", AssertionText);
    SetConnectionDelegateClassSetting(KemraWWWConnectionDelegate::kDefaultDelegateClass);
    SetRequestProviderClassSetting("NSObject");
    EXPECT_EQ(nullptr, Request("https://127.0.0.1/").connection);
    EXPECT_EQ("You MUST implement KemraWWWRequestProvider protocol", AssertionText);
    SetRequestProviderClassSetting("KemraWWWRequestDefaultProvider");
    NSSetAssertionHandler(nullptr);
}

TEST(WWWConnectionTests, DefaultProviderSetsMethodURLAndEveryHeaderWithoutATimeOut)
{
    const NSHTTPHeaderFields headers = {{"X-One", "1"}, {"Accept", "text/plain"}};
    std::unique_ptr<NSURLRequest> request =
        KemraWWWConnectionDelegate::NewRequestForHTTPMethod("PUT", "https://127.0.0.1/x", headers);
    ASSERT_NE(nullptr, request);
    EXPECT_EQ("PUT", request->httpMethod);
    EXPECT_EQ("https://127.0.0.1/x", request->url);
    EXPECT_EQ(headers, request->headers);
    EXPECT_EQ(NSURLRequest::kDefaultTimeoutInterval, request->timeoutInterval);
}

// A file: URL is read from the disk as the platform's loading system answers
// one: a plain response (status 200, no head), the whole file, the end. A
// missing file, a folder and another host's file fail without data.
TEST(WWWConnectionTests, AFileURLDeliversTheWholeFileAndAMissingOneFails)
{
    char folder[] = "/tmp/kemra-file-url-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/a picture.png";
    const std::string bytes("\x89PNG\r\n\x1a\n\0\1\2", 11);
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    for (const std::string& url : {"file://" + std::string(folder) + "/a%20picture.png",
             "FILE://localhost" + std::string(folder) + "/a%20picture.png?query"})
    {
        Request request(url);
        request.Run();
        EXPECT_EQ((std::vector<std::string>{"response 200", "data", "finished"}), request.record.Events()) << url;
        EXPECT_FALSE(request.record.hasHead) << url;
        EXPECT_EQ(bytes, request.record.body) << url;
    }
    for (const std::string& url : {"file://" + std::string(folder) + "/missing.png", "file://" + std::string(folder),
             "file://elsewhere" + path})
    {
        Request request(url);
        request.Run();
        const std::vector<std::string> events = request.record.Events();
        ASSERT_EQ(2u, events.size()) << url;
        EXPECT_EQ(0u, events[0].rfind("error -1100 ", 0)) << events[0];
        EXPECT_EQ("finished", events[1]) << url;
        EXPECT_TRUE(request.record.body.empty()) << url;
    }
    std::remove(path.c_str());
    rmdir(folder);
}
