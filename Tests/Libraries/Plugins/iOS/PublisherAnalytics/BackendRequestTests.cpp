/*
 * Sends real HTTP requests to loopback servers and checks how an answer, a failure, a login
 * challenge or a cancel comes back to the caller. A connection prepares a call as a response
 * object, and ReturnTarget then starts the send and later reports on the main thread, so a test
 * has to turn the main loop until the report arrives. Server handlers run on other threads, which
 * is why the values they share with a test are atomic or guarded by a mutex. The in-flight count
 * and the network indicator are process-wide, so a send left running would disturb the tests after
 * it.
 */
#include <atomic>
#include <cmath>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVConnectionOperation.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVConnectionQueueManager.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVEncoding.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVHTTPRequest.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSURLCache.h"
#include "Platform/UIKit/UIApplication.h"
#include "PublisherTestSupport.h"

namespace
{
// Builds the answer's layout: a "status" dictionary with "code" and "reason", and "content" beside
// it. The code is passed as a property list value so that a test can store a real or an oversized
// integer there.
PropertyListValue Answer(const PropertyListValue& code, const char* content)
{
    PropertyListValue status;
    status.kind = PropertyListValue::kDictionary;
    status.dictionary.emplace_back("code", code);
    status.dictionary.emplace_back("reason", PropertyListValue::String("fine"));
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    root.dictionary.emplace_back("status", status);
    root.dictionary.emplace_back("content", PropertyListValue::String(content));
    return root;
}

PropertyListValue Answer(int code, const char* content)
{
    return Answer(PropertyListValue::Integer(code), content);
}

// Counts failure notices while alive.
struct FailureCounter
{
    FailureCounter()
    {
        // The observer keeps this object's address, so the counter must stay where it was built,
        // and its destructor must remove the observer.
        token = NSNotificationCenter::Default().AddObserver(kBackendConnectionFailureNotification, nullptr,
            [this](const NSNotification&) { ++count; });
    }
    ~FailureCounter() { NSNotificationCenter::Default().RemoveObserver(token); }
    int token;
    int count = 0;
};

// What a report left behind. Counting the reports, instead of setting a flag, also reveals one
// that comes twice.
struct Target
{
    int reports = 0;
    bool ok = false;
};

struct Sent
{
    std::shared_ptr<JQVBackendConnection> connection;
    std::shared_ptr<JQVBackendResponse> response;
};

// The call is only prepared here and nothing is sent yet. A test can therefore still change the
// response or start counting failures before it begins the send.
Sent MakeCall(const LoopbackServer& server, const std::string& path = "/zerdo/bi/v1")
{
    Sent sent;
    sent.connection = JQVBackendConnection::InitWithURL(server.URL(path), "KEY1", "s3cr3t");
    sent.response = sent.connection->CallAnalyticsRemoteMethod("game_action", nullptr);
    return sent;
}

// The action shares ownership of the target, so the target lives at least as long as the response
// keeps the action. The cancel test uses this to see when the action is let go.
JQVBackendResponse::Action Report(const std::shared_ptr<Target>& target)
{
    return [target](const std::shared_ptr<JQVBackendResponse>& response, const std::shared_ptr<void>&) {
        ++target->reports;
        target->ok = response->Ok();
        // Checked in every report: targets are plain, unlocked data, which works because they are
        // touched on the main thread alone.
        EXPECT_TRUE(NSRunLoop::IsMainThread());
    };
}

void Serve(LoopbackServer& server, const std::string& body, const char* type = "application/xml", int status = 200)
{
    // Captures by value because the handler runs after this function has returned. The content
    // type is copied as a bare pointer, so pass a string literal.
    server.Get().Post("/zerdo/bi/v1", [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, type);
    });
}
}

