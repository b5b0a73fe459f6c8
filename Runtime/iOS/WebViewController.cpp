/*
 * Shows a web page with a Close button below it in the key window, through a class registered with
 * the Objective-C runtime. RegisterClass binds selectors to small functions that forward to the
 * C++ methods. Init builds both views and must run before Load, which puts them on screen; Action
 * takes them off again and sets the player running. Dealloc unhooks and releases the views and
 * then deletes the object.
 */
#include "Runtime/iOS/WebViewController.h"

#include "Platform/ObjC/ObjCRuntime.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIWindow.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Player/PlayerPause.h"

namespace
{
// Allocates with new because Dealloc ends in delete this. The views do not exist until init runs.
WebViewController* AllocMethod()
{
    return new WebViewController();
}

WebViewController* InitMethod(WebViewController* self)
{
    return self->Init();
}

void LoadMethod(WebViewController* self, const char* url)
{
    self->Load(url);
}

void ActionMethod(WebViewController* self, void* sender)
{
    self->Action(sender);
}

void DidStartLoadMethod(WebViewController* self, UIWebView* webView)
{
    self->WebViewDidStartLoad(*webView);
}

void DidFinishLoadMethod(WebViewController* self, UIWebView* webView)
{
    self->WebViewDidFinishLoad(*webView);
}

// The view and the error are dereferenced here, so the sender must pass both non-null.
void DidFailLoadMethod(WebViewController* self, UIWebView* webView, const NSError* error)
{
    self->WebViewDidFailLoadWithError(*webView, *error);
}

void DeallocMethod(WebViewController* self)
{
    self->Dealloc();
}

// The cast erases the signature, so a caller has to convert the pointer back to the function's
// real type before calling it.
template<class F>
ObjCIMP Implementation(F function)
{
    return reinterpret_cast<ObjCIMP>(function);
}

// Detaches the view and gives up this object's reference; null covers an object that was never
// initialised.
void TakeAway(UIView* view)
{
    if (view == nullptr)
        return;
    view->RemoveFromSuperview();
    view->Release();
}
}

void WebViewController::RegisterClass()
{
    // Makes repeated calls harmless: the class is built once and its methods are not added again.
    if (ObjCGetClass(kClassName) != nullptr)
        return;
    ObjCClass* cls = ObjCRegisterClass(kClassName, ObjCRegisterClass("NSObject", nullptr));
    // The type string lists return type, argument bytes, then each argument with its offset:
    // "@16@0:8" returns an object and takes self at 0 and the selector at 8. "v24@0:8@16" returns
    // nothing and has one object argument at 16.
    ObjCAddClassMethod(cls, "alloc", Implementation(&AllocMethod), "@16@0:8");
    ObjCAddMethod(cls, "init", Implementation(&InitMethod), "@16@0:8");
    ObjCAddMethod(cls, "load:", Implementation(&LoadMethod), "v24@0:8@16");
    ObjCAddMethod(cls, "action:", Implementation(&ActionMethod), "v24@0:8@16");
    ObjCAddMethod(cls, "webViewDidStartLoad:", Implementation(&DidStartLoadMethod), "v24@0:8@16");
    ObjCAddMethod(cls, "webViewDidFinishLoad:", Implementation(&DidFinishLoadMethod), "v24@0:8@16");
    ObjCAddMethod(cls, "webView:didFailLoadWithError:", Implementation(&DidFailLoadMethod), "v32@0:8@16@24");
    ObjCAddMethod(cls, "dealloc", Implementation(&DeallocMethod), "v16@0:8");
    ObjCClassDidLoad(cls);
}

WebViewController* WebViewController::Init()
{
    m_WebView = UIWebView::Create(320.0, 432.0);
    // The layout is fixed at 320 x 480 points: the page spans 16 to 16 + 432 = 448, and the button
    // fills the remaining 32 down to 480.
    m_WebView->SetFrame(CGRect{CGPoint{0.0, 16.0}, CGSize{320.0, 432.0}});
    m_WebView->SetBackgroundColor(1.0, 1.0, 1.0, 1.0);
    m_WebView->SetScalesPageToFit(true);
    m_WebView->SetDelegate(this);
    m_CloseButton = UIButton::Create(320.0, 32.0, UIButton::kButtonTypeRoundedRect);
    m_CloseButton->SetFrame(CGRect{CGPoint{0.0, 448.0}, CGSize{320.0, 32.0}});
    m_CloseButton->SetTitleForNormalState("Close");
    m_CloseButton->SetBackgroundColor(0.0, 0.0, 0.0, 0.0);
    // The closure holds a bare this, so Dealloc must clear it before the object goes.
    m_CloseButton->SetTouchUpInsideAction([this] { Action(m_CloseButton); });
    return this;
}

void WebViewController::Load(const char* url)
{
    UIApplication& application = UIApplication::Shared();
    // Without a key window the views are not attached, yet the status bar is shown and the request
    // still loads.
    if (UIWindow* window = application.GetKeyWindow())
    {
        window->AddSubview(m_WebView);
        window->AddSubview(m_CloseButton);
    }
    application.SetStatusBarHidden(false);
    NSURLRequest request;
    request.url = url != nullptr ? url : "";
    m_WebView->LoadRequest(request);
}

// The views are only detached; this object keeps its references, so a later Load can show them
// again.
void WebViewController::Action(void*)
{
    m_WebView->RemoveFromSuperview();
    m_CloseButton->RemoveFromSuperview();
    UIApplication::Shared().SetStatusBarHidden(true);
    PlayerSetRunState(kPlayerRunning);
}

void WebViewController::WebViewDidFailLoadWithError(UIWebView& webView, const NSError& error)
{
    // The description may come from a page (a URL it named): it is shown as
    // text, never read as markup.
    webView.LoadHTMLString(FormatString(kErrorPage, EscapeHTML(error.localizedDescription).c_str()).c_str(), "");
}

void WebViewController::Dealloc()
{
    // Both callbacks lead back to this object, and a view may live on if something else holds it,
    // so they are cut before the views are released.
    if (m_WebView != nullptr)
        m_WebView->SetDelegate(nullptr);
    if (m_CloseButton != nullptr)
        m_CloseButton->SetTouchUpInsideAction(nullptr);
    TakeAway(m_WebView);
    TakeAway(m_CloseButton);
    m_WebView = nullptr;
    m_CloseButton = nullptr;
    // Nothing may touch a member after this.
    delete this;
}

// Works in a single pass over the input, so the ampersands it writes are not escaped again: "a < b
// & c" becomes "a &lt; b &amp; c". Other bytes are copied unchanged, which keeps multi-byte UTF-8
// characters intact.
std::string WebViewController::EscapeHTML(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}
