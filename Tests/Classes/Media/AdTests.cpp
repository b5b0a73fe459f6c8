#include <gtest/gtest.h>

#include "Classes/Kemra/KemraAds.h"
#include "Classes/Media/AdWrappers.h"
#include "Classes/Media/KemraADBanner.h"
#include "Classes/Media/KemraInterstitialAd.h"
#include "Classes/UI/ViewControllerNotifications.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIViewController.h"
#include "Tests/Classes/Media/EngineStandIn.h"

namespace
{
class AdTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineStandIn::Get().Reset();
        m_Parent = UIView::Create(320, 480);
    }
    void TearDown() override
    {
        // Banners that were locals of the test are gone by now, but the removal of their views is
        // still queued. This turn carries it out while the parent exists; the resets then drop
        // what is left.
        NSRunLoop::Main().RunOnce();
        m_Parent->Release();
        NSRunLoop::Main().Reset();
        NSNotificationCenter::Default().Reset();
    }
    static void Turn() { NSRunLoop::Main().RunOnce(); }
    UIView* m_Parent = nullptr;
};

TEST_F(AdTests, ABottomBannerIsPlacedOnAndOffScreen)
{
    // An off-screen centre lies one banner height below the parent's bottom edge. The new view
    // still has the parent's height, giving 480 + 480 = 960; once it is 50 high, hiding it gives
    // 480 + 50 = 530.
    KemraADBanner banner(m_Parent, 1);
    // Created with the parent's bounds: the first placement is below by them.
    EXPECT_EQ(160, banner.view()->GetCenter().x);
    EXPECT_EQ(960, banner.view()->GetCenter().y);
    EXPECT_EQ(320, banner.view()->GetBoundsSize().width);
    EXPECT_EQ(50, banner.view()->GetBoundsSize().height);
    EXPECT_TRUE(banner.view()->IsAutoresizingFlexible());
    EXPECT_EQ(m_Parent, banner.view()->GetSuperview());
    ASSERT_EQ(1u, EngineStandIn::Get().touchModes.size());
    EXPECT_EQ(1, EngineStandIn::Get().touchModes[0].second);
    banner.showBanner(true);
    EXPECT_EQ(160, banner.view()->GetCenter().x);
    // On screen the 50 high banner rests on the bottom edge: its centre is 480 - 25 = 455 and its
    // top 430.
    EXPECT_EQ(455, banner.view()->GetCenter().y);
    EXPECT_EQ(430, banner.view()->GetFrame().origin.y);
    banner.showBanner(false);
    EXPECT_EQ(530, banner.view()->GetCenter().y);
}

TEST_F(AdTests, LayoutCodesPlaceMediumRectanglesAndBanners)
{
    KemraADBanner rectangle(m_Parent, 4, ADAdTypeMediumRectangle);
    rectangle.showBanner(true);  // takes its 300 x 250 size
    // The second call places the rectangle by the size the first one gave it, in the top right
    // corner: x is 320 - 150 = 170 and y is 250 / 2 = 125.
    rectangle.showBanner(true);
    EXPECT_EQ(170, rectangle.view()->GetCenter().x);
    EXPECT_EQ(125, rectangle.view()->GetCenter().y);
    rectangle.positionForUserLayout(CGPoint{100, 200});
    // Code -1 uses the position set by the user. A medium rectangle takes both coordinates.
    rectangle.layoutBanner(-1);
    EXPECT_EQ(100, rectangle.view()->GetCenter().x);
    EXPECT_EQ(200, rectangle.view()->GetCenter().y);

    KemraADBanner banner(m_Parent, -1);
    banner.positionForUserLayout(CGPoint{100, 200});
    banner.showBanner(true);
    // A plain banner under the same code takes just the y of 200 and stays centred across the
    // parent, at 320 / 2 = 160.
    EXPECT_EQ(160, banner.view()->GetCenter().x);
    EXPECT_EQ(200, banner.view()->GetCenter().y);
}

TEST_F(AdTests, RotationHidesTheBannerUntilItEnds)
{
    KemraADBanner banner(m_Parent, 1);
    banner.showBanner(true);
    NSNotificationCenter::Default().Post(kKemraInterfaceWillChangeOrientation, nullptr);
    EXPECT_TRUE(banner.view()->IsHidden());
    // The parent is resized between the two notices, so the second one must place the banner by
    // the new bounds: 480 / 2 = 240 across and 320 - 25 = 295 down.
    m_Parent->SetBoundsSize(CGSize{480, 320});
    NSNotificationCenter::Default().Post(kKemraInterfaceDidChangeOrientation, nullptr);
    EXPECT_FALSE(banner.view()->IsHidden());
    EXPECT_EQ(240, banner.view()->GetCenter().x);
    EXPECT_EQ(295, banner.view()->GetCenter().y);
}

