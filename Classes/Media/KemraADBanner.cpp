/*
 * Sizes and places an ad view inside its parent and relays ad events and interface rotations to
 * the view and the engine. A new layout code, user centre or visibility is stored first, then
 * layoutBannerImpl works out the position again from that state. A banner that is not shown is
 * moved below the parent, while the hidden flag is set only for a rotation.
 */
#include "Classes/Media/KemraADBanner.h"

#include <cstdio>
#include <cstring>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIScreen.h"
#include "Runtime/iOS/IOSInput.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/KemraShellEntries.h"

namespace
{
constexpr int32_t kManualLayout = -1;
constexpr int kTouchModeInMainView = 1;

// One place along an axis: 0 the near edge, 1 the far edge, 2 the centre,
// 3 the user's coordinate.
float PlaceOnAxis(int place, float parentExtent, float bannerExtent, float user)
{
    switch (place)
    {
        case 0: return bannerExtent / 2;
        case 1: return parentExtent - bannerExtent / 2;
        case 2: return parentExtent / 2;
        default: return user;
    }
}
}

KemraADBanner::KemraADBanner(UIView* parent, int layout, int type)
    : _view(ADBannerView::InitWithAdType(type)), _bannerLayout(layout), _adType(type)
{
    RegisterViewControllerListener(this);
    _view->SetContentScaleFactor(UIScreen::MainScreen()->GetScale());
    _view->SetBoundsSize(parent->GetBoundsSize());
    _view->SetAutoresizingFlexible(true);
    _view->SetDelegate(this);
    _showingBanner = false;
    // Must come before the layout, which does nothing while the view has no superview.
    parent->AddSubview(_view);
    layoutBannerImpl();
    KemraSetViewTouchMode(_view, kTouchModeInMainView);
}

KemraADBanner::~KemraADBanner()
{
    UnregisterViewControllerListener(this);
    KemraRemoveViewTouchMode(_view);
    // The view outlives this object until the queued removal has run, so it must not call back
    // into it.
    _view->SetDelegate(nullptr);
    // The removal holds a reference of its own: it runs after this wrapper is gone.
    ADBannerView* view = _view;
    view->Retain();
    NSRunLoop::Main().DispatchAsync([view] {
        view->RemoveFromSuperview();
        view->Release();
    });
    _view->Release();
    _view = nullptr;
}

void KemraADBanner::layoutBanner(int layout)
{
    _bannerLayout = layout;
    layoutBannerImpl();
}

// The centre counts only for layout -1 or an axis with place 3; under other codes it is just kept
// for later.
void KemraADBanner::positionForUserLayout(CGPoint center)
{
    _userLayoutCenter = {float(center.x), float(center.y)};
    layoutBannerImpl();
}

void KemraADBanner::showBanner(bool show)
{
    // A rotation may have left the flag set; from here the position alone decides whether the
    // banner is seen.
    _view->SetHidden(false);
    _showingBanner = show;
    layoutBannerImpl();
}

float KemraADBanner::CenterX(CGSize parent, CGSize banner) const
{
    if (_adType == ADAdTypeBanner)
        return float(parent.width) / 2;
    if (_bannerLayout == kManualLayout)
        return _userLayoutCenter.x;
    // Code 9 is binary 1001: 9 >> 2 gives 2, the centre, and 9 & 3 gives 1, the bottom. A 300 by
    // 250 rectangle in a 320 by 480 parent is centred at 160, 355.
    return PlaceOnAxis((_bannerLayout >> 2) & 3, float(parent.width), float(banner.width), _userLayoutCenter.x);
}

float KemraADBanner::CenterY(CGSize parent, CGSize banner) const
{
    if (!_showingBanner)
        return float(parent.height + banner.height);
    // For a banner this test matters: -1 & 1 is 1, which would put it at the bottom edge.
    if (_bannerLayout == kManualLayout)
        return _userLayoutCenter.y;
    const int vertical = _adType == ADAdTypeBanner ? (_bannerLayout & 1) : (_bannerLayout & 3);
    return PlaceOnAxis(vertical, float(parent.height), float(banner.height), _userLayoutCenter.y);
}

void KemraADBanner::layoutBannerImpl()
{
    UIView* parent = _view->GetSuperview();
    if (parent == nullptr)
        return;
    const CGSize parentSize = parent->GetBoundsSize();
    const CGSize bannerSize = _view->GetBoundsSize();
    const CGPoint center{CenterX(parentSize, bannerSize), CenterY(parentSize, bannerSize)};
    const CGSize fitting = _view->SizeThatFits(parentSize);
    _view->SetBoundsSize(fitting);
    _view->SetCenter(center);
    _view->SetFrame(CGRect{CGPoint{center.x - fitting.width / 2, center.y - fitting.height / 2}, fitting});
    parent->LayoutSubviews();
}

bool KemraADBanner::RespondsToSelector(const char* selector) const
{
    return std::strcmp(selector, "interfaceWillChangeOrientation:") == 0 ||
           std::strcmp(selector, "interfaceDidChangeOrientation:") == 0;
}

void KemraADBanner::interfaceWillChangeOrientation(const NSNotification&)
{
    _view->SetHidden(true);
}

void KemraADBanner::interfaceDidChangeOrientation(const NSNotification&)
{
    // A banner that is not shown keeps the flag until showBanner clears it.
    if (_showingBanner)
        _view->SetHidden(false);
    layoutBannerImpl();
}

void KemraADBanner::bannerViewDidLoadAd(ADBannerView*)
{
    KemraADBannerLoaded();
}

void KemraADBanner::didFailToReceiveAdWithError(ADBannerView*, const NSError& error)
{
    std::printf("ADBannerView error: %s\n", error.localizedDescription.c_str());
    std::fflush(stdout);
    // Cleared before the layout below, which then moves the view out of sight.
    _showingBanner = false;
    KemraADBannerFailedToLoad();
    layoutBannerImpl();
}

bool KemraADBanner::bannerViewActionShouldBegin(ADBannerView*, bool willLeaveApplication)
{
    if (!willLeaveApplication)
        KemraPause(1);
    return true;
}

void KemraADBanner::bannerViewActionDidFinish(ADBannerView*)
{
    KemraPause(0);
    KemraADBannerActionFinished();
}