TEST(BackendRequestTests, AnswersInXmlAndBinary)
{
    // The last three columns are the expected StatusCode(), the expected Ok() and whether
    // Content() is non-null. Only code 1 is ok, and 0 also stands for an answer without a usable
    // code. Converting 2.2e209 or NaN to int would be undefined, so such reals must be refused
    // before the cast. The integer 1 << 40 is 1099511627776, far above the largest 32-bit int, and
    // must not be cut down to its low bits. An empty content string counts as no content.
    const struct { const char* name; std::string body; int code; bool ok; bool content; } cases[] = {
        {"xml ok", WritePropertyList(Answer(1, "done")), 1, true, true},
        {"binary ok", WriteBinaryPropertyList(Answer(1, "done")), 1, true, true},
        {"code 0", WritePropertyList(Answer(0, "done")), 0, false, true},
        {"empty content", WriteBinaryPropertyList(Answer(1, "")), 1, true, false},
        {"no status", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>", 0, false, false},
        {"not a list", "garbage", 0, false, false},
        // A code stored as a real counts by its whole part; one no int holds is no code.
        {"real code", WriteBinaryPropertyList(Answer(PropertyListValue::Real(1.0), "done")), 1, true, true},
        {"real code too large", WriteBinaryPropertyList(Answer(PropertyListValue::Real(2.2e209), "done")), 0, false, true},
        {"real code not a number", WriteBinaryPropertyList(Answer(PropertyListValue::Real(NAN), "done")), 0, false, true},
        {"integer code too large", WriteBinaryPropertyList(Answer(PropertyListValue::Integer(int64_t(1) << 40), "done")), 0, false, true},
    };
    for (const auto& c : cases)
    {
        LoopbackServer server;
        Serve(server, c.body);
        Sent sent = MakeCall(server);
        auto target = std::make_shared<Target>();
        sent.response->ReturnTarget(Report(target));
        ASSERT_TRUE(PumpMainUntil([&] { return target->reports == 1; })) << c.name;
        EXPECT_EQ(c.ok, target->ok) << c.name;
        EXPECT_EQ(c.code, sent.response->StatusCode()) << c.name;
        EXPECT_EQ(c.content, sent.response->Content() != nullptr) << c.name;
        // The send has to be off the count by the time its report has run.
        EXPECT_EQ(0, JQVBackendResponse::GetInFlightCount()) << c.name;
    }
}

TEST(BackendRequestTests, TextAndBinaryPartsReachTheServersParser)
{
    LoopbackServer server;
    // Guards the variables below, which the handler writes on a server thread and the test reads
    // at the end.
    std::mutex lock;
    std::string photoName, photoType, photoBytes, method, authorization;
    size_t parts = 0;
    server.Get().Post("/zerdo/bi/v1", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> guard(lock);
        parts = req.files.size();
        if (req.has_file("photo"))
        {
            const auto file = req.get_file_value("photo");
            photoName = file.filename;
            photoType = file.content_type;
            photoBytes = file.content;
        }
        // Text parameters travel as multipart parts too, so they are read like files.
        method = req.get_file_value("method").content;
        authorization = req.get_header_value("Authorization");
        res.set_content(WritePropertyList(Answer(1, "x")), "application/xml");
    });
    auto connection = JQVBackendConnection::InitWithURL(server.URL(), "KEY1", "s3cr3t");
    PropertyListValue fields;
    fields.kind = PropertyListValue::kDictionary;
    PropertyListValue photo;
    photo.kind = PropertyListValue::kData;
    // The explicit length is needed because the data starts with a zero byte, where a plain C
    // string would end.
    photo.text = std::string("\x00\x01\x02", 3);
    fields.dictionary.emplace_back("photo", photo);
    auto response = connection->CallAnalyticsRemoteMethod("game_action", nullptr, &fields);
    auto target = std::make_shared<Target>();
    response->ReturnTarget(Report(target));
    ASSERT_TRUE(PumpMainUntil([&] { return target->reports == 1; }));
    std::lock_guard<std::mutex> guard(lock);
    // One part for each parameter: none is lost and none is sent twice.
    EXPECT_EQ(response->GetParams().dictionary.size(), parts);
    EXPECT_EQ("uplodedPhoto", photoName);
    EXPECT_EQ("application/octet-stream", photoType);
    EXPECT_EQ(std::string("\x00\x01\x02", 3), photoBytes);
    EXPECT_EQ("game_action", method);
    const PublisherSettings& settings = PublisherSettings::Get();
    // The call's own header form: "FD ", then the client id and secret joined by a colon, without
    // the Base64 step that the Basic form has.
    EXPECT_EQ("FD " + settings.analyticsClientId + ":" + settings.analyticsClientSecret, authorization);
}

