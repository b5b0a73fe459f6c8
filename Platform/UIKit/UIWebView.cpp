/*
 * Records what a web view is asked to load, run or follow, and plays each load's callbacks from
 * the main run loop. Both kinds of load end in QueueLoad, which defers PlayLoad, so the delegate
 * is looked up when the load plays and not when it was requested. The user agent, the count of
 * loads to fail and the list of living views are shared by all web views.
 */
#include "Platform/UIKit/UIWebView.h"

#include <algorithm>

#include "Platform/Foundation/NSRunLoop.h"

namespace
{
std::string s_UserAgent = "Mozilla/5.0 (X11; Linux x86_64) Kemra/1.0 Mobile";
int s_FailingLoads = 0;
// Alive web views, oldest first: the scripted links go to the newest.
std::vector<UIWebView*> s_WebViews;
}

UIWebView::UIWebView(CGSize bounds) : UIView(bounds)
{
    s_WebViews.push_back(this);
}

UIWebView::~UIWebView()
{
    // The remaining views keep their order, so the last entry is still the newest.
    s_WebViews.erase(std::remove(s_WebViews.begin(), s_WebViews.end(), this), s_WebViews.end());
}

void UIWebView::LoadData(const std::string& data, const std::string& mimeType, const std::string& textEncodingName,
    const std::string& baseURL)
{
    m_Loads.push_back(Load{data, mimeType, textEncodingName, baseURL});
    QueueLoad();
}

void UIWebView::LoadRequest(const NSURLRequest& request)
{
    m_RequestedURLs.push_back(request.url);
    QueueLoad();
}

void UIWebView::LoadHTMLString(const std::string& html, const std::string& baseURL)
{
    LoadData(html, "text/html", "utf-8", baseURL);
}

void UIWebView::QueueLoad()
{
    // The view stays alive until its load has played, as a loading page
    // keeps its view.
    Retain();
    NSRunLoop::Main().DispatchAsync([this] {
        PlayLoad();
        Release();
    });
}

void UIWebView::PlayLoad()
{
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidStartLoad(*this);
    // Read after the start callback, so a count set there already applies to this load. A count of
    // 2 fails the next two loads played, and a load without a delegate uses one up as well.
    const bool failing = s_FailingLoads > 0;
    if (failing)
        --s_FailingLoads;
    // The start may have taken the delegate away.
    if (m_Delegate == nullptr)
        return;
    if (failing)
    {
        NSError error;
        error.domain = "NSURLErrorDomain";
        error.code = -1004;
        error.localizedDescription = "Could not connect to the server.";
        m_Delegate->WebViewDidFailLoadWithError(*this, error);
    }
    else
        m_Delegate->WebViewDidFinishLoad(*this);
}

std::string UIWebView::StringByEvaluatingJavaScriptFromString(const std::string& script)
{
    m_Scripts.push_back(script);
    // The script must match exactly; even an added semicolon gets the empty answer.
    return script == "navigator.userAgent" ? s_UserAgent : std::string();
}

bool UIWebView::FollowLink(const std::string& url, int navigationType)
{
    NSURLRequest request;
    request.url = url;
    if (m_Delegate != nullptr && !m_Delegate->WebViewShouldStartLoadWithRequest(*this, request, navigationType))
        return false;
    m_Navigations.push_back(url);
    return true;
}

bool UIWebView::FollowLinkInNewest(const std::string& url)
{
    if (s_WebViews.empty())
        return false;
    UIWebView* view = s_WebViews.back();
    // The delegate asked by FollowLink may drop the view's last other reference, so one is held
    // across the call.
    view->Retain();
    view->FollowLink(url);
    view->Release();
    // True says a view was there to ask, even if its delegate refused the link.
    return true;
}

void UIWebView::SetUserAgent(const std::string& userAgent)
{
    s_UserAgent = userAgent;
}

std::string UIWebView::GetUserAgent()
{
    return s_UserAgent;
}

void UIWebView::FailNextLoadsForTests(int count)
{
    // Replaces any count left over, and a negative count becomes zero.
    s_FailingLoads = std::max(0, count);
}
