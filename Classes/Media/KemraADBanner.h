#pragma once

#include "Classes/Media/ViewControllerListener.h"
#include "Platform/iAd/ADBannerView.h"

// A banner or medium-rectangle ad placed in a parent view at a layout code
// (-1 manual at the user centre; else bits 0-1 the vertical place and bits
// 2-3 the horizontal one: 0 top/left, 1 bottom/right, 2 centre, 3 the user
// centre's; a banner uses bit 0 alone and is centred horizontally), kept
// below the bottom edge while not shown. It pauses the engine while the
// player looks at the ad's action and reports to the engine.
// Thread safety: main thread only.
class KemraADBanner : public ADBannerViewDelegate, public KemraViewControllerListener
{
public:
    KemraADBanner(UIView* parent, int layout, int type = ADAdTypeBanner);
    ~KemraADBanner() override;
    KemraADBanner(const KemraADBanner&) = delete;
    KemraADBanner& operator=(const KemraADBanner&) = delete;

    ADBannerView* view() const { return _view; }
    bool adVisible() const { return _showingBanner; }
    void layoutBanner(int layout);
    void positionForUserLayout(CGPoint center);
    void showBanner(bool show);
    void layoutBannerImpl();

    bool RespondsToSelector(const char* selector) const override;
    void interfaceWillChangeOrientation(const NSNotification&) override;
    void interfaceDidChangeOrientation(const NSNotification&) override;

    void bannerViewDidLoadAd(ADBannerView*) override;
    void didFailToReceiveAdWithError(ADBannerView*, const NSError& error) override;
    bool bannerViewActionShouldBegin(ADBannerView*, bool willLeaveApplication) override;
    void bannerViewActionDidFinish(ADBannerView*) override;

private:
    float CenterX(CGSize parent, CGSize banner) const;
    float CenterY(CGSize parent, CGSize banner) const;
    ADBannerView* _view;
    struct
    {
        float x, y;
    } _userLayoutCenter{0, 0};
    int32_t _bannerLayout;
    bool _showingBanner = false;
    int _adType;
};