TEST_F(AdTests, BannerEventsPauseAndReport)
{
    KemraADBanner banner(m_Parent, 1);
    banner.showBanner(true);
    ASSERT_TRUE(ADBannerView::PostScriptedEvent("loaded"));
    // Posting has only queued the event; the report appears after the turn.
    EXPECT_TRUE(EngineStandIn::Get().reports.empty());
    Turn();
    EXPECT_EQ(std::vector<std::string>{"ADBannerLoaded"}, EngineStandIn::Get().reports);
    ADBannerView::PostScriptedEvent("action-begin");
    Turn();
    EXPECT_EQ(std::vector<int>{1}, EngineStandIn::Get().pauses);
    ADBannerView::PostScriptedEvent("action-finish");
    Turn();
    EXPECT_EQ((std::vector<int>{1, 0}), EngineStandIn::Get().pauses);
    EXPECT_EQ("ADBannerActionFinished", EngineStandIn::Get().reports.back());
    // An action that leaves the application does not pause.
    EXPECT_TRUE(banner.bannerViewActionShouldBegin(banner.view(), true));
    // The direct call above asked to leave the application, so the count stays at the two entries
    // from the earlier begin and finish.
    EXPECT_EQ(2u, EngineStandIn::Get().pauses.size());
    EXPECT_FALSE(ADBannerView::PostScriptedEvent("clicked"));
}

TEST_F(AdTests, AFailedLoadIsPrintedAndMovesTheBannerOffScreen)
{
    KemraADBanner banner(m_Parent, 1);
    banner.showBanner(true);
    ADBannerView::PostScriptedEvent("failed");
    ::testing::internal::CaptureStdout();
    // The queued failure is delivered and printed in this turn, so the capture has to be running
    // before it.
    Turn();
    EXPECT_EQ("ADBannerView error: The operation couldn't be completed. Ad inventory unavailable\n",
        ::testing::internal::GetCapturedStdout());
    EXPECT_FALSE(banner.adVisible());
    EXPECT_EQ(530, banner.view()->GetCenter().y);
    EXPECT_EQ(std::vector<std::string>{"ADBannerFailedToLoad"}, EngineStandIn::Get().reports);
}

TEST_F(AdTests, AReleasedBannersViewLeavesItsParentAfterTheWrapperIsGone)
{
    static const KemraAdHooks hooks = {&ReleaseADBannerOfEngine, &ReleaseInterstitialAdOfEngine};
    // The table is static, so the pointer handed over stays valid until the hooks are cleared at
    // the end of the test.
    KemraSetAdHooks(&hooks);
    void* handle = RetainADBannerForEngine(new KemraADBanner(m_Parent, 0));
    ASSERT_EQ(1u, m_Parent->GetSubviews().size());
    KemraDestroyADBanner(handle);
    // The touch mode entry goes at once with the wrapper, while the view's removal waits for the
    // run loop.
    EXPECT_TRUE(EngineStandIn::Get().touchModes.empty());
    // Still in its parent until the main queue's task ran.
    EXPECT_EQ(1u, m_Parent->GetSubviews().size());
    EXPECT_EQ(1, ADBannerView::GetLiveCount());
    Turn();
    EXPECT_TRUE(m_Parent->GetSubviews().empty());
    EXPECT_EQ(0, ADBannerView::GetLiveCount());
    // None, and a handle never made, do nothing.
    KemraDestroyInterstitialAd(nullptr);
    KemraDestroyADBanner(handle);
    KemraSetAdHooks(nullptr);
}

// Adds the controller that interstitials are presented from, made after the base fixture's set-up
// and released before its tear-down.
class InterstitialTests : public AdTests
{
protected:
    void SetUp() override
    {
        AdTests::SetUp();
        m_Controller = UIViewController::Create();
    }
    void TearDown() override
    {
        m_Controller->Release();
        AdTests::TearDown();
    }
    UIViewController* m_Controller = nullptr;
};

TEST_F(InterstitialTests, AFailureReloadsAtOnce)
{
    std::shared_ptr<KemraInterstitialAd> ad = KemraInterstitialAd::initWithController(m_Controller, false);
    // A raw pointer is enough to compare addresses. A shared one would keep the failed ad alive
    // and spoil the live count of 1 expected below.
    ADInterstitialAd* first = ad->interstitial().get();
    ASSERT_NE(nullptr, first);
    ADInterstitialAd::PostScriptedEvent("failed");
    ::testing::internal::CaptureStdout();
    Turn();
    EXPECT_EQ("ADInterstitialAd error: The operation couldn't be completed. Ad inventory unavailable\n",
        ::testing::internal::GetCapturedStdout());
    ASSERT_NE(nullptr, ad->interstitial());
    EXPECT_NE(first, ad->interstitial().get());
    EXPECT_EQ(1, ADInterstitialAd::GetLiveCount());
}

