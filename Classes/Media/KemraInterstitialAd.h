#pragma once

#include <memory>

#include "Classes/Media/ViewControllerListener.h"
#include "Platform/iAd/ADInterstitialAd.h"

class UIViewController;

// A full-screen interstitial: loads from its creation, is shown from its
// controller, and loads the next ad after its action (with auto-reload) or
// a failure. The engine is paused while the ad covers the game.
// Thread safety: main thread only.
class KemraInterstitialAd : public ADInterstitialAdDelegate,
                            public KemraViewControllerListener,
                            public std::enable_shared_from_this<KemraInterstitialAd>
{
public:
    // Made through a shared pointer: a reload after the ad's action is queued
    // and must find the wrapper gone when it was released meanwhile.
    static std::shared_ptr<KemraInterstitialAd> initWithController(UIViewController* controller, bool autoReload);
    ~KemraInterstitialAd() override;

    const std::shared_ptr<ADInterstitialAd>& interstitial() const { return _interstitial; }
    bool didShowAd() const { return _didShowAd; }
    void show();
    void reloadAD();
    void loadAD();
    void unloadAD();
    void _handleReloadAD();

    bool RespondsToSelector(const char* selector) const override;
    void viewDidDisappear(const NSNotification&) override;
    void viewWillAppear(const NSNotification&) override;

    void interstitialAdDidLoad(ADInterstitialAd*) override;
    void interstitialAdDidUnload(ADInterstitialAd*) override;
    void didFailWithError(ADInterstitialAd*, const NSError& error) override;
    bool interstitialAdActionShouldBegin(ADInterstitialAd*, bool willLeaveApplication) override;
    void interstitialAdActionDidFinish(ADInterstitialAd*) override;

private:
    KemraInterstitialAd() = default;
    std::shared_ptr<ADInterstitialAd> _interstitial;
    UIViewController* _presentController = nullptr;
    bool _autoReload = false;
    bool _didShowAd = false;
};
