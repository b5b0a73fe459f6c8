#pragma once

#include <string>
#include <vector>

#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/NSURLRequest.h"
#include "Platform/UIKit/UITouch.h"

class UIWebView;

// What a web view tells the controller that shows it. The load callbacks
// come on a later main-loop turn than the load that starts them.
class UIWebViewDelegate
{
public:
    enum NavigationType
    {
        kNavigationTypeLinkClicked = 0,
        kNavigationTypeOther = 5,
    };
    virtual ~UIWebViewDelegate() = default;
    // False keeps the page from following the link.
    virtual bool WebViewShouldStartLoadWithRequest(UIWebView&, const NSURLRequest&, int) { return true; }
    virtual void WebViewDidStartLoad(UIWebView&) {}
    virtual void WebViewDidFinishLoad(UIWebView&) {}
    virtual void WebViewDidFailLoadWithError(UIWebView&, const NSError&) {}
};

// A web view without an HTML engine: it keeps what it is given to show and
// the scripts it is asked to run, and plays the load's start and its finish
// (or, through the test hook, its failure) on the next main-loop turn. No
// page is drawn and no page script runs; "navigator.userAgent" answers the
// user-agent setting, every other script "". The page's links come from
// FollowLink: a test, or a scripted "web-link URL" line for the web view
// shown last.
// Thread safety: main thread only.
class UIWebView : public UIView
{
public:
    struct Load
    {
        std::string data;
        std::string mimeType;
        std::string textEncodingName;
        std::string baseURL;
    };

    static UIWebView* Create(double width, double height) { return new UIWebView(CGSize{width, height}); }

    // Not owned: the delegate clears itself before it goes.
    void SetDelegate(UIWebViewDelegate* delegate) { m_Delegate = delegate; }
    UIWebViewDelegate* GetDelegate() const { return m_Delegate; }

    void LoadData(const std::string& data, const std::string& mimeType, const std::string& textEncodingName,
        const std::string& baseURL);
    // A page from the network: its URL is kept, nothing is fetched.
    void LoadRequest(const NSURLRequest& request);
    // An HTML text, as LoadData with "text/html" in UTF-8.
    void LoadHTMLString(const std::string& html, const std::string& baseURL);
    std::string StringByEvaluatingJavaScriptFromString(const std::string& script);

    // A link the page follows: asked of the delegate, and when allowed kept
    // as the page's navigation. False when refused (or with no delegate to
    // ask, allowed).
    bool FollowLink(const std::string& url, int navigationType = UIWebViewDelegate::kNavigationTypeLinkClicked);
    // The web view made last that is still alive follows `url`; false with
    // none.
    static bool FollowLinkInNewest(const std::string& url);

    const std::vector<Load>& GetLoads() const { return m_Loads; }
    const std::vector<std::string>& GetRequestedURLs() const { return m_RequestedURLs; }
    const std::vector<std::string>& GetEvaluatedScripts() const { return m_Scripts; }
    const std::vector<std::string>& GetNavigations() const { return m_Navigations; }

    void SetScalesPageToFit(bool scales) { m_ScalesPageToFit = scales; }
    bool GetScalesPageToFit() const { return m_ScalesPageToFit; }
    void SetScrollViewBounces(bool bounces) { m_Bounces = bounces; }
    bool GetScrollViewBounces() const { return m_Bounces; }
    void SetUserInteractionEnabled(bool enabled) { m_UserInteraction = enabled; }
    bool IsUserInteractionEnabled() const { return m_UserInteraction; }

    // What "navigator.userAgent" answers in every web view.
    static void SetUserAgent(const std::string& userAgent);
    static std::string GetUserAgent();
    // Tests: the next `count` loads end in a failure instead of a finish.
    static void FailNextLoadsForTests(int count);

private:
    explicit UIWebView(CGSize bounds);
    ~UIWebView() override;
    // Plays the start and the end of a load on the next main-loop turn.
    void QueueLoad();
    void PlayLoad();

    UIWebViewDelegate* m_Delegate = nullptr;
    std::vector<Load> m_Loads;
    std::vector<std::string> m_Scripts;
    std::vector<std::string> m_Navigations;
    std::vector<std::string> m_RequestedURLs;
    bool m_ScalesPageToFit = false;
    bool m_Bounces = true;
    bool m_UserInteraction = true;
};
