#pragma once

#include <memory>
#include <string>

#include "Platform/Foundation/NSException.h"

class ADInterstitialAd;
class UIViewController;

class ADInterstitialAdDelegate
{
public:
    virtual ~ADInterstitialAdDelegate() = default;
    virtual void interstitialAdDidLoad(ADInterstitialAd*) {}
    virtual void interstitialAdDidUnload(ADInterstitialAd*) {}
    virtual void didFailWithError(ADInterstitialAd*, const NSError&) {}
    virtual bool interstitialAdActionShouldBegin(ADInterstitialAd*, bool /*willLeaveApplication*/) { return true; }
    virtual void interstitialAdActionDidFinish(ADInterstitialAd*) {}
};

// A full-screen ad, loading from its creation. As with banners, its loads,
// failures, unloads and actions come from PostScriptedEvent (tests and the
// "ad-interstitial" event lines) and reach every live ad one main-loop turn
// later. Presented, it shows as a controller over the presenting one, whose
// view disappears (the presenter hears it) until the action finishes.
// Thread safety: main thread only.
class ADInterstitialAd : public std::enable_shared_from_this<ADInterstitialAd>
{
public:
    static std::shared_ptr<ADInterstitialAd> Create();
    ~ADInterstitialAd();

    // Borrowed; cleared by the delegate before it goes.
    ADInterstitialAdDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(ADInterstitialAdDelegate* delegate) { m_Delegate = delegate; }
    bool IsLoaded() const { return m_Loaded; }
    // False unless loaded, or when the controller already shows another one.
    bool PresentFromViewController(UIViewController* controller);
    UIViewController* GetPresentingController() const { return m_Presenting; }

    // "loaded", "failed", "unloaded", "action-begin" or "action-finish";
    // false (nothing scheduled) for any other text.
    static bool PostScriptedEvent(const std::string& kind);
    static int GetLiveCount();

private:
    ADInterstitialAd();
    void Deliver(const std::string& kind);
    void Dismiss();
    ADInterstitialAdDelegate* m_Delegate = nullptr;
    bool m_Loaded = false;
    UIViewController* m_Presenting = nullptr;
};
