#pragma once

#include <string>

#include "Platform/UIKit/UIWebView.h"

class UIButton;

// A page over the key window: a web view (0, 16, 320, 432) and a "Close"
// button below it (0, 448, 320, 32). Registered with the object runtime as
// "WebViewController" (base "NSObject"): "alloc" (class method), "init",
// "load:", "action:", the web view's three delegate callbacks and "dealloc",
// each with the controller as self.
// Thread safety: main thread only.
class WebViewController : public UIWebViewDelegate
{
public:
    static constexpr const char* kClassName = "WebViewController";
    // The error page; the placeholder takes the escaped description.
    static constexpr const char* kErrorPage =
        "<html><center><font size=+5 color='red'>An error occurred:<br>%s</font></center></html>";

    // Registers the class with its methods (once; later calls answer it).
    static void RegisterClass();

    WebViewController() = default;
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Makes both views.
    WebViewController* Init();
    // Puts the web view, then the button, on the key window, shows the status
    // bar and loads the URL.
    void Load(const char* url);
    // Close: both views leave the window, the status bar hides and the player
    // runs again.
    void Action(void* sender);
    // Takes the views away and frees the controller.
    void Dealloc();

    void WebViewDidStartLoad(UIWebView&) override {}
    void WebViewDidFinishLoad(UIWebView&) override {}
    // Shows the error page with the error's description as text.
    void WebViewDidFailLoadWithError(UIWebView& webView, const NSError& error) override;

    UIWebView* GetWebView() const { return m_WebView; }
    UIButton* GetCloseButton() const { return m_CloseButton; }

    // `text` with &, <, >, " and ' as character references.
    static std::string EscapeHTML(const std::string& text);

private:
    ~WebViewController() override = default;

    UIWebView* m_WebView = nullptr;
    UIButton* m_CloseButton = nullptr;
};
