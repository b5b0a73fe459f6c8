#pragma once

#include <map>
#include <memory>
#include <string>

#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreConnectionManager.h"
#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreUtility.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWebView.h"

class NSOperationQueue;
class UIActivityIndicatorView;
class UIButton;
struct NSNotification;

// The store's view of the internet's reachability: the zero address's, as a
// status (0 none, 1 the local network, 2 the carrier's), and a notifier that
// posts "WQKNetworkReachabilityChangedNotification" with the object on the
// main run loop after each change.
// Thread safety: main thread only.
class WQKReachability
{
public:
    static constexpr const char* kChangedNotification = "WQKNetworkReachabilityChangedNotification";
    enum Status
    {
        kNotReachable = 0,
        kReachableViaWiFi = 1,
        kReachableViaWWAN = 2,
    };

    static std::unique_ptr<WQKReachability> ReachabilityForInternetConnection();
    ~WQKReachability();
    WQKReachability(const WQKReachability&) = delete;
    WQKReachability& operator=(const WQKReachability&) = delete;

    void StartNotifier();
    void StopNotifier();
    Status CurrentReachabilityStatus() const;
    // Whether `object` is a reachability object alive now.
    static bool IsReachability(const void* object);

private:
    WQKReachability();
    int m_Notifier = 0;
};

// Whether the internet is reachable: the zero address is, and no
// connection is needed first, or the route is the carrier's.
namespace NetworkAvailability
{
bool HasConnectivity();
}

class WQKReferralStoreViewController;

// Told when the player closes the store; one that does not answer is
// logged instead ("Delegate not set.").
class WQKReferralStoreViewControllerDelegate
{
public:
    virtual ~WQKReferralStoreViewControllerDelegate() = default;
    virtual void ReferralStoreViewControllerDidFinish(WQKReferralStoreViewController& controller) = 0;
};

// The publisher's more-games store: a full-screen web view of the store's
// page with a close button, an activity indicator and an offline page. It
// fetches the store's configuration, loads the start page (or, when the
// configuration fails, the default page), hands the page the configuration
// once the page has loaded, and turns the page's "jqvanalytics" links into
// "ad_action" analytics events. The configuration reaches the page only as
// a JSON document: anything else takes the failure path.
// Thread safety: main thread only; the start page loads on the store's own
// operation queue and comes back to the main thread.
class WQKReferralStoreViewController : public UIViewController, public UIWebViewDelegate
{
public:
    static constexpr const char* kVersion = WQKReferralStoreUtility::kVersion;
    static constexpr size_t kURLCacheMemoryCapacity = 4194304;
    static constexpr size_t kURLCacheDiskCapacity = 33554432;

    // The defaults: the settings' addresses, "jqv_user_id", no tolvan id.
    static WQKReferralStoreViewController* Init();
    // Init, then the status bar's choice, the shared URL cache's limits and
    // the keys "boot_url" and "gcs_url" (each only when it is a web
    // address), "jqv_user_id", "tolvan_id", "env", "custom_default_store_url".
    static WQKReferralStoreViewController* InitWithValue(const std::map<std::string, std::string>& configuration,
        bool statusBarHidden = true);

    static const char* Version() { return kVersion; }

    // Not owned; the delegate clears itself before it goes.
    void SetDelegate(WQKReferralStoreViewControllerDelegate* delegate) { m_Delegate = delegate; }
    WQKReferralStoreViewControllerDelegate* GetDelegate() const { return m_Delegate; }

    void ViewDidLoad() override;
    void ViewWillAppear(bool animated) override;
    void ViewWillDisappear(bool animated) override;
    void DidRotateFromInterfaceOrientation(int fromOrientation) override;
    bool PrefersStatusBarHidden() const { return true; }
    void WillAnimateRotationToInterfaceOrientation(int orientation, double duration);
    void DidReceiveMemoryWarning();

    void InitializeViews();
    void InitConnectionManager();
    bool InternetIsReachable() const;
    void ReachabilityChanged(const NSNotification& notification);
    void LoadWebView(const std::string& url);
    void LoadErrorView();
    void LoadJsonData();
    // The close button's action.
    void CloseWebView();
    void StoreConnectionDidSucceedWithData(const std::string& data);
    void StoreConnectionDidFailWithError(const NSError& error);
    // The store's "ad_action": the page's entries (none for the store's own
    // buttons) over the defaults, named after `buttonName`.
    void LogJQVAnalyticsEventWithDict(const WQKReferralStoreUtility::QueryEntries* entries,
        const std::string& buttonName);
    bool IsNotRotatedBySystem() const;
    bool UsingIOS7() const { return true; }

    bool WebViewShouldStartLoadWithRequest(UIWebView& webView, const NSURLRequest& request,
        int navigationType) override;
    void WebViewDidStartLoad(UIWebView& webView) override;
    void WebViewDidFinishLoad(UIWebView& webView) override;
    void WebViewDidFailLoadWithError(UIWebView& webView, const NSError& error) override;

    // The page the configuration's failure loads: the default one, or the
    // test environment's replacement.
    std::string DefaultStoreUrl() const;

    UIWebView* GetWebView() const { return m_WebView; }
    UIButton* GetCloseButton() const { return m_CloseButton; }
    UIActivityIndicatorView* GetActivityIndicator() const { return m_ActivityIndicator; }
    WQKReferralStoreConnectionManager* GetConnectionManager() const { return m_ConnectionManager.get(); }
    WQKReachability& GetInternetReach() const { return *m_InternetReach; }

    std::string configJson;
    bool webViewLoaded = false;
    std::string bootStrapUrl;
    std::string gcsUrl;
    std::string defaultStoreUrl;
    std::string tolvanId;
    std::string jqvId = "jqv_user_id";
    bool referralStoreStatusBarHidden = false;
    // Empty: the main bundle's identifier.
    std::string appId;
    bool navBarHidden = false;
    bool statusBarWasHidden = false;
    std::string env;
    std::string customDefaultStoreUrl;
    // What the configuration request's query says of the device; the
    // current one unless a test sets it.
    WQKReferralStoreUtility::DeviceFacts device = WQKReferralStoreUtility::CurrentDeviceFacts();

private:
    class ConnectionAnswer;
    struct Alive;
    WQKReferralStoreViewController();
    ~WQKReferralStoreViewController() override;
    void DropWebView();
    CGPoint CloseButtonCenter(double width, double statusBarOffset) const;

    WQKReferralStoreViewControllerDelegate* m_Delegate = nullptr;
    UIWebView* m_WebView = nullptr;
    UIButton* m_CloseButton = nullptr;
    UIActivityIndicatorView* m_ActivityIndicator = nullptr;
    std::shared_ptr<WQKReferralStoreConnectionManager> m_ConnectionManager;
    std::shared_ptr<ConnectionAnswer> m_ConnectionAnswer;
    std::unique_ptr<NSOperationQueue> m_ReferralOperationQueue;
    std::unique_ptr<WQKReachability> m_InternetReach;
    std::shared_ptr<Alive> m_Alive;
    int m_ReachabilityObserver = 0;
};