TEST(BackendRequestTests, ServerErrorNotifiesOnceAndStillReports)
{
    LoopbackServer server;
    Serve(server, "broken", "text/plain", 500);
    Sent sent = MakeCall(server);
    // Has to be alive before ReturnTarget starts the send, or the notice could be missed.
    FailureCounter failures;
    auto target = std::make_shared<Target>();
    sent.response->ReturnTarget(Report(target));
    ASSERT_TRUE(PumpMainUntil([&] { return target->reports == 1; }));
    // An HTTP error gives both signals: one failure notice for observers and the usual report to
    // the target.
    EXPECT_EQ(1, failures.count);
    EXPECT_FALSE(target->ok);
    EXPECT_FALSE(UIApplication::Shared().IsNetworkActivityIndicatorVisible());
}

TEST(BackendRequestTests, ClosedPortIsATransportFailure)
{
    // The server lives just long enough to be given a free port. Once the block ends the port is
    // closed again, so connecting to it is refused.
    int port = 0;
    {
        LoopbackServer server;
        port = server.Port();
    }
    auto connection =
        JQVBackendConnection::InitWithURL("http://127.0.0.1:" + std::to_string(port) + "/zerdo/bi/v1", "KEY1", "s3cr3t");
    auto response = connection->CallAnalyticsRemoteMethod("game_action", nullptr);
    FailureCounter failures;
    auto target = std::make_shared<Target>();
    response->ReturnTarget(Report(target));
    ASSERT_TRUE(PumpMainUntil([&] { return target->reports == 1; }));
    EXPECT_EQ(1, failures.count);
    EXPECT_FALSE(target->ok);
    // No answer arrived, so the code stays at 0, just as for an answer that has none.
    EXPECT_EQ(0, response->StatusCode());
}

TEST(BackendRequestTests, SelfSignedHttpsIsATransportFailure)
{
    // The paths are relative, so the test must run from the folder that holds fixtures. The check
    // below stops it if the certificate or key did not load.
    httplib::SSLServer server("fixtures/loopback-cert.pem", "fixtures/loopback-key.pem");
    ASSERT_TRUE(server.is_valid());
    server.Post("/zerdo/bi/v1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(WritePropertyList(Answer(1, "x")), "application/xml");
    });
    // Binding comes before the thread starts, so the port is known and connections can already
    // queue up when the request goes out.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    auto connection =
        JQVBackendConnection::InitWithURL("https://127.0.0.1:" + std::to_string(port) + "/zerdo/bi/v1", "KEY1", "s3cr3t");
    auto response = connection->CallAnalyticsRemoteMethod("game_action", nullptr);
    FailureCounter failures;
    auto target = std::make_shared<Target>();
    response->ReturnTarget(Report(target));
    // The result is kept and asserted only after the join. A failed ASSERT returns at once, and
    // destroying a thread that is still joinable would end the whole process.
    const bool reported = PumpMainUntil([&] { return target->reports == 1; });
    server.stop();
    thread.join();
    ASSERT_TRUE(reported);
    EXPECT_EQ(1, failures.count);
    // The handler would have answered with code 1, so a false here shows that the request never
    // got past the certificate.
    EXPECT_FALSE(target->ok);
}

