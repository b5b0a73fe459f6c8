/*
 * Delivers scripted ad events to the live interstitials and manages the controller that stands for
 * an ad on screen. Posted kinds are checked at once and handled later on the main run loop, where
 * Deliver changes the state before telling the delegate. Presenting needs a loaded ad and retains
 * the presenter; Dismiss, reached from a finished action or the destructor, undoes both.
 */
#include "Platform/iAd/ADInterstitialAd.h"

#include <algorithm>
#include <vector>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIViewController.h"

namespace
{
// Weak entries let an ad die when its owners drop it; expired ones are swept out when ads are
// created, counted or sent events.
std::vector<std::weak_ptr<ADInterstitialAd>>& LiveAds()
{
    static std::vector<std::weak_ptr<ADInterstitialAd>> ads;
    return ads;
}

bool IsInterstitialEvent(const std::string& kind)
{
    return kind == "loaded" || kind == "failed" || kind == "unloaded" || kind == "action-begin" ||
           kind == "action-finish";
}

void ForgetExpired()
{
    std::vector<std::weak_ptr<ADInterstitialAd>>& ads = LiveAds();
    ads.erase(std::remove_if(ads.begin(), ads.end(), [](const auto& ad) { return ad.expired(); }), ads.end());
}
}

std::shared_ptr<ADInterstitialAd> ADInterstitialAd::Create()
{
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<ADInterstitialAd> ad(new ADInterstitialAd());
    ForgetExpired();
    LiveAds().push_back(ad);
    return ad;
}

ADInterstitialAd::ADInterstitialAd() = default;

ADInterstitialAd::~ADInterstitialAd()
{
    // An ad dropped while showing still gives the presenter its view back and releases it.
    Dismiss();
}

int ADInterstitialAd::GetLiveCount()
{
    ForgetExpired();
    return int(LiveAds().size());
}

bool ADInterstitialAd::PresentFromViewController(UIViewController* controller)
{
    if (!m_Loaded || controller == nullptr || m_Presenting != nullptr)
        return false;
    UIViewController* shown = UIViewController::Create();
    const bool presented = controller->PresentViewController(shown, false);
    // Gives up the reference from Create whether or not presenting worked.
    shown->Release();
    if (!presented)
        return false;
    m_Presenting = controller;
    // Keeps the presenter alive until Dismiss, which releases it.
    m_Presenting->Retain();
    // The ad covers the screen: the presenter's view goes out of sight.
    controller->ViewWillDisappear(false);
    controller->ViewDidDisappear(false);
    return true;
}

void ADInterstitialAd::Dismiss()
{
    UIViewController* presenting = m_Presenting;
    if (presenting == nullptr)
        return;
    // Cleared before the callbacks, so a nested Dismiss returns at once and the presenter is not
    // released twice.
    m_Presenting = nullptr;
    presenting->DismissViewController(false);
    presenting->ViewWillAppear(false);
    presenting->ViewDidAppear(false);
    presenting->Release();
}

bool ADInterstitialAd::PostScriptedEvent(const std::string& kind)
{
    if (!IsInterstitialEvent(kind))
        return false;
    NSRunLoop::Main().DispatchAsync([kind] {
        ForgetExpired();
        // Copied because a delegate may create an ad, which changes the live list during the loop.
        const std::vector<std::weak_ptr<ADInterstitialAd>> ads = LiveAds();
        for (const std::weak_ptr<ADInterstitialAd>& weak : ads)
            if (std::shared_ptr<ADInterstitialAd> ad = weak.lock())
                ad->Deliver(kind);
    });
    return true;
}

void ADInterstitialAd::Deliver(const std::string& kind)
{
    if (kind == "loaded")
        m_Loaded = true;
    else if (kind == "failed" || kind == "unloaded")
        m_Loaded = false;
    else if (kind == "action-finish")
        Dismiss();
    if (m_Delegate == nullptr)
        return;
    if (kind == "loaded")
        m_Delegate->interstitialAdDidLoad(this);
    else if (kind == "failed")
        m_Delegate->didFailWithError(this, NSError{"ADErrorDomain", 1, "The operation couldn't be completed. Ad inventory unavailable"});
    else if (kind == "unloaded")
        m_Delegate->interstitialAdDidUnload(this);
    else if (kind == "action-begin")
        m_Delegate->interstitialAdActionShouldBegin(this, false);
    else
        m_Delegate->interstitialAdActionDidFinish(this);
}
