/*
 * Shows the referral store in a web view, with a close button, a spinner and an offline page.
 * ViewDidLoad builds the views and then fetches the configuration or, without a network, shows the
 * offline page until reachability returns. A good configuration is kept in configJson while the
 * bootstrap page loads and is handed to the page's script when a load finishes; a failed fetch
 * opens the default store instead. Pages are downloaded on an operation queue and shown from the
 * main thread, with the shared Alive record telling late work whether the controller still exists.
 * Links in the page come back through WebViewShouldStartLoadWithRequest, which turns analytics
 * links into events.
 */
#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreViewController.h"

#include <fstream>
#include <iterator>
#include <set>
#include <strings.h>
#include <utility>

#include <nlohmann/json.hpp>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVAnalytics.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSOperationQueue.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSURLCache.h"
#include "Platform/Foundation/NSURLConnection.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIScreen.h"

namespace
{
void Log(const char* selector, int line, const std::string& message)
{
    WQKLog((std::string("-[WQKReferralStoreViewController ") + selector + "]").c_str(), line, message);
}

// The offline page and the close button's picture, resources of the bundle.
const char* const kOfflinePage = "offline.html";
const char* const kCloseButtonImage = "wqk_close_button.png";

// Holds the address of each WQKReachability between its constructor and destructor, so that a raw
// pointer from a notification can be checked without being read. It has no lock of its own.
std::set<const void*>& LiveReachabilities()
{
    static std::set<const void*> s_Live;
    return s_Live;
}

bool IsLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

std::string ReadResource(const char* name)
{
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream file(NSBundle::GetMainBundlePath() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
}

// -- Reachability -------------------------------------------------------------

std::unique_ptr<WQKReachability> WQKReachability::ReachabilityForInternetConnection()
{
    return std::unique_ptr<WQKReachability>(new WQKReachability());
}

WQKReachability::WQKReachability()
{
    LiveReachabilities().insert(this);
}

WQKReachability::~WQKReachability()
{
    // The notifier's callback captures this object, so it has to be removed before the object
    // goes.
    StopNotifier();
    LiveReachabilities().erase(this);
}

void WQKReachability::StartNotifier()
{
    // A non-zero handle means a notifier is already running. Starting twice would overwrite that
    // handle and leave the first notifier with no way to remove it.
    if (m_Notifier != 0)
        return;
    m_Notifier = AddReachabilityNotifier([this](uint32_t) {
        // The notification carries this object as its sender, which ReachabilityChanged reads back
        // to ask for the current status.
        NSNotificationCenter::Default().Post(kChangedNotification, this);
    });
}

void WQKReachability::StopNotifier()
{
    if (m_Notifier == 0)
        return;
    RemoveReachabilityNotifier(m_Notifier);
    m_Notifier = 0;
}

WQKReachability::Status WQKReachability::CurrentReachabilityStatus() const
{
    uint32_t flags = 0;
    if (!GetZeroAddressReachabilityFlags(flags) || (flags & kReachabilityReachable) == 0)
        return kNotReachable;
    // The cellular test comes before the connection-required one, so a cellular link counts as
    // reachable even when it must first be brought up. Reachable and connection-required without
    // the cellular flag gives kNotReachable.
    if ((flags & kReachabilityIsWWAN) != 0)
        return kReachableViaWWAN;
    return (flags & kReachabilityConnectionRequired) == 0 ? kReachableViaWiFi : kNotReachable;
}

bool WQKReachability::IsReachability(const void* object)
{
    // Only the address is looked up; nothing is read through the pointer, so an object of another
    // type can be passed here.
    return object != nullptr && LiveReachabilities().count(object) != 0;
}

bool NetworkAvailability::HasConnectivity()
{
    uint32_t flags = 0;
    if (!GetZeroAddressReachabilityFlags(flags) || (flags & kReachabilityReachable) == 0)
        return false;
    // This agrees with CurrentReachabilityStatus: true for the flags it reports as cellular or
    // Wi-Fi, false for the rest.
    return (flags & kReachabilityConnectionRequired) == 0 || (flags & kReachabilityIsWWAN) != 0;
}

// -- The controller -----------------------------------------------------------

// The controller as the work it started sees it: cleared when it goes, read
// on the main thread only.
struct WQKReferralStoreViewController::Alive
{
    WQKReferralStoreViewController* controller;
};

// The configuration fetch's delegate: the fetch holds it weakly, the
// controller clears it when it goes.
class WQKReferralStoreViewController::ConnectionAnswer : public WQKReferralStoreConnectionDelegate
{
public:
    explicit ConnectionAnswer(WQKReferralStoreViewController* controller) : m_Controller(controller) {}
    // After this the reports do nothing, even if the fetch holds the answer locked at that moment.
    void Clear() { m_Controller = nullptr; }
    void StoreConnectionDidSucceedWithData(WQKReferralStoreConnectionManager&, const std::string& data) override
    {
        if (m_Controller != nullptr)
            m_Controller->StoreConnectionDidSucceedWithData(data);
    }
    void StoreConnectionDidFailWithError(WQKReferralStoreConnectionManager&, const NSError& error) override
    {
        if (m_Controller != nullptr)
            m_Controller->StoreConnectionDidFailWithError(error);
    }

private:
    WQKReferralStoreViewController* m_Controller;
};

WQKReferralStoreViewController* WQKReferralStoreViewController::Init()
{
    return new WQKReferralStoreViewController();
}

WQKReferralStoreViewController* WQKReferralStoreViewController::InitWithValue(
    const std::map<std::string, std::string>& configuration, bool statusBarHidden)
{
    // Init has already filled the addresses from the publisher settings, so the map only overrides
    // them. A boot_url or gcs_url that fails ValidateUrl leaves the setting in place, and unknown
    // keys are ignored.
    WQKReferralStoreViewController* controller = Init();
    controller->referralStoreStatusBarHidden = statusBarHidden;
    // The shared cache serves the whole process, so these capacities also govern requests made
    // outside the store.
    NSURLCache::Shared().SetCapacities(kURLCacheMemoryCapacity, kURLCacheDiskCapacity, "nsurlcache");
    for (const auto& entry : configuration)
    {
        const std::string& key = entry.first;
        const std::string& value = entry.second;
        if (key == "boot_url" && WQKReferralStoreUtility::ValidateUrl(value))
            controller->bootStrapUrl = value;
        else if (key == "gcs_url" && WQKReferralStoreUtility::ValidateUrl(value))
            controller->gcsUrl = value;
        else if (key == "jqv_user_id")
            controller->jqvId = value;
        else if (key == "tolvan_id")
            controller->tolvanId = value;
        else if (key == "env")
            controller->env = value;
        else if (key == "custom_default_store_url")
            controller->customDefaultStoreUrl = value;
    }
    return controller;
}

WQKReferralStoreViewController::WQKReferralStoreViewController()
    : m_ReferralOperationQueue(std::make_unique<NSOperationQueue>()),
      m_InternetReach(WQKReachability::ReachabilityForInternetConnection()),
      m_Alive(std::make_shared<Alive>(Alive{this}))
{
    // The null sender filter accepts this notification from whoever posts it, which is why
    // ReachabilityChanged checks the sender itself.
    m_ReachabilityObserver = NSNotificationCenter::Default().AddObserver(WQKReachability::kChangedNotification,
        nullptr, [this](const NSNotification& notification) { ReachabilityChanged(notification); });
    m_InternetReach->StartNotifier();
    const PublisherSettings& settings = PublisherSettings::Get();
    bootStrapUrl = settings.referralStoreBootstrapURL;
    gcsUrl = settings.referralStoreConfigURL;
    defaultStoreUrl = settings.referralStoreDefaultPageURL;
}

WQKReferralStoreViewController::~WQKReferralStoreViewController()
{
    // Blocks still queued hold the Alive record and not the controller. Clearing it here, on the
    // main thread where they read it, turns them into no-ops.
    m_Alive->controller = nullptr;
    // The observer and the answer below both hold a raw pointer to this controller, so both are
    // cut off before its members are destroyed.
    NSNotificationCenter::Default().RemoveObserver(m_ReachabilityObserver);
    if (m_ConnectionAnswer)
        m_ConnectionAnswer->Clear();
    DropWebView();
    if (m_CloseButton != nullptr)
    {
        // The action captures this controller, and the button may still be held by its superview
        // after the release below.
        m_CloseButton->SetTouchUpInsideAction(nullptr);
        m_CloseButton->Release();
    }
    if (m_ActivityIndicator != nullptr)
        m_ActivityIndicator->Release();
}

void WQKReferralStoreViewController::DropWebView()
{
    if (m_WebView == nullptr)
        return;
    // The delegate is cleared first because the view may live on after this release, and must then
    // not call back into the controller.
    m_WebView->SetDelegate(nullptr);
    m_WebView->RemoveFromSuperview();
    m_WebView->Release();
    m_WebView = nullptr;
}

void WQKReferralStoreViewController::ViewDidLoad()
{
    // The store is never pushed onto a navigation controller here: there is
    // no bar to hide, and none to show again later.
    navBarHidden = true;
    statusBarWasHidden = UIApplication::Shared().IsStatusBarHidden();
    // The views come first: the fetch asks the web view for its user agent, and LoadErrorView does
    // nothing without a web view.
    InitializeViews();
    if (InternetIsReachable())
        InitConnectionManager();
    else
        LoadErrorView();
}

bool WQKReferralStoreViewController::IsNotRotatedBySystem() const
{
    // The window system turns the screen's bounds with the interface: they
    // are still unturned while narrower than tall.
    const UIScreen* screen = UIScreen::MainScreen();
    const CGSize size = screen != nullptr ? screen->GetBoundsSize() : CGSize{0.0, 0.0};
    // Without a screen both sides are 0, so the answer is false and no swap follows.
    return size.width < size.height;
}

CGPoint WQKReferralStoreViewController::CloseButtonCenter(double width, double statusBarOffset) const
{
    // The bar's height is added only when the bar is shown and UsingIOS7 holds. With a width of
    // 320, a small view and a height of 20, the centre is (298, 43); otherwise it is (298, 23).
    const double offset = !referralStoreStatusBarHidden && UsingIOS7() ? statusBarOffset : 0.0;
    const CGSize view = GetView() != nullptr ? GetView()->GetBoundsSize() : CGSize{0.0, 0.0};
    const bool large = view.width > 480.0 || view.height > 568.0;
    return CGPoint{width - (large ? 23.0 : 22.0), 23.0 + offset};
}

void WQKReferralStoreViewController::InitializeViews()
{
    UIView* view = LoadViewIfNeeded();
    const UIScreen* screen = UIScreen::MainScreen();
    CGSize size = screen != nullptr ? screen->GetBoundsSize() : CGSize{0.0, 0.0};
    const bool landscape =
        IsLandscape(UIApplication::Shared().GetStatusBarOrientation()) || IsLandscape(GetInterfaceOrientation());
    // A landscape interface on a screen still reported as 320 by 568 is laid out as 568 by 320.
    // Bounds already turned are wider than tall and are left alone, so they are not swapped twice.
    if (landscape && IsNotRotatedBySystem())
        std::swap(size.width, size.height);

    // A web view left from an earlier call is taken down first, since the pointer to it is
    // overwritten next.
    DropWebView();
    m_WebView = UIWebView::Create(size.width, size.height);
    m_WebView->SetCenter(CGPoint{size.width / 2.0, size.height / 2.0});
    m_WebView->SetDelegate(this);
    m_WebView->SetUserInteractionEnabled(true);
    m_WebView->SetBackgroundColor(1.0 / 255.0, 94.0 / 255.0, 164.0 / 255.0, 1.0);
    m_WebView->SetScrollViewBounces(false);
    view->AddSubview(m_WebView);

    const CGSize frame = view->GetBoundsSize();
    const bool large = frame.width > 480.0 || frame.height > 568.0;
    // The button is created once and set up again on later calls; the destructor releases it.
    if (m_CloseButton == nullptr)
        m_CloseButton = UIButton::Create(0.0, 0.0);
    m_CloseButton->SetBoundsSize(large ? CGSize{94.0, 94.0} : CGSize{44.0, 44.0});
    m_CloseButton->SetCenter(CloseButtonCenter(size.width, UIApplication::Shared().GetStatusBarHeight()));
    m_CloseButton->SetImageForNormalState(kCloseButtonImage);
    m_CloseButton->SetTouchUpInsideAction([this] { CloseWebView(); });
    // Added after the web view, the button lies on top of it and can be touched.
    view->AddSubview(m_CloseButton);
}

void WQKReferralStoreViewController::ViewWillAppear(bool)
{
    UIView* view = LoadViewIfNeeded();
    // The spinner is made once and used again at later appearances; adding it last puts it in
    // front of the page.
    if (m_ActivityIndicator == nullptr)
        m_ActivityIndicator = UIActivityIndicatorView::Create(UIActivityIndicatorView::kStyleGray);
    const CGSize size = view->GetBoundsSize();
    m_ActivityIndicator->SetCenter(CGPoint{size.width / 2.0, size.height / 2.0});
    view->AddSubview(m_ActivityIndicator);
    m_ActivityIndicator->StartAnimating();
}

void WQKReferralStoreViewController::ViewWillDisappear(bool)
{
    // The answer is silenced before the manager goes. Resetting the manager drops the controller's
    // hold on it, and its destructor cancels the connection. With no web view left, a page
    // download still under way has nowhere to put its result.
    if (m_ConnectionAnswer)
        m_ConnectionAnswer->Clear();
    m_ConnectionAnswer.reset();
    m_ConnectionManager.reset();
    DropWebView();
}

void WQKReferralStoreViewController::DidRotateFromInterfaceOrientation(int)
{
    // The layout is run once more with the bounds as they stand after the turn. Neither argument
    // matters, as the sizes are read from the view.
    WillAnimateRotationToInterfaceOrientation(GetInterfaceOrientation(), 0.0);
}

void WQKReferralStoreViewController::WillAnimateRotationToInterfaceOrientation(int, double)
{
    UIView* view = GetView();
    if (view == nullptr)
        return;
    const CGSize size = view->GetBoundsSize();
    if (m_WebView != nullptr)
    {
        m_WebView->SetBoundsSize(size);
        m_WebView->SetCenter(CGPoint{size.width / 2.0, size.height / 2.0});
    }
    if (m_CloseButton != nullptr)
    {
        // The bar's frame stays in the unturned screen's terms: its width in
        // a landscape interface and its height otherwise are both its
        // thickness, whatever the orientation.
        CGPoint center{size.width - 22.0, 23.0};
        if (!referralStoreStatusBarHidden && UsingIOS7())
            center.y += UIApplication::Shared().GetStatusBarHeight();
        m_CloseButton->SetCenter(center);
    }
    if (m_ActivityIndicator != nullptr)
        m_ActivityIndicator->SetCenter(CGPoint{size.width / 2.0, size.height / 2.0});
}

void WQKReferralStoreViewController::DidReceiveMemoryWarning()
{
    NSURLCache::Shared().RemoveAllCachedResponses();
}

bool WQKReferralStoreViewController::InternetIsReachable() const
{
    return m_InternetReach->CurrentReachabilityStatus() != WQKReachability::kNotReachable;
}

void WQKReferralStoreViewController::InitConnectionManager()
{
    // An answer from an earlier fetch is cut off, so a late report from it cannot be taken for the
    // new one.
    if (m_ConnectionAnswer)
        m_ConnectionAnswer->Clear();
    m_ConnectionManager = WQKReferralStoreConnectionManager::Create();
    m_ConnectionManager->device = device;
    m_ConnectionAnswer = std::make_shared<ConnectionAnswer>(this);
    // tolvanId takes precedence, with jqvId used only when it is empty; if both are empty the
    // query carries no user id.
    const std::string userId = !tolvanId.empty() ? tolvanId : jqvId;
    // The agent is read from the web view itself, so the fetch presents itself to the service as
    // the page does.
    if (m_WebView != nullptr)
        m_ConnectionManager->userAgent = m_WebView->StringByEvaluatingJavaScriptFromString("navigator.userAgent");
    // The manager keeps the delegate weakly, so m_ConnectionAnswer is what holds it alive until
    // the report.
    m_ConnectionManager->FetchConfigDetailForUrl(gcsUrl, userId, appId, m_ConnectionAnswer);
}

void WQKReferralStoreViewController::ReachabilityChanged(const NSNotification& notification)
{
    Log("reachabilityChanged:", __LINE__, "reachabilityChanged");
    // The check has to come before the cast below, which would otherwise read an unrelated object
    // as a WQKReachability.
    if (!WQKReachability::IsReachability(notification.object))
    {
        // The notification is the store's own: another sender is a fault,
        // not a reason to stop the game.
        Log("reachabilityChanged:", __LINE__,
            "Invalid parameter not satisfying: [curReach isKindOfClass:[WQKReachability class]]");
        return;
    }
    const WQKReachability::Status status =
        static_cast<const WQKReachability*>(notification.object)->CurrentReachabilityStatus();
    if (status == WQKReachability::kNotReachable)
    {
        Log("reachabilityChanged:", __LINE__, "Internet is NOT reachable");
        return;
    }
    Log("reachabilityChanged:", __LINE__, "Internet is reachable");
    // A fetch starts here only if none has begun, as when the store opened offline. Once a manager
    // exists, later network changes start no second fetch, and after the view has disappeared the
    // missing web view prevents one.
    if (m_WebView != nullptr && !m_ConnectionManager)
        InitConnectionManager();
}

std::string WQKReferralStoreViewController::DefaultStoreUrl() const
{
    // Both conditions are needed: outside "non_prod" a custom address is ignored, and without one
    // the usual default page opens.
    if (env == "non_prod" && !customDefaultStoreUrl.empty())
        return customDefaultStoreUrl;
    return defaultStoreUrl;
}

void WQKReferralStoreViewController::StoreConnectionDidSucceedWithData(const std::string& data)
{
    // The page's script receives the configuration as an expression: only a
    // JSON document goes there, never text that would run as code.
    const nlohmann::json document = nlohmann::json::parse(data, nullptr, false);
    // With exceptions turned off, the parser marks bad input as discarded, and an empty body
    // counts as bad input too.
    if (document.is_discarded())
    {
        Log("storeConnection:didSucceedWithData:", __LINE__,
            "The store's configuration is not a JSON document; the default store opens instead.");
        StoreConnectionDidFailWithError(NSError{"WQKReferralStore", 0, "configuration is not JSON"});
        return;
    }
    // Written again in ASCII: no line separator inside a text can end the
    // script's expression early.
    configJson = document.dump(-1, ' ', true);
    std::shared_ptr<Alive> alive = m_Alive;
    // The load begins in a later turn of the main run loop, after this callback has returned, and
    // by then the controller may be gone.
    NSRunLoop::Main().DispatchAsync([alive] {
        if (alive->controller != nullptr)
            alive->controller->LoadWebView(alive->controller->bootStrapUrl);
    });
}

void WQKReferralStoreViewController::StoreConnectionDidFailWithError(const NSError&)
{
    // The kind of error makes no difference. configJson is not set on this path, so a failed first
    // fetch leaves the default page without a configuration.
    LoadWebView(DefaultStoreUrl());
}

void WQKReferralStoreViewController::LoadWebView(const std::string& url)
{
    LogJQVAnalyticsEventWithDict(nullptr, "Main_Button");
    NSURLRequest request;
    request.url = url;
    request.cachePolicy = NSURLRequest::kUseProtocolCachePolicy;
    request.timeoutInterval = 1.0;
    std::shared_ptr<Alive> alive = m_Alive;
    // The request blocks its thread until it ends, so it runs on the queue and leaves the main
    // thread free. The block carries the Alive record but must not read it there.
    m_ReferralOperationQueue->AddOperationWithBlock([alive, request] {
        NSHTTPURLResponse response;
        std::string body;
        NSError error;
        const bool loaded = NSURLConnection::SendSynchronousRequest(request, response, body, error);
        // A status from 1 to 200 is good. A status of 0, a redirect code such as 302 or an error
        // such as 404 leads to the offline page.
        const bool good = loaded && response.statusCode > 0 && response.statusCode <= 200;
        // Both the controller and its views belong to the main thread, so the result is carried
        // there with its own copy of the request and response.
        NSRunLoop::Main().DispatchAsync([alive, request, response, body = std::move(body), good] {
            WQKReferralStoreViewController* controller = alive->controller;
            if (controller == nullptr)
                return;
            if (!good)
            {
                controller->LoadErrorView();
                return;
            }
            std::string headers;
            for (const auto& field : response.headers)
                headers += "\n    \"" + field.first + "\" = \"" + field.second + "\";";
            NSLog("The headers are: {%s\n}", headers.c_str());
            // The view may have disappeared during the download, which drops the web view while
            // the controller lives on.
            if (controller->m_WebView == nullptr)
                return;
            const std::string* type = NSFindHTTPHeaderField(response.headers, "Content-Type");
            std::string mimeType = type != nullptr ? *type : "text/html";
            // LoadData takes the bare type and the encoding separately: "text/html ;
            // charset=utf-8" is cut at the semicolon to "text/html ", and the loop below removes
            // the space. A response without the header is taken as "text/html".
            const size_t parameters = mimeType.find(';');
            if (parameters != std::string::npos)
                mimeType.erase(parameters);
            while (!mimeType.empty() && mimeType.back() == ' ')
                mimeType.pop_back();
            // The requested address is passed as the base, so that relative links in the page
            // resolve against it.
            controller->m_WebView->LoadData(body, mimeType, "UTF-8", request.url);
        });
    });
}

void WQKReferralStoreViewController::LoadErrorView()
{
    if (m_WebView != nullptr)
        m_WebView->LoadData(ReadResource(kOfflinePage), "text/html", "UTF-8", "");
}

void WQKReferralStoreViewController::WebViewDidStartLoad(UIWebView&)
{
    Log("webViewDidStartLoad:", __LINE__, "webViewDidStartLoad");
}

void WQKReferralStoreViewController::WebViewDidFinishLoad(UIWebView&)
{
    Log("webViewDidFinishLoad:", __LINE__, "webViewDidFinishLoad");
    webViewLoaded = true;
    // The page's script can receive the configuration only once the page is there, so it is sent
    // from here and not when the fetch ends.
    LoadJsonData();
    if (m_ActivityIndicator != nullptr)
        m_ActivityIndicator->StopAnimating();
}

void WQKReferralStoreViewController::WebViewDidFailLoadWithError(UIWebView&, const NSError& error)
{
    Log("webView:didFailLoadWithError:", __LINE__,
        "Error while loading webview: " + error.localizedDescription);
    if (m_ActivityIndicator != nullptr)
        m_ActivityIndicator->StopAnimating();
}

void WQKReferralStoreViewController::LoadJsonData()
{
    if (configJson.empty() || m_WebView == nullptr)
        return;
    Log("loadJsonData", __LINE__, "JavaScript: Send data " + configJson);
    // The JSON goes in without quotes, as an object the script can use directly: {"a":1} becomes
    // getGCSData({"a":1}).
    m_WebView->StringByEvaluatingJavaScriptFromString("getGCSData(" + configJson + ")");
    // Clearing it makes the delivery happen once; a later page load in the same view finds it
    // empty and sends nothing.
    configJson.clear();
}

bool WQKReferralStoreViewController::WebViewShouldStartLoadWithRequest(UIWebView&, const NSURLRequest& request, int)
{
    const char* const method = "webView:shouldStartLoadWithRequest:navigationType:";
    // Returning true lets the web view go on with the request. Without a network the links are not
    // examined at all.
    if (!InternetIsReachable())
        return true;
    if (request.url.empty())
        return false;
    const size_t colon = request.url.find(':');
    const std::string scheme = colon == std::string::npos ? "" : request.url.substr(0, colon);
    // Schemes ignore case, so the comparison does too. A URL without a colon has an empty scheme
    // and goes on to the host check.
    if (strcasecmp(scheme.c_str(), "jqvanalytics") == 0)
    {
        Log(method, __LINE__, request.url);
        const WQKReferralStoreUtility::QueryEntries entries =
            WQKReferralStoreRequestParser::AnalyticsDataDict(request.url);
        Log(method, __LINE__, std::to_string(entries.size()));
        if (entries.empty())
            Log(method, __LINE__, "JQVAnalytics data is empty.");
        else
            LogJQVAnalyticsEventWithDict(&entries, "");
        // Such a link is a message to the app and not a page, so the web view must not try to open
        // it.
        return false;
    }
    const std::string host = WQKReferralStoreUtility::HostOf(request.url);
    const bool ours = host == WQKReferralStoreUtility::HostOf(bootStrapUrl) ||
                      host == WQKReferralStoreUtility::HostOf(defaultStoreUrl) ||
                      (!customDefaultStoreUrl.empty() && host == WQKReferralStoreUtility::HostOf(customDefaultStoreUrl));
    if (!ours)
        UIApplication::Shared().OpenURL(request.url.c_str());
    return true;
}

void WQKReferralStoreViewController::LogJQVAnalyticsEventWithDict(const WQKReferralStoreUtility::QueryEntries* entries,
    const std::string& buttonName)
{
    const CGSize size = GetView() != nullptr ? GetView()->GetBoundsSize() : CGSize{0.0, 0.0};
    // The order matters: the code below reaches player_id as context[1] and creative as
    // context[2]. A field inserted before them would shift both.
    std::vector<std::pair<std::string, std::string>> context = {
        {"referralstore_version", kVersion},
        {"player_id", tolvanId},
        {"creative", buttonName.empty() ? "Main_Button" : buttonName},
        {"placement", "More_Tolvan"},
        {"offer", ""},
        {"type", "Tap"},
        {"gross_revenue", ""},
        {"currency", ""},
        {"locale", device.language},
        {"message", ""},
        {"orientation", size.width < size.height ? "Portrait" : "Landscape"},
        {"url", bootStrapUrl},
    };
    if (entries != nullptr && !entries->empty())
    {
        if (tolvanId == "tolvan_id")
            context[1].second.clear();
        // Only these fields can be set by the page; the version, player, locale and orientation
        // stay as the app gives them.
        static const char* const kReplaced[] = {"creative", "placement", "offer", "type", "gross_revenue", "currency",
            "message", "url"};
        for (auto& field : context)
        {
            bool replaceable = false;
            for (const char* key : kReplaced)
                replaceable = replaceable || field.first == key;
            if (!replaceable)
                continue;
            for (const auto& entry : *entries)
            {
                // The text "null" keeps the app's value, while an empty value replaces it. If a
                // name is repeated, the last entry other than "null" wins. Values stay escaped, as
                // the parser left them.
                if (entry.first == field.first && entry.second != "null")
                    field.second = entry.second;
            }
        }
    }
    // The prefix is added after the page's values are merged, or a creative from the page would
    // overwrite it. "Close_Button" becomes "non_prod_Close_Button".
    if (env == "non_prod")
        context[2].second = "non_prod_" + context[2].second;
    JQVAnalytics* analytics = JQVAnalytics::SharedAnalyticsManager();
    if (analytics == nullptr)
        return;
    PropertyListValue dictionary;
    dictionary.kind = PropertyListValue::kDictionary;
    for (auto& field : context)
        dictionary.dictionary.emplace_back(field.first, PropertyListValue::String(field.second));
    const std::string name = "ad_action";
    analytics->LogAnalyticsEvent(&name, &dictionary);
}

void WQKReferralStoreViewController::CloseWebView()
{
    // The delegate usually lets the store go: it stays until the close ends.
    Retain();
    Log("closeWebView:", __LINE__, "Close web view");
    referralStoreStatusBarHidden = false;
    LogJQVAnalyticsEventWithDict(nullptr, "Close_Button");
    if (m_Delegate != nullptr)
        m_Delegate->ReferralStoreViewControllerDidFinish(*this);
    else
        Log("closeWebView:", __LINE__, "Delegate not set.");
    // This may drop the last reference and destroy the controller, so no member may be used after
    // it.
    Release();
}
