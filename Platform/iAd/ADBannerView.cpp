/*
 * Plays scripted ad events to the banners that currently exist. PostScriptedEvent checks the text
 * and queues the work on the main run loop; there, Deliver updates each banner's loaded state and
 * then tells its delegate. The live list ties this together: constructor and destructor keep it
 * current, and delivery consults it.
 */
#include "Platform/iAd/ADBannerView.h"

#include <algorithm>
#include <vector>

#include "Platform/Foundation/NSRunLoop.h"

namespace
{
// Plain pointers that keep no banner alive, so an entry is good only until the destructor removes
// it.
std::vector<ADBannerView*>& LiveBanners()
{
    static std::vector<ADBannerView*> banners;
    return banners;
}

bool IsBannerEvent(const std::string& kind)
{
    return kind == "loaded" || kind == "failed" || kind == "action-begin" || kind == "action-finish";
}
}

ADBannerView* ADBannerView::InitWithAdType(int adType)
{
    // Any type but the medium rectangle becomes a banner, so an unknown 7 is stored as
    // ADAdTypeBanner.
    return new ADBannerView(adType == ADAdTypeMediumRectangle ? ADAdTypeMediumRectangle : ADAdTypeBanner);
}

ADBannerView::ADBannerView(int adType)
    : UIView(CGSize{0, 0}), m_AdType(adType), m_Placeholder(kPlaceholder, kPlaceholder + 4)
{
    LiveBanners().push_back(this);
}

ADBannerView::~ADBannerView()
{
    std::vector<ADBannerView*>& banners = LiveBanners();
    banners.erase(std::remove(banners.begin(), banners.end(), this), banners.end());
}

CGSize ADBannerView::SizeThatFits(CGSize) const
{
    return m_AdType == ADAdTypeMediumRectangle ? CGSize{300, 250} : CGSize{320, 50};
}

// Lends the banner's own 1 x 1 pixel, so the pointer must not outlive the banner. The outputs stay
// untouched when nothing is loaded.
bool ADBannerView::GetPicture(const std::vector<uint8_t>** rgba, int* width, int* height) const
{
    if (!m_Loaded)
        return false;
    *rgba = &m_Placeholder;
    *width = 1;
    *height = 1;
    return true;
}

bool ADBannerView::PostScriptedEvent(const std::string& kind)
{
    if (!IsBannerEvent(kind))
        return false;
    NSRunLoop::Main().DispatchAsync([kind] {
        // A copy: a delegate may release a banner while it is told.
        const std::vector<ADBannerView*> banners = LiveBanners();
        for (ADBannerView* banner : banners)
        {
            // Looked up before it is touched: a banner destroyed by an earlier delegate is still
            // in the copy but no longer in this list.
            const std::vector<ADBannerView*>& live = LiveBanners();
            if (std::find(live.begin(), live.end(), banner) == live.end())
                continue;
            // Holds the banner through its own callback, even if the delegate drops the last other
            // reference.
            banner->Retain();
            banner->Deliver(kind);
            banner->Release();
        }
    });
    return true;
}

int ADBannerView::GetLiveCount()
{
    return int(LiveBanners().size());
}

void ADBannerView::Deliver(const std::string& kind)
{
    // State changes before the delegate hears of it, and even when there is none.
    if (kind == "loaded")
        m_Loaded = true;
    else if (kind == "failed")
        m_Loaded = false;
    if (m_Delegate == nullptr)
        return;
    if (kind == "loaded")
        m_Delegate->bannerViewDidLoadAd(this);
    else if (kind == "failed")
        m_Delegate->didFailToReceiveAdWithError(this,
            NSError{"ADErrorDomain", 1, "The operation couldn't be completed. Ad inventory unavailable"});
    else if (kind == "action-begin")
        m_Delegate->bannerViewActionShouldBegin(this, false);
    else
        m_Delegate->bannerViewActionDidFinish(this);
}
