/*
 * Exercises the web view controller through the object runtime's class and selector tables, and
 * the opening of links through the shared application object. The fixture gives each test a fresh
 * controller over its own key window, and page loads only play out as a test turns the main run
 * loop. A test therefore sets up failures or bar state first, then loads, then turns the loop,
 * then looks at the views. The key window, status bar, failure count and opened links are shared
 * by the whole process, so several are put back at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/ObjC/ObjCRuntime.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIWindow.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/iOS/IOSUtilities.h"
#include "Runtime/iOS/WebViewController.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A controller made through the object runtime, as the platform would, over
// a key window of the test's own.
class WebViewControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The class has to be registered before it can be found by name on the next line.
        WebViewController::RegisterClass();
        m_Class = ObjCGetClass(WebViewController::kClassName);
        ASSERT_NE(nullptr, m_Class);
        m_Window = UIWindow::Create(320.0, 480.0);
        m_PreviousKeyWindow = UIApplication::Shared().GetKeyWindow();
        // The window goes in before init, so the controller is created while this 320 × 480 window
        // is the key one. The earlier key window is kept for TearDown.
        UIApplication::Shared().SetKeyWindow(m_Window);
        // alloc belongs to the class and init to the instance, hence the two different lookups.
        // Both are called as plain functions with the receiver as first argument and no selector.
        auto alloc = reinterpret_cast<WebViewController* (*)()>(ObjCGetClassMethod(m_Class, "alloc")->implementation);
        auto init = ObjCGetImplementation<WebViewController* (*)(WebViewController*)>(m_Class, "init");
        m_Controller = init(alloc());
    }
    void TearDown() override
    {
        // The controller goes first, while its window still exists and is still the key window.
        ObjCGetImplementation<void (*)(WebViewController*)>(m_Class, "dealloc")(m_Controller);
        UIApplication::Shared().SetKeyWindow(m_PreviousKeyWindow);
        m_Window->Release();
        // The failure count is static, so what a test did not use up would otherwise fail loads in
        // the next one.
        UIWebView::FailNextLoadsForTests(0);
    }
    void Load(const char* url)
    {
        ObjCGetImplementation<void (*)(WebViewController*, const char*)>(m_Class, "load:")(m_Controller, url);
    }
    // Plays what the web view queued for the next main-loop turns.
    static void Turns(int count)
    {
        for (int i = 0; i < count; ++i)
            NSRunLoop::Main().RunOnce();
    }

    ObjCClass* m_Class = nullptr;
    UIWindow* m_Window = nullptr;
    UIWindow* m_PreviousKeyWindow = nullptr;
    WebViewController* m_Controller = nullptr;
};
}

TEST_F(WebViewControllerTest, InitMakesTheWebViewAndTheCloseButton)
{
    for (const char* selector : {"init", "load:", "action:", "webViewDidStartLoad:", "webViewDidFinishLoad:",
             "webView:didFailLoadWithError:", "dealloc"})
        EXPECT_TRUE(ObjCRespondsToSelector(m_Class, selector)) << selector;
    UIWebView* webView = m_Controller->GetWebView();
    ASSERT_NE(nullptr, webView);
    const CGRect page = webView->GetFrame();
    // The two frames stack without a gap: the page covers 16 to 16 + 432 = 448, and the button
    // covers 448 to 448 + 32 = 480, the window's height.
    EXPECT_EQ((std::vector<double>{0, 16, 320, 432}),
        (std::vector<double>{page.origin.x, page.origin.y, page.size.width, page.size.height}));
    EXPECT_TRUE(webView->GetScalesPageToFit());
    EXPECT_EQ(m_Controller, webView->GetDelegate());
    UIButton* close = m_Controller->GetCloseButton();
    ASSERT_NE(nullptr, close);
    const CGRect button = close->GetFrame();
    EXPECT_EQ((std::vector<double>{0, 448, 320, 32}),
        (std::vector<double>{button.origin.x, button.origin.y, button.size.width, button.size.height}));
    EXPECT_EQ("Close", close->GetTitleForNormalState());
    EXPECT_EQ(UIButton::kButtonTypeRoundedRect, close->GetButtonType());
    EXPECT_EQ(0.0, close->GetBackgroundColor()[3]);
}

TEST_F(WebViewControllerTest, LoadCoversTheWindowAndCloseLeavesThePlayerRunning)
{
    // Starts hidden so that both changes can be seen: loading shows the bar and closing hides it
    // again.
    UIApplication::Shared().SetStatusBarHidden(true);
    Load("https://example.invalid/page");
    const std::vector<UIView*>& views = m_Window->GetSubviews();
    // The order matters as well as the count, since later subviews lie on top and the button must
    // not end up under the page.
    ASSERT_EQ(2u, views.size());
    EXPECT_EQ(m_Controller->GetWebView(), views[0]);
    EXPECT_EQ(m_Controller->GetCloseButton(), views[1]);
    EXPECT_FALSE(UIApplication::Shared().IsStatusBarHidden());
    EXPECT_EQ(std::vector<std::string>{"https://example.invalid/page"}, m_Controller->GetWebView()->GetRequestedURLs());
    // Plays out the load's queued callbacks before the page is closed.
    Turns(2);

    // Pausing by hand first means that the running state below can only come from the tap.
    PlayerSetRunState(kPlayerPaused);
    m_Controller->GetCloseButton()->Tap();
    EXPECT_TRUE(m_Window->GetSubviews().empty());
    EXPECT_TRUE(UIApplication::Shared().IsStatusBarHidden());
    EXPECT_EQ((uint32_t)kPlayerRunning, PlayerGetPauseState());
}

TEST_F(WebViewControllerTest, AFailedLoadShowsTheErrorAsRedText)
{
    // Set before Load, and to exactly one, so the page's own load fails while the error page that
    // follows goes through.
    UIWebView::FailNextLoadsForTests(1);
    Load("https://example.invalid/");
    Turns(2);
    const std::vector<UIWebView::Load>& loads = m_Controller->GetWebView()->GetLoads();
    // The failed URL is not in this list; the one entry is the error page, handed over as data.
    ASSERT_EQ(1u, loads.size());
    EXPECT_EQ("<html><center><font size=+5 color='red'>An error occurred:<br>Could not connect to the server."
              "</font></center></html>",
        loads[0].data);
    EXPECT_EQ("text/html", loads[0].mimeType);
}

// A description that carries markup is shown as the text it is.
TEST_F(WebViewControllerTest, AnErrorDescriptionIsEscapedBeforeItIsShown)
{
    // The delegate method is called directly, which lets the test choose the description and needs
    // no run-loop turn.
    NSError error;
    error.localizedDescription = "<b>x</b> & \"y\" 'z'";
    ObjCGetImplementation<void (*)(WebViewController*, UIWebView*, const NSError*)>(m_Class,
        "webView:didFailLoadWithError:")(m_Controller, m_Controller->GetWebView(), &error);
    const std::vector<UIWebView::Load>& loads = m_Controller->GetWebView()->GetLoads();
    ASSERT_EQ(1u, loads.size());
    // Each special character is escaped once: "<b>" becomes "&lt;b&gt;", not "&amp;lt;b&amp;gt;",
    // and the lone ampersand becomes "&amp;".
    EXPECT_NE(std::string::npos, loads[0].data.find("<br>&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot; &#39;z&#39;</font>"))
        << loads[0].data;
    // The page has a "<br>" of its own, but that does not contain "<b>", so a match could only
    // come from the description.
    EXPECT_EQ(std::string::npos, loads[0].data.find("<b>"));
}

TEST(OpenURLTests, AnEmptyLinkOpensNothingAndReportsNothing)
{
    UIApplication::Shared().ClearOpenedURLs();
    LogCapture log;
    OpenURLIOS("");
    OpenURLIOS(nullptr);
    EXPECT_TRUE(UIApplication::Shared().GetOpenedURLs().empty());
    EXPECT_EQ(0u, log.Count());
    // A link with shell characters is recorded exactly as given, neither cut nor re-encoded.
    OpenURLIOS("https://example.invalid/?q=$(rm -rf ~);echo");
    EXPECT_EQ(std::vector<std::string>{"https://example.invalid/?q=$(rm -rf ~);echo"},
        UIApplication::Shared().GetOpenedURLs());
    UIApplication::Shared().ClearOpenedURLs();
}
