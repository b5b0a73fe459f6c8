/*
 * Drives the store view controller against a loopback HTTP server and checks what its web view
 * loaded, which scripts it ran and which publisher events it queued. SetUp replaces process-wide
 * state and registers the server's routes; Open then points a new store at those routes, and
 * WaitForLoads turns the main run loop until a load has finished. Server handlers run on other
 * threads than the test, so the values they record go through a lock or an atomic. TearDown
 * releases the store before it puts the global state back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreViewController.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSURLCache.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIScreen.h"
#include "Tests/Support/LoopbackServer.h"
#include "Tests/Support/PublisherEventQueue.h"

namespace
{
// The two bodies differ, so a load's data alone tells which page was shown.
const char* const kOfflinePage = "<html>offline</html>";
const char* const kStorePage = "<html>store</html>";

// Guards s_Log, and also the fixture's m_UserAgent, which a server handler writes and a test
// reads.
std::mutex s_LogLock;
std::string s_Log;

// Lines are joined without a separator, because Logged only searches for substrings. The lock
// allows lines to arrive from several threads.
void KeepLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(s_LogLock);
    s_Log += line;
}

// Counts the calls instead of setting a flag, so that a second notification for one tap would
// show.
class RecordingDelegate : public WQKReferralStoreViewControllerDelegate
{
public:
    void ReferralStoreViewControllerDidFinish(WQKReferralStoreViewController&) override { ++finished; }
    int finished = 0;
};

// A store whose configuration, start page and default page are answered by
// a loopback server of the test's own, with the offline page in a bundle of
// its own.
class ReferralStoreViewControllerTests : public testing::Test
{
protected:
    // Stores are created later, by Open or by the test body, so they start with all of these
    // globals in place.
    void SetUp() override
    {
        {
            // The log outlives each test, so old lines could satisfy Logged. The inner scope gives
            // the lock back before the observer is installed, since KeepLine takes the same
            // non-recursive mutex.
            std::lock_guard<std::mutex> lock(s_LogLock);
            s_Log.clear();
        }
        WQKSetLogObserver(&KeepLine);
        // The process id keeps test programs that run side by side apart. Tests in one process
        // share the path in turn, as TearDown removes the folder.
        m_Bundle = std::filesystem::temp_directory_path() / ("referral-store-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Bundle);
        // The temporary stream closes at the end of this statement, so the page is fully on disk
        // before the bundle path points to it.
        std::ofstream(m_Bundle / "offline.html") << kOfflinePage;
        m_PreviousBundle = NSBundle::GetMainBundlePath();
        NSBundle::SetMainBundlePath(m_Bundle.string());
        // The default is a reachable network, whatever the machine's real state. Tests of the
        // offline case lower the status afterwards, before they call Open.
        SetReachabilityOverride(true, kReachabilityReachable);
        UIApplication::Shared().ClearOpenedURLs();
        UIApplication::Shared().SetBackEndName("headless");
        // m_Config is read when the request arrives, not here, so a test can still change it
        // before it calls Open.
        m_Server.Get().Get("/config", [this](const httplib::Request& request, httplib::Response& response) {
            ++m_ConfigRequests;
            {
                std::lock_guard<std::mutex> lock(s_LogLock);
                m_UserAgent = request.get_header_value("User-Agent");
            }
            response.set_content(m_Config, "application/json");
        });
        // The body is the store page whatever m_BootStatus is. With 404 the store therefore
        // receives usable content and has to go by the status.
        m_Server.Get().Get("/boot/", [this](const httplib::Request&, httplib::Response& response) {
            response.status = m_BootStatus;
            response.set_content(kStorePage, "text/html; charset=utf-8");
        });
        // Tests recognise this page by its base address, so its body is not kept as a constant.
        m_Server.Get().Get("/default/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html>default</html>", "text/html");
        });
        PublisherServiceSandbox::InitClient();
    }

    void TearDown() override
    {
        // Null when a test made its store without Open, or released it and cleared the pointer
        // itself.
        if (m_Store != nullptr)
            m_Store->Release();
        // What the store left queued on the main loop plays without it.
        NSRunLoop::Main().RunUntil([] { return false; }, 0.05);
        // This and the lines below come after the loop has been drained, so leftover work still
        // meets the overridden network and the test's own bundle.
        ClearReachabilityOverride();
        NSBundle::SetMainBundlePath(m_PreviousBundle);
        std::filesystem::remove_all(m_Bundle);
        UIScreen::ResetForTesting();
        UIApplication::Shared().ClearOpenedURLs();
        UIApplication::Shared().SetBackEndName("");
        UIWebView::FailNextLoadsForTests(0);
        // Lines logged during the teardown are still collected; the next SetUp clears them.
        WQKSetLogObserver(nullptr);
    }

    // Takes the lock itself, so it must not be called while s_LogLock is held.
    static bool Logged(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(s_LogLock);
        return s_Log.find(text) != std::string::npos;
    }

    // A store on the server's addresses; its view is loaded when `load`.
    WQKReferralStoreViewController* Open(bool load = true)
    {
        // The fixture owns the store through m_Store. Before a second Open in one test, the first
        // store must be released and the pointer cleared, or it would be lost.
        m_Store = WQKReferralStoreViewController::Init();
        // The addresses must be in place before the view loads, or the store would go to the ones
        // it was built with.
        m_Store->gcsUrl = m_Server.URL("/config");
        m_Store->bootStrapUrl = m_Server.URL("/boot/");
        m_Store->defaultStoreUrl = m_Server.URL("/default/");
        m_Store->device.language = "en-US";
        if (load)
            m_Store->LoadViewIfNeeded();
        return m_Store;
    }

    // Turns the main loop until the web view shows something that was
    // loaded and has finished (at most five seconds).
    bool WaitForLoads(size_t count)
    {
        // A timeout gives false and no failure of its own, so callers assert on the result before
        // they index into GetLoads().
        return NSRunLoop::Main().RunUntil(
            [this, count] { return m_Store->GetWebView()->GetLoads().size() >= count && m_Store->webViewLoaded; },
            5.0);
    }

    size_t ScriptsStartingWith(const std::string& prefix) const
    {
        size_t count = 0;
        // compare clips its range to the script's length, so a script shorter than the prefix
        // counts as different and does not throw.
        for (const std::string& script : m_Store->GetWebView()->GetEvaluatedScripts())
            count += script.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return count;
    }

    // Keeps the queue's order, so element 0 is the oldest. Tests that count events call
    // MarkPublisherEventsSeen first, so that the event sent on opening is not counted with them.
    std::vector<QueuedPublisherEvent> AdActions()
    {
        std::vector<QueuedPublisherEvent> actions;
        for (QueuedPublisherEvent& event : QueuedPublisherEvents())
            if (event.method == "ad_action")
                actions.push_back(std::move(event));
        return actions;
    }

    PublisherServiceSandbox m_Publisher;
    LoopbackServer m_Server;
    std::filesystem::path m_Bundle;
    std::string m_PreviousBundle;
    // The default is a valid JSON document, which lets the start page load; set another text
    // before Open.
    std::string m_Config = R"({"a":1})";
    int m_BootStatus = 200;
    std::atomic<int> m_ConfigRequests{0};
    // Written by the /config handler; read it only under s_LogLock.
    std::string m_UserAgent;
    WQKReferralStoreViewController* m_Store = nullptr;
};

// Open → the configuration fetch carries the web view's user agent → the
// start page loads with its own address as base → the page hears the
// configuration exactly once.
TEST_F(ReferralStoreViewControllerTests, TheStartPageLoadsAndReceivesTheConfigurationOnce)
{
    Open();
    ASSERT_TRUE(WaitForLoads(1));
    EXPECT_EQ(1, m_ConfigRequests.load());
    {
        std::lock_guard<std::mutex> lock(s_LogLock);
        EXPECT_EQ(UIWebView::GetUserAgent(), m_UserAgent);
    }
    const UIWebView::Load& load = m_Store->GetWebView()->GetLoads()[0];
    EXPECT_EQ(kStorePage, load.data);
    // The server's "text/html; charset=utf-8" arrives split in two: the bare type here, and the
    // charset in upper case below.
    EXPECT_EQ("text/html", load.mimeType);
    EXPECT_EQ("UTF-8", load.textEncodingName);
    EXPECT_EQ(m_Server.URL("/boot/"), load.baseURL);
    // The condition is never true, so the loop turns for the full 0.1 seconds. That gives a
    // second, unwanted evaluation time to happen before the count.
    NSRunLoop::Main().RunUntil([] { return false; }, 0.1);
    ASSERT_EQ(1u, ScriptsStartingWith("getGCSData("));
    // The configuration is passed on character for character: {"a":1} becomes the call
    // getGCSData({"a":1}).
    EXPECT_NE(m_Store->GetWebView()->GetEvaluatedScripts().end(),
        std::find(m_Store->GetWebView()->GetEvaluatedScripts().begin(),
            m_Store->GetWebView()->GetEvaluatedScripts().end(), R"(getGCSData({"a":1}))"));
    EXPECT_TRUE(Logged("-[WQKReferralStoreViewController webViewDidFinishLoad:]"));
    // The view's colour and the opening's own "ad_action".
    const double* colour = m_Store->GetWebView()->GetBackgroundColor();
    EXPECT_DOUBLE_EQ(94.0 / 255.0, colour[1]);
    const std::vector<QueuedPublisherEvent> actions = AdActions();
    // Stops the test here if nothing was queued, since the next lines read element 0.
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ("Main_Button", actions[0].Value("creative"));
    EXPECT_EQ("More_Tolvan", actions[0].Value("placement"));
    EXPECT_EQ("01.02.03", actions[0].Value("referralstore_version"));
}

// Text that is no JSON document never reaches the page as script: the
// default page loads instead.
TEST_F(ReferralStoreViewControllerTests, AConfigurationThatIsNoJsonIsNeverEvaluated)
{
    // This text would run as script if it were evaluated. The checks below rule out both ways in:
    // wrapped in getGCSData and on its own.
    m_Config = "alert(1)//";
    Open();
    ASSERT_TRUE(WaitForLoads(1));
    NSRunLoop::Main().RunUntil([] { return false; }, 0.1);
    EXPECT_EQ(0u, ScriptsStartingWith("getGCSData("));
    EXPECT_EQ(0u, ScriptsStartingWith("alert"));
    // The default page has to be the very first load; the start page is not shown before it.
    EXPECT_EQ(m_Server.URL("/default/"), m_Store->GetWebView()->GetLoads()[0].baseURL);
    EXPECT_TRUE(Logged("not a JSON document"));
}

// The 404 still carries the store page as its body, so seeing the offline page shows that the
// status was looked at.
TEST_F(ReferralStoreViewControllerTests, AStartPageThatIsRefusedShowsTheOfflinePage)
{
    m_BootStatus = 404;
    Open();
    ASSERT_TRUE(WaitForLoads(1));
    const UIWebView::Load& load = m_Store->GetWebView()->GetLoads()[0];
    EXPECT_EQ(kOfflinePage, load.data);
    EXPECT_EQ("text/html", load.mimeType);
    // The offline page is read from the bundle, so it has no base address, while the start page
    // keeps its own.
    EXPECT_EQ("", load.baseURL);
}

// Offline at the start: the offline page, and the fetch once the network is
// back.
TEST_F(ReferralStoreViewControllerTests, OfflineShowsTheOfflinePageAndFetchesOnceReachable)
{
    SetReachabilityStatus(0);
    Open();
    ASSERT_TRUE(WaitForLoads(1));
    EXPECT_EQ(kOfflinePage, m_Store->GetWebView()->GetLoads()[0].data);
    EXPECT_EQ(0, m_ConfigRequests.load());
    // No fetch was started at all, as opposed to one that was started and failed.
    EXPECT_EQ(nullptr, m_Store->GetConnectionManager());

    // Only the status changes here. The store has to notice it and fetch by itself while the loop
    // turns.
    SetReachabilityStatus(2);
    // The offline page stays in the list as load 0, so the store page is expected as load 1.
    ASSERT_TRUE(NSRunLoop::Main().RunUntil([this] { return m_Store->GetWebView()->GetLoads().size() >= 2; }, 5.0));
    EXPECT_EQ(1, m_ConfigRequests.load());
    EXPECT_EQ(kStorePage, m_Store->GetWebView()->GetLoads()[1].data);
    EXPECT_TRUE(Logged("Internet is reachable"));
}

// The page's links: analytics links become "ad_action" events (and are not
// followed), other links are followed, and those to a foreign host are also
// opened outside.
TEST_F(ReferralStoreViewControllerTests, PageLinksBecomeEventsOrAreFollowed)
{
    Open();
    ASSERT_TRUE(WaitForLoads(1));
    // The placeholder account id is no player's: the page's events leave it out.
    m_Store->tolvanId = "tolvan_id";
    const struct
    {
        const char* link;
        bool followed;
        const char* creative;  // null: no event
        bool openedOutside;
    } rows[] = {
        {"jqvanalytics://track?creative=Banner7&url=https%3A%2F%2F127.0.0.1%2Fa", false, "Banner7", false},
        {"jqvanalytics://track?creative=Banner8&url=not-a-url", false, nullptr, false},
        {"jqvanalytics://track?creative=null&offer=Run2", false, "Main_Button", false},
        {"http://127.0.0.2/game", true, nullptr, true},
        {"", false, nullptr, false},
    };
    for (const auto& row : rows)
    {
        // All rows share one store, so events and opened addresses of the row before are discarded
        // first.
        MarkPublisherEventsSeen();
        UIApplication::Shared().ClearOpenedURLs();
        EXPECT_EQ(row.followed, m_Store->GetWebView()->FollowLink(row.link)) << row.link;
        const std::vector<QueuedPublisherEvent> actions = AdActions();
        // A wrong count ends the whole test, because actions[0] is read next when an event is
        // expected.
        ASSERT_EQ(row.creative != nullptr ? 1u : 0u, actions.size()) << row.link;
        if (row.creative != nullptr)
        {
            EXPECT_EQ(row.creative, actions[0].Value("creative")) << row.link;
            EXPECT_EQ("", actions[0].Value("player_id")) << row.link;
            EXPECT_EQ("Tap", actions[0].Value("type")) << row.link;
        }
        EXPECT_EQ(row.openedOutside ? 1u : 0u, UIApplication::Shared().GetOpenedURLs().size()) << row.link;
    }
    // The log covers all the rows together, so this only shows that at least one of them reported
    // empty data.
    EXPECT_TRUE(Logged("JQVAnalytics data is empty."));
    // A link back to the store's own host is followed inside only.
    UIApplication::Shared().ClearOpenedURLs();
    EXPECT_TRUE(m_Store->GetWebView()->FollowLink(m_Server.URL("/boot/next")));
    EXPECT_TRUE(UIApplication::Shared().GetOpenedURLs().empty());
}

// Closing under "non_prod" sends "non_prod_Close_Button" and tells the
// delegate; without one it is logged.
TEST_F(ReferralStoreViewControllerTests, TheCloseButtonLogsItsEventAndTellsTheDelegate)
{
    Open();
    ASSERT_TRUE(WaitForLoads(1));
    // Set after the view has loaded, so the name must be built at the tap: "non_prod" in front of
    // "_Close_Button".
    m_Store->env = "non_prod";
    RecordingDelegate delegate;
    m_Store->SetDelegate(&delegate);
    // Leaves out the event sent on opening, so that exactly one remains after the tap.
    MarkPublisherEventsSeen();
    m_Store->GetCloseButton()->Tap();
    EXPECT_EQ(1, delegate.finished);
    std::vector<QueuedPublisherEvent> actions = AdActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ("non_prod_Close_Button", actions[0].Value("creative"));

    // This also takes the local delegate out of the store before it goes out of scope; TearDown
    // releases the store only later.
    m_Store->SetDelegate(nullptr);
    m_Store->GetCloseButton()->Tap();
    EXPECT_TRUE(Logged("Delegate not set."));
}

// The close button's size follows the screen; it moves down by the status
// bar while the bar shows.
TEST_F(ReferralStoreViewControllerTests, TheCloseButtonFitsTheScreen)
{
    // Offline, so opening a store for each row sends no request to the server.
    SetReachabilityStatus(0);
    // x and y are the button's centre: 1001 on the wide screen, 298 on the narrow one. A visible
    // status bar moves the centre down by 20, from 23 to 43.
    const struct
    {
        double width;
        double height;
        bool statusBarHidden;
        double side;
        double x;
        double y;
    } rows[] = {
        {1024, 768, true, 94, 1024 - 23, 23},
        {320, 480, true, 44, 320 - 22, 23},
        {320, 480, false, 44, 320 - 22, 43},
    };
    for (const auto& row : rows)
    {
        // The screen and status bar are set before Open, because loading the view lays the button
        // out.
        UIScreen::ConfigureMainScreen(row.width, row.height, 1.0);
        UIApplication::Shared().SetStatusBarOrientation(1);
        UIApplication::Shared().SetStatusBarHidden(row.statusBarHidden);
        WQKReferralStoreViewController* store = Open();
        const UIButton* button = store->GetCloseButton();
        EXPECT_DOUBLE_EQ(row.side, button->GetBoundsSize().width) << row.width;
        EXPECT_DOUBLE_EQ(row.side, button->GetBoundsSize().height) << row.width;
        EXPECT_DOUBLE_EQ(row.x, button->GetCenter().x) << row.width;
        EXPECT_DOUBLE_EQ(row.y, button->GetCenter().y) << row.width;
        EXPECT_EQ("wqk_close_button.png", button->GetImageForNormalState());
        // Each row needs a new store. Clearing m_Store keeps TearDown from releasing the last one
        // a second time.
        store->Release();
        m_Store = nullptr;
    }
    // TearDown resets the screen but not the status bar, so the test puts that back itself.
    UIApplication::Shared().SetStatusBarHidden(false);
    UIApplication::Shared().SetStatusBarOrientation(0);
}

// Only web addresses replace the store's addresses; the shared cache takes
// the store's limits.
TEST_F(ReferralStoreViewControllerTests, TheConfigurationKeysReplaceTheDefaults)
{
    // This store is not held in m_Store, so the test must release it. Its view is never loaded,
    // and the test only reads its fields.
    WQKReferralStoreViewController* store = WQKReferralStoreViewController::InitWithValue({
        {"boot_url", "ftp://127.0.0.1/boot"},
        {"gcs_url", "https://127.0.0.1/config"},
        {"jqv_user_id", "jqv"},
        {"tolvan_id", "tv"},
        {"env", "non_prod"},
        {"custom_default_store_url", "https://127.0.0.1/custom"},
    });
    // The ftp address is turned down and the built-in one stays, while the https one for gcs_url
    // is taken.
    EXPECT_EQ(PublisherSettings::Get().referralStoreBootstrapURL, store->bootStrapUrl);
    EXPECT_EQ("https://127.0.0.1/config", store->gcsUrl);
    EXPECT_EQ("jqv", store->jqvId);
    EXPECT_EQ("tv", store->tolvanId);
    EXPECT_TRUE(store->referralStoreStatusBarHidden);
    EXPECT_EQ("https://127.0.0.1/custom", store->DefaultStoreUrl());
    // The limits are in bytes: 4 MiB in memory here and 32 MiB on disk below. They are in place
    // without the view having been loaded.
    EXPECT_EQ(4194304u, NSURLCache::Shared().GetMemoryCapacity());
    EXPECT_EQ(33554432u, NSURLCache::Shared().GetDiskCapacity());
    EXPECT_EQ("nsurlcache", NSURLCache::Shared().GetDiskPath());
    store->Release();
    // The cache is shared by the whole process and TearDown leaves it alone.
    NSURLCache::Shared().SetCapacities(0, 0, "");
}
}
