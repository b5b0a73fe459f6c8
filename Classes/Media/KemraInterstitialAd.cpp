/*
 * Keeps an interstitial ad loaded, presents it on request and reports its events to the engine.
 * The listener registration lasts from show until the controller's view appears again; in between,
 * the view's disappearing pauses the engine and its return resumes it. A failure brings a new ad
 * whatever the auto-reload setting, while an unload or a finished action does so only with it on.
 */
#include "Classes/Media/KemraInterstitialAd.h"

#include <cstdio>
#include <cstring>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIViewController.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/KemraShellEntries.h"

std::shared_ptr<KemraInterstitialAd> KemraInterstitialAd::initWithController(UIViewController* controller, bool autoReload)
{
    std::shared_ptr<KemraInterstitialAd> ad(new KemraInterstitialAd());
    if (controller != nullptr)
        controller->Retain();
    ad->_presentController = controller;
    ad->_autoReload = autoReload;
    ad->loadAD();
    return ad;
}

KemraInterstitialAd::~KemraInterstitialAd()
{
    // The view may not have reappeared since show, so the registration can still be there.
    UnregisterViewControllerListener(this);
    unloadAD();
    if (_presentController != nullptr)
        _presentController->Release();
}

void KemraInterstitialAd::loadAD()
{
    _interstitial = ADInterstitialAd::Create();
    _interstitial->SetDelegate(this);
}

void KemraInterstitialAd::unloadAD()
{
    // interstitial() shares the ad with callers, so it may live on after the reset; without a
    // delegate it no longer reaches this object.
    if (_interstitial != nullptr)
        _interstitial->SetDelegate(nullptr);
    _interstitial.reset();
}

void KemraInterstitialAd::reloadAD()
{
    unloadAD();
    loadAD();
}

// The old ad goes in either case. Without auto-reload _interstitial then stays null until loadAD
// or reloadAD is called.
void KemraInterstitialAd::_handleReloadAD()
{
    unloadAD();
    if (_autoReload)
        loadAD();
}

void KemraInterstitialAd::show()
{
    RegisterViewControllerListener(this);
    _didShowAd = true;
    if (_interstitial != nullptr)
        _interstitial->PresentFromViewController(_presentController);
}

bool KemraInterstitialAd::RespondsToSelector(const char* selector) const
{
    return std::strcmp(selector, "viewDidDisappear:") == 0 || std::strcmp(selector, "viewWillAppear:") == 0;
}

void KemraInterstitialAd::viewDidDisappear(const NSNotification&)
{
    KemraPause(1);
}

void KemraInterstitialAd::viewWillAppear(const NSNotification&)
{
    KemraPause(0);
    UnregisterViewControllerListener(this);
}

void KemraInterstitialAd::interstitialAdDidLoad(ADInterstitialAd*)
{
    KemraInterstitialAdLoaded();
}

void KemraInterstitialAd::interstitialAdDidUnload(ADInterstitialAd*)
{
    _handleReloadAD();
}

void KemraInterstitialAd::didFailWithError(ADInterstitialAd*, const NSError& error)
{
    std::printf("ADInterstitialAd error: %s\n", error.localizedDescription.c_str());
    std::fflush(stdout);
    reloadAD();
}

bool KemraInterstitialAd::interstitialAdActionShouldBegin(ADInterstitialAd*, bool)
{
    KemraInterstitialAdActionBegan();
    return true;
}

void KemraInterstitialAd::interstitialAdActionDidFinish(ADInterstitialAd*)
{
    // Set by show and cleared here, so one showing queues at most one reload.
    if (!_didShowAd)
        return;
    _didShowAd = false;
    // The ad is still telling this call: it is dropped once the call returned.
    std::weak_ptr<KemraInterstitialAd> weak = weak_from_this();
    NSRunLoop::Main().DispatchAsync([weak] {
        if (std::shared_ptr<KemraInterstitialAd> ad = weak.lock())
            ad->_handleReloadAD();
    });
}
