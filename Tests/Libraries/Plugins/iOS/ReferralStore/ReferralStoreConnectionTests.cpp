/*
 * Fetches a store configuration from a loopback HTTP server and checks the request sent, the
 * caching decision and the way the end is reported. A test installs a route and calls Fetch, which
 * starts the request and turns the main run loop until RecordingDelegate has heard success or
 * failure; the test then reads the delegate and the collected log. The log text and the URL cache
 * are shared by the whole process, so SetUp empties both. It also fills in the user agent and
 * device facts, which the manager puts into the headers and the query.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreConnectionManager.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSURLCache.h"
#include "Tests/Support/LoopbackServer.h"

namespace
{
// How the fetch ended.
class RecordingDelegate : public WQKReferralStoreConnectionDelegate
{
public:
    void StoreConnectionDidSucceedWithData(WQKReferralStoreConnectionManager&, const std::string& data) override
    {
        body = data;
        succeeded = true;
    }
    void StoreConnectionDidFailWithError(WQKReferralStoreConnectionManager&, const NSError& failure) override
    {
        error = failure;
        failed = true;
    }
    // Either flag ends the wait in Fetch. Neither is ever reset, so a second fetch in one test
    // needs a new delegate, or the wait would end at once on the old result.
    bool Ended() const { return succeeded || failed; }

    bool succeeded = false;
    bool failed = false;
    std::string body;
    NSError error;
};

std::mutex s_LogLock;
std::string s_Log;

void KeepLine(const std::string& line)
{
    // Guards the text against a line logged on another thread while Logged searches it.
    std::lock_guard<std::mutex> lock(s_LogLock);
    s_Log += line;
}

class ReferralStoreConnectionTests : public testing::Test
{
protected:
    void SetUp() override
    {
        {
            // The inner block releases the lock before the observer is installed. KeepLine takes
            // the same mutex, which is not recursive, so a line logged on this thread with the
            // lock still held would hang.
            std::lock_guard<std::mutex> lock(s_LogLock);
            s_Log.clear();
        }
        WQKSetLogObserver(&KeepLine);
        NSURLCache::Shared().RemoveAllCachedResponses();
        m_Manager->userAgent = "KemraTest/1.0";
        m_Manager->device.language = "en-US";
        m_Manager->device.viewWidth = 320;
        m_Manager->device.viewHeight = 480;
    }
    void TearDown() override { WQKSetLogObserver(nullptr); }

    // The text grows through the whole test, so a line from an earlier fetch of the same test
    // still counts as found.
    static bool Logged(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(s_LogLock);
        return s_Log.find(text) != std::string::npos;
    }

    // Fetches `path` of the server and turns the main loop until the
    // delegate heard the end (at most five seconds).
    bool Fetch(const std::string& url, const std::string& userId = "player")
    {
        m_Manager->FetchConfigDetailForUrl(url, userId, "com.kemra.run", m_Delegate);
        return NSRunLoop::Main().RunUntil([this] { return m_Delegate->Ended(); }, 5.0);
    }

    // Members are destroyed in reverse order, so the fixture lets go of the delegate and the
    // manager before the server goes away.
    LoopbackServer m_Server;
    std::shared_ptr<WQKReferralStoreConnectionManager> m_Manager = WQKReferralStoreConnectionManager::Create();
    std::shared_ptr<RecordingDelegate> m_Delegate = std::make_shared<RecordingDelegate>();
    std::atomic<int> m_Requests{0};
};

TEST_F(ReferralStoreConnectionTests, TheRequestCarriesTheQueryAndTheStoresHeadersInOrder)
{
    httplib::Headers seen;
    std::string query;
    // The handler writes to the two locals by reference while it serves the request, so they are
    // read only after Fetch has returned with the answer.
    m_Server.Get().Get("/config", [&](const httplib::Request& request, httplib::Response& response) {
        seen = request.headers;
        query = request.target;
        response.set_header("Expires", "Thu, 01 Jan 2099 00:00:00 GMT");
        response.set_content(R"({"store":1})", "application/json");
    });
    // The empty user id replaces the default "player"; the query must then have no tolvan_id at
    // all.
    ASSERT_TRUE(Fetch(m_Server.URL("/config"), ""));
    ASSERT_TRUE(m_Delegate->succeeded);
    EXPECT_EQ(R"({"store":1})", m_Delegate->body);
    EXPECT_EQ(std::string::npos, query.find("tolvan_id"));
    // Position 0 means the target begins with this text; the screen facts that follow are left
    // open here.
    EXPECT_EQ(0u, query.find("/config?&referralstore_version=01.02.03&product_id=com.kemra.run&locale=en-US"));
    const PublisherSettings& settings = PublisherSettings::Get();
    // httplib keeps headers in a multimap that does not preserve their order of arrival, so only
    // values are checked here, and the order is checked on the request object below.
    EXPECT_EQ("KemraTest/1.0", seen.find("User-Agent")->second);
    EXPECT_EQ("application/json", seen.find("Accept")->second);
    EXPECT_EQ("FD " + settings.referralStoreClientId + ":" + settings.referralStoreClientSecret,
        seen.find("Authorization")->second);
    // The order the service expects, as the request is made.
    const NSURLRequest request = m_Manager->MakeRequest("http://127.0.0.1/x");
    ASSERT_EQ(4u, request.headers.size());
    EXPECT_EQ("Accept", request.headers[0].first);
    EXPECT_EQ("User-Agent", request.headers[1].first);
    EXPECT_EQ("Accept-Encoding", request.headers[2].first);
    EXPECT_EQ("deflate, gzip", request.headers[2].second);
    EXPECT_EQ("Authorization", request.headers[3].first);
    EXPECT_DOUBLE_EQ(1.0, request.timeoutInterval);
    // "Expires" alone lets the answer be cached; the credentials are never logged.
    EXPECT_FALSE(Logged("not caching this file"));
    EXPECT_FALSE(Logged(settings.referralStoreClientSecret));
}

TEST_F(ReferralStoreConnectionTests, AnAnswerWithoutCacheHeadersIsNotCached)
{
    m_Server.Get().Get("/config", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    ASSERT_TRUE(Fetch(m_Server.URL("/config")));
    // Refusing to cache does not affect delivery: the delegate still hears success.
    EXPECT_TRUE(m_Delegate->succeeded);
    EXPECT_TRUE(Logged("willCacheResponse"));
    EXPECT_TRUE(Logged("-[WQKReferralStoreConnectionManager connection:willCacheResponse:]:"));
    EXPECT_TRUE(Logged("Server does not have cache expire information - not caching this file."));
    EXPECT_EQ(0u, NSURLCache::Shared().GetCount());
}

// A status above 200, or 200 with nothing in it, is the service's code-200
// error in its host's domain.
TEST_F(ReferralStoreConnectionTests, AnEmptyOrRefusedAnswerIsTheServicesError)
{
    for (int status : {200, 404})
    {
        // The previous round's delegate has already ended and would satisfy the wait before this
        // round's answer came.
        m_Delegate = std::make_shared<RecordingDelegate>();
        m_Server.Get().Get("/config", [status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            if (status != 200)
                response.set_content("missing", "text/plain");
        });
        ASSERT_TRUE(Fetch(m_Server.URL("/config"))) << status;
        EXPECT_TRUE(m_Delegate->failed) << status;
        EXPECT_FALSE(m_Delegate->succeeded) << status;
        EXPECT_EQ(200, m_Delegate->error.code) << status;
        EXPECT_EQ("127.0.0.1/mobilenetwork", m_Delegate->error.domain) << status;
    }
}

// 4096 characters are sent, 4097 are refused with their length and nothing
// reported; an empty URL is refused too.
TEST_F(ReferralStoreConnectionTests, TheRequestUrlIsSentUpTo4096Characters)
{
    // The pattern takes every path, since the padding below makes the path thousands of characters
    // long. The counter is atomic because the server may raise it on another thread.
    m_Server.Get().Get(".*", [this](const httplib::Request&, httplib::Response& response) {
        ++m_Requests;
        response.set_content("{}", "application/json");
    });
    const std::string base = m_Server.URL("/c");
    // The limit applies to the finished URL, query included, so the length is measured with the
    // generator itself. If the short form had 150 characters, 3946 of 'x' would bring it to 4096.
    // The user, product and device must be the same as in the fetch, or the lengths would differ.
    const size_t shortLength =
        WQKReferralStoreUtility::GenerateUrlForGcsUrl(base, "p", "com.kemra.run", m_Manager->device).size();
    const std::string exact = base + std::string(4096 - shortLength, 'x');
    ASSERT_EQ(4096u, WQKReferralStoreUtility::GenerateUrlForGcsUrl(exact, "p", "com.kemra.run", m_Manager->device).size());
    ASSERT_TRUE(Fetch(exact, "p"));
    EXPECT_EQ(1, m_Requests.load());

    m_Delegate = std::make_shared<RecordingDelegate>();
    // Called directly, because a refused URL is not reported to the delegate and Fetch would wait
    // its full five seconds.
    m_Manager->FetchConfigDetailForUrl(exact + "x", "p", "com.kemra.run", m_Delegate);
    EXPECT_TRUE(Logged("Length of config url 4097, is more than expected"));
    m_Manager->FetchConfigDetailForUrl("", "p", "com.kemra.run", m_Delegate);
    EXPECT_TRUE(Logged("GCS url is invalid"));
    // The condition is never true, so the loop turns for the whole 0.2 seconds, giving a late
    // request or report time to show. The count stays at 1, from the exact-length fetch.
    NSRunLoop::Main().RunUntil([] { return false; }, 0.2);
    EXPECT_FALSE(m_Delegate->Ended());
    EXPECT_EQ(1, m_Requests.load());
}
}