namespace
{
// Keeps the progress values in the order they arrive, so that the test can look at the last one.
struct ProgressWatcher : JQVHTTPRequestDelegate
{
    void HTTPRequestChangedCompleteProgress(JQVHTTPRequest&, int progress) override { values.push_back(progress); }
    void HTTPRequestDidFinishLoading(JQVHTTPRequest&) override { finished = true; }
    std::vector<int> values;
    bool finished = false;
};
}

TEST(BackendRequestTests, SlowBodyProgressReachesOneHundred)
{
    LoopbackServer server;
    server.Get().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        // Called repeatedly until the 40 declared bytes are out: four pieces of 10, each after a
        // 20 ms pause, so the body takes about 80 ms and can arrive in several parts.
        res.set_content_provider(40, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            sink.write(std::string(10, 'x').data(), 10);
            return true;
        });
    });
    auto watcher = std::make_shared<ProgressWatcher>();
    auto request = JQVHTTPRequest::DataWithURL(server.URL("/slow"));
    request->SetDelegate(watcher);
    request->StartRequest();
    ASSERT_TRUE(PumpMainUntil([&] { return watcher->finished; }));
    ASSERT_FALSE(watcher->values.empty());
    // Just the last value is fixed. Pieces may be merged on the way, so the steps before 100 can
    // differ from run to run.
    EXPECT_EQ(100, watcher->values.back());
    EXPECT_EQ(40u, request->GetData().size());
}

namespace
{
// Answers 401 with a Basic challenge until the right credentials come in Basic form. Only requests
// that carry a Basic header count as attempts, so the first request with its "FD ..." header does
// not.
void ServeBasic(LoopbackServer& server, std::atomic<int>& attempts)
{
    server.Get().Post("/zerdo/bi/v1", [&attempts](const httplib::Request& req, httplib::Response& res) {
        const PublisherSettings& settings = PublisherSettings::Get();
        const std::string expected =
            "Basic " + JQVEncoding::Base64Encoding(settings.analyticsClientId + ":" + settings.analyticsClientSecret);
        std::string given;
        // The credentials header of the call itself is "FD ..."; the
        // challenge's answer replaces it with the Basic form.
        if (req.has_header("Authorization"))
            given = req.get_header_value("Authorization");
        // rfind with start position 0 can match only at the very beginning, which makes this a
        // prefix test.
        if (given.rfind("Basic ", 0) == 0)
            ++attempts;
        if (given != expected)
        {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"publisher\"");
            return;
        }
        res.set_content(WritePropertyList(Answer(1, "in")), "application/xml");
    });
}
}

TEST(BackendRequestTests, BasicChallengeWithTheRightCredentials)
{
    LoopbackServer server;
    std::atomic<int> attempts{0};
    ServeBasic(server, attempts);
    Sent sent = MakeCall(server);
    auto target = std::make_shared<Target>();
    sent.response->ReturnTarget(Report(target));
    ASSERT_TRUE(PumpMainUntil([&] { return target->reports == 1; }));
    EXPECT_TRUE(target->ok);
    // A lower bound, as the test does not care how often the correct credentials are sent.
    EXPECT_GE(attempts.load(), 1);
}

TEST(BackendRequestTests, BasicChallengeWithWrongCredentialsIsCancelled)
{
    LoopbackServer server;
    std::atomic<int> attempts{0};
    ServeBasic(server, attempts);
    Sent sent = MakeCall(server);
    // Changes the password of this response only. The server goes on comparing with the one in the
    // settings, so every attempt is refused.
    sent.response->SetAuthPassword("wrong");
    auto target = std::make_shared<Target>();
    sent.response->ReturnTarget(Report(target));
    ASSERT_TRUE(PumpMainUntil([&] { return target->reports == 1; }));
    EXPECT_FALSE(target->ok);
    // Two refused attempts, then the challenge is cancelled.
    EXPECT_EQ(2, attempts.load());
}

