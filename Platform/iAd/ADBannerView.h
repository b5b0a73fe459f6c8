#pragma once

#include <string>

#include "Platform/Foundation/NSException.h"
#include "Platform/UIKit/UITouch.h"

class ADBannerView;

enum ADAdType
{
    ADAdTypeBanner = 0,
    ADAdTypeMediumRectangle = 1,
};

// What a banner tells its delegate, on the main thread.
class ADBannerViewDelegate
{
public:
    virtual ~ADBannerViewDelegate() = default;
    virtual void bannerViewDidLoadAd(ADBannerView*) {}
    virtual void didFailToReceiveAdWithError(ADBannerView*, const NSError&) {}
    // Whether the ad's action may begin; it always does on this host.
    virtual bool bannerViewActionShouldBegin(ADBannerView*, bool /*willLeaveApplication*/) { return true; }
    virtual void bannerViewActionDidFinish(ADBannerView*) {}
};

// A banner or medium-rectangle ad view. No ad network is reached: loads,
// failures and actions come from ADBannerView::PostScriptedEvent (tests and
// the "ad-banner" event lines) and reach every live banner one main-loop
// turn later. While it holds an ad its picture is a flat placeholder.
// Thread safety: main thread only.
class ADBannerView : public UIView
{
public:
    static ADBannerView* InitWithAdType(int adType);

    int GetAdType() const { return m_AdType; }
    // Borrowed; cleared by the delegate before it goes.
    ADBannerViewDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(ADBannerViewDelegate* delegate) { m_Delegate = delegate; }
    bool IsBannerLoaded() const { return m_Loaded; }
    // 320 x 50 for a banner, 300 x 250 for a medium rectangle, whatever the
    // size offered.
    CGSize SizeThatFits(CGSize size) const;
    bool GetPicture(const std::vector<uint8_t>** rgba, int* width, int* height) const override;

    // "loaded", "failed", "action-begin" or "action-finish"; false (nothing
    // scheduled) for any other text.
    static bool PostScriptedEvent(const std::string& kind);
    static int GetLiveCount();

    // The placeholder's colour, RGBA.
    static constexpr uint8_t kPlaceholder[4] = {200, 200, 200, 255};

private:
    explicit ADBannerView(int adType);
    ~ADBannerView() override;
    void Deliver(const std::string& kind);
    int m_AdType;
    ADBannerViewDelegate* m_Delegate = nullptr;
    bool m_Loaded = false;
    std::vector<uint8_t> m_Placeholder;
};