TEST_F(InterstitialTests, ShowingPausesUntilTheGameReturnsAndAutoReloadsAfterTheAction)
{
    std::shared_ptr<KemraInterstitialAd> ad = KemraInterstitialAd::initWithController(m_Controller, true);
    ADInterstitialAd::PostScriptedEvent("loaded");
    Turn();
    EXPECT_EQ(std::vector<std::string>{"InterstitialAdLoaded"}, EngineStandIn::Get().reports);
    // Only the root view's disappearance and return pause and resume.
    ad->show();
    EXPECT_TRUE(ad->didShowAd());
    EXPECT_NE(nullptr, m_Controller->GetPresentedViewController());
    // Showing the ad has not paused anything yet; the pause comes with this notice, posted by hand
    // in place of a real view change.
    NSNotificationCenter::Default().Post(kKemraViewDidDisappear, nullptr);
    EXPECT_EQ(std::vector<int>{1}, EngineStandIn::Get().pauses);
    ADInterstitialAd::PostScriptedEvent("action-begin");
    Turn();
    EXPECT_EQ("InterstitialAdActionBegan", EngineStandIn::Get().reports.back());
    // A weak pointer lets the test see the ad's end without delaying it.
    std::weak_ptr<ADInterstitialAd> shown = ad->interstitial();
    ADInterstitialAd::PostScriptedEvent("action-finish");
    Turn();
    EXPECT_FALSE(ad->didShowAd());
    // The unload waits for the call that told the wrapper to return.
    EXPECT_EQ(shown.lock(), ad->interstitial());
    // Posted before the next turn, while the finished ad is still held: the resume does not wait
    // for the unload.
    NSNotificationCenter::Default().Post(kKemraViewWillAppear, nullptr);
    EXPECT_EQ((std::vector<int>{1, 0}), EngineStandIn::Get().pauses);
    Turn();
    EXPECT_TRUE(shown.expired());
    ASSERT_NE(nullptr, ad->interstitial());
    // The automatic reload has made a new ad, which has had no loaded event yet.
    EXPECT_FALSE(ad->interstitial()->IsLoaded());
    // No longer listening: the game's view coming and going changes nothing.
    NSNotificationCenter::Default().Post(kKemraViewDidDisappear, nullptr);
    EXPECT_EQ(2u, EngineStandIn::Get().pauses.size());
}

TEST_F(InterstitialTests, WithoutAutoReloadAnUnloadedAdIsNotReplaced)
{
    std::shared_ptr<KemraInterstitialAd> ad = KemraInterstitialAd::initWithController(m_Controller, false);
    ADInterstitialAd::PostScriptedEvent("unloaded");
    Turn();
    EXPECT_EQ(nullptr, ad->interstitial());
    // Turning automatic reload off does not block a reload asked for directly.
    ad->reloadAD();
    EXPECT_NE(nullptr, ad->interstitial());
}

TEST_F(InterstitialTests, AReloadQueuedAfterTheActionFindsAReleasedWrapperGone)
{
    static const KemraAdHooks hooks = {&ReleaseADBannerOfEngine, &ReleaseInterstitialAdOfEngine};
    KemraSetAdHooks(&hooks);
    std::shared_ptr<KemraInterstitialAd> made = KemraInterstitialAd::initWithController(m_Controller, true);
    // The handle holds a reference of its own, so the wrapper survives the reset of made, and
    // destroying the handle later drops the last one.
    void* handle = RetainInterstitialAdForEngine(made.get());
    made.reset();
    ADInterstitialAd::PostScriptedEvent("loaded");
    Turn();
    static_cast<KemraInterstitialAd*>(handle)->show();
    ADInterstitialAd::PostScriptedEvent("action-finish");
    Turn();
    // The finished action has queued a reload that has not run yet. Destroying the wrapper here
    // puts its end between the queueing and the running.
    KemraDestroyInterstitialAd(handle);
    EXPECT_EQ(0, ADInterstitialAd::GetLiveCount());
    // The queued reload runs now; it must cope with the missing wrapper and create no new ad.
    Turn();
    EXPECT_EQ(0, ADInterstitialAd::GetLiveCount());
    KemraSetAdHooks(nullptr);
}
} // namespace