TEST(BackendRequestTests, OverlappingSendsKeepTheIndicatorOn)
{
    LoopbackServer server;
    std::atomic<int> release{0};
    server.Get().Post("/zerdo/bi/v1", [&](const httplib::Request& req, httplib::Response& res) {
        // The method name decides which call is held: app_foreground waits for the release while
        // game_action is answered at once.
        const bool slow = req.get_file_value("method").content == "app_foreground";
        while (slow && release.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content(WritePropertyList(Answer(1, "x")), "application/xml");
    });
    auto connection = JQVBackendConnection::InitWithURL(server.URL(), "KEY1", "s3cr3t");
    auto fast = connection->CallAnalyticsRemoteMethod("game_action", nullptr);
    auto slow = connection->CallAnalyticsRemoteMethod("app_foreground", nullptr);
    auto fastTarget = std::make_shared<Target>();
    auto slowTarget = std::make_shared<Target>();
    slow->ReturnTarget(Report(slowTarget));
    fast->ReturnTarget(Report(fastTarget));
    // The loop has not turned since the sends began, so the indicator must be switched on by
    // ReturnTarget itself.
    EXPECT_TRUE(UIApplication::Shared().IsNetworkActivityIndicatorVisible());
    ASSERT_TRUE(PumpMainUntil([&] { return fastTarget->reports == 1; }));
    // One send has ended and the other still runs. A simple on/off flag would already be off here,
    // so the indicator has to follow the number of sends.
    EXPECT_TRUE(UIApplication::Shared().IsNetworkActivityIndicatorVisible());
    release.store(1);
    ASSERT_TRUE(PumpMainUntil([&] { return slowTarget->reports == 1; }));
    EXPECT_FALSE(UIApplication::Shared().IsNetworkActivityIndicatorVisible());
}

TEST(BackendRequestTests, CancelEndsTheSendAndReleasesItsTarget)
{
    LoopbackServer server;
    std::atomic<int> release{0};
    server.Get().Post("/zerdo/bi/v1", [&](const httplib::Request& req, httplib::Response& res) {
        while (req.get_file_value("method").content == "app_foreground" && release.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content(WritePropertyList(Answer(1, "x")), "application/xml");
    });
    auto connection = JQVBackendConnection::InitWithURL(server.URL(), "KEY1", "s3cr3t");
    auto cancelled = connection->CallAnalyticsRemoteMethod("app_foreground", nullptr);
    auto answered = connection->CallAnalyticsRemoteMethod("game_action", nullptr);
    auto cancelledTarget = std::make_shared<Target>();
    auto answeredTarget = std::make_shared<Target>();
    std::weak_ptr<Target> weakCancelled = cancelledTarget;
    cancelled->ReturnTarget(Report(cancelledTarget));
    answered->ReturnTarget(Report(answeredTarget));
    // From here on the action inside the response is the target's last owner, so the weak pointer
    // shows whether that action was dropped.
    cancelledTarget.reset();
    cancelled->Cancel();
    ASSERT_TRUE(PumpMainUntil([&] { return answeredTarget->reports == 1; }));
    // Lets the held handler finish. Until then it occupies a server thread, and the server could
    // not shut down.
    release.store(1);
    // Gives a late answer to the cancelled send time to show up, should one still come through.
    PumpMainFor(0.2);
    // The response itself is still held by this test, so the target can only be gone because the
    // action was released.
    EXPECT_TRUE(weakCancelled.expired());
    EXPECT_EQ(1, answeredTarget->reports);
    EXPECT_EQ(0, JQVBackendResponse::GetInFlightCount());
    EXPECT_FALSE(UIApplication::Shared().IsNetworkActivityIndicatorVisible());
}

TEST(BackendRequestTests, ASecondSendWhileOneRunsDoesNothing)
{
    LoopbackServer server;
    std::atomic<int> posts{0};
    std::atomic<int> release{0};
    std::atomic<int> status{200};
    server.Get().Post("/zerdo/bi/v1", [&](const httplib::Request&, httplib::Response& res) {
        ++posts;
        while (release.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.status = status.load();
        res.set_content(WritePropertyList(Answer(1, "x")), "application/xml");
    });
    Sent sent = MakeCall(server);
    auto target = std::make_shared<Target>();
    sent.response->ReturnTarget(Report(target));
    // Sent again while the first request is held in the handler: it must cause neither a second
    // post nor a second report.
    sent.response->ReturnTarget(Report(target));
    // With the handler still held, a wrongly started second request gets time to reach the server
    // and be counted.
    PumpMainFor(0.3);
    release.store(1);
    ASSERT_TRUE(PumpMainUntil([&] { return target->reports >= 1; }));
    // Likewise leaves time for a surplus report before the counts are compared.
    PumpMainFor(0.2);
    EXPECT_EQ(1, posts.load());
    EXPECT_EQ(1, target->reports);
    // After an answer of 500, a new send goes out.
    release.store(0);
    status.store(500);
    sent.response->ReturnTarget(Report(target));
    release.store(1);
    ASSERT_TRUE(PumpMainUntil([&] { return target->reports == 2; }));
    // Sent right after an answer of 500. The release flag is still 1, so the handler does not hold
    // this one.
    sent.response->ReturnTarget(Report(target));
    ASSERT_TRUE(PumpMainUntil([&] { return target->reports == 3; }));
    // One post answered with 200 and two with 500. The doubled call at the start added none.
    EXPECT_EQ(3, posts.load());
}

TEST(BackendRequestTests, ResponseFetchesOnlyWhenNothingIsStored)
{
    LoopbackServer server;
    std::atomic<int> posts{0};
    server.Get().Post("/zerdo/bi/v1", [&](const httplib::Request&, httplib::Response& res) {
        ++posts;
        res.set_content("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", "application/xml");
    });
    Sent sent = MakeCall(server);
    // Response() fetches by itself and waits: no target is set and the loop is not turned here.
    // The body is a valid list but an array, so there is no dictionary to return.
    EXPECT_EQ(nullptr, sent.response->Response());
    EXPECT_EQ(nullptr, sent.response->Response());
    EXPECT_FALSE(sent.response->Ok());
    // The second Response() and Ok() did not post again, although the first fetch returned null.
    // An answer that is stored but unusable still counts as stored.
    EXPECT_EQ(1, posts.load());
}

TEST(BackendRequestTests, StoredCallPostsItsDictionaryUnchanged)
{
    LoopbackServer server;
    std::mutex lock;
    std::string timestamp, signature;
    server.Get().Post("/zerdo/bi/v1", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> guard(lock);
        timestamp = req.get_file_value("timestamp").content;
        signature = req.get_file_value("api_sig").content;
        res.set_content(WritePropertyList(Answer(1, "x")), "application/xml");
    });
    auto connection = JQVBackendConnection::InitWithURL(server.URL(), "KEY1", "s3cr3t");
    // A call as it would come back from storage, with its old time and signature. Building it anew
    // would replace both.
    PropertyListValue stored;
    stored.kind = PropertyListValue::kDictionary;
    JQVSetValue(stored, "method", PropertyListValue::String("game_action"));
    JQVSetValue(stored, "timestamp", PropertyListValue::String("1600000000"));
    JQVSetValue(stored, "api_sig", PropertyListValue::String("old%3D"));
    auto response = connection->CallAnalyticsRemoteMethodWithPOSTData(stored);
    auto target = std::make_shared<Target>();
    response->ReturnTarget(Report(target));
    ASSERT_TRUE(PumpMainUntil([&] { return target->reports == 1; }));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ("1600000000", timestamp);
    // The "%3D" must arrive as it is: decoded it would be "=", encoded once more "%253D".
    EXPECT_EQ("old%3D", signature);
}

TEST(BackendRequestTests, ManyConcurrentSendsWithCancelsRacingTheAnswers)
{
    LoopbackServer server;
    server.Get().new_task_queue = [] { return new httplib::ThreadPool(8); };
    server.Get().Post("/zerdo/bi/v1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(WriteBinaryPropertyList(Answer(1, "x")), "application/octet-stream");
    });
    auto connection = JQVBackendConnection::InitWithURL(server.URL(), "KEY1", "s3cr3t");
    constexpr int kSends = 32;
    std::vector<std::shared_ptr<JQVBackendResponse>> responses;
    std::vector<std::shared_ptr<Target>> targets;
    for (int i = 0; i < kSends; ++i)
    {
        responses.push_back(connection->CallAnalyticsRemoteMethod("game_action", nullptr));
        targets.push_back(std::make_shared<Target>());
        responses.back()->ReturnTarget(Report(targets.back()));
    }
    // Every fourth send is cancelled while the answers arrive.
    PumpMainFor(0.01);
    // Answers may have been reported before the cancel, so the count at that moment is kept for
    // each send instead of assuming 0.
    std::vector<int> reportsAtCancel(kSends, 0);
    for (int i = 0; i < kSends; i += 4)
    {
        // Reports run on the main thread, and this loop is on it without turning the run loop. No
        // report can slip in between reading the count and cancelling.
        reportsAtCancel[i] = targets[i]->reports;
        responses[i]->Cancel();
    }
    // Cancelled sends must leave the count as well, or this would wait in vain. The longer limit
    // allows for 32 sends at once.
    ASSERT_TRUE(PumpMainUntil([&] { return JQVBackendResponse::GetInFlightCount() == 0; }, 20.0));
    // A report that arrives after its cancel would show up during this time and break the
    // comparison below.
    PumpMainFor(0.2);
    for (int i = 0; i < kSends; ++i)
    {
        // Indexes 0, 4 and so on up to 28 were cancelled: 8 of the 32. The other 24 must each
        // report exactly once.
        if (i % 4 == 0)
        {
            // An answer that came first was reported; none after the cancel.
            EXPECT_EQ(reportsAtCancel[i], targets[i]->reports) << i;
        }
        else
        {
            EXPECT_EQ(1, targets[i]->reports) << i;
            EXPECT_TRUE(targets[i]->ok) << i;
        }
    }
    EXPECT_FALSE(UIApplication::Shared().IsNetworkActivityIndicatorVisible());
}

// A send whose response nobody else holds (an ignored return, a response
// saved and dropped from its queue): the running request is its last hold,
// and must keep it alive through its own report.
TEST(BackendRequestTests, AResponseHeldOnlyByItsSendOutlivesItsAnswer)
{
    LoopbackServer server;
    Serve(server, WriteBinaryPropertyList(Answer(0, "")));
    // Weak, so that watching the response does not itself keep it alive.
    std::weak_ptr<JQVBackendResponse> watched;
    int reports = 0;
    {
        // Both calls lose their owners at the end of this block, before the main loop has turned
        // and any report could run.
        Sent sent = MakeCall(server);
        watched = sent.response;
        sent.response->ReturnTarget(
            [&reports](const std::shared_ptr<JQVBackendResponse>& response, const std::shared_ptr<void>&) {
                ++reports;
                // Reads the response during its own report, which needs the object to be still
                // alive at that point.
                EXPECT_EQ(0, response->StatusCode());
            });
        Sent ignored = MakeCall(server);
        // Sends without a target, so this call adds nothing to the reports counted below.
        ignored.response->IgnoreReturn();
    }
    // Nobody holds the responses any more, so the process-wide count is what tells that both sends
    // have ended.
    ASSERT_TRUE(PumpMainUntil([] { return JQVBackendResponse::GetInFlightCount() == 0; }));
    EXPECT_EQ(1, reports);
    EXPECT_TRUE(watched.expired()) << "nothing keeps it once answered";
}
