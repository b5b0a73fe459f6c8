/*
 * Keeps the ad wrappers the engine refers to by a plain pointer, in one table for banners and one
 * for interstitials, keyed by that pointer.
 */
#include "Classes/Media/AdWrappers.h"

#include <map>
#include <memory>

#include "Classes/Media/KemraADBanner.h"
#include "Classes/Media/KemraInterstitialAd.h"

namespace
{
std::map<void*, std::unique_ptr<KemraADBanner>>& Banners()
{
    static std::map<void*, std::unique_ptr<KemraADBanner>> banners;
    return banners;
}

std::map<void*, std::shared_ptr<KemraInterstitialAd>>& Interstitials()
{
    static std::map<void*, std::shared_ptr<KemraInterstitialAd>> interstitials;
    return interstitials;
}
}

void* RetainADBannerForEngine(KemraADBanner* banner)
{
    // The table becomes the banner's sole owner and deletes it on release.
    Banners()[banner].reset(banner);
    return banner;
}

void* RetainInterstitialAdForEngine(KemraInterstitialAd* ad)
{
    // Shared ownership: the ad must already be held by a shared_ptr, and it may outlive its
    // release here if another holder remains.
    Interstitials()[ad] = ad->shared_from_this();
    return ad;
}

void ReleaseADBannerOfEngine(void* handle)
{
    // Taken out first: the wrapper's release may reach these tables.
    auto found = Banners().find(handle);
    if (found == Banners().end())
        return;
    std::unique_ptr<KemraADBanner> banner = std::move(found->second);
    Banners().erase(found);
}

void ReleaseInterstitialAdOfEngine(void* handle)
{
    auto found = Interstitials().find(handle);
    if (found == Interstitials().end())
        return;
    std::shared_ptr<KemraInterstitialAd> ad = std::move(found->second);
    Interstitials().erase(found);
}
