/*
 * Runs banner and interstitial ads from scripted events in place of an ad service.
 * PostScriptedEvent only queues an event; the ad's state changes and its delegate hears of it when
 * the main run loop next runs, so a test posts, runs the loop once and then checks. Small
 * recorders note the callbacks as text, which lets order be compared as well as number. Ads are
 * counted while alive, and each test ends by checking that none is left.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/iAd/ADBannerView.h"
#include "Platform/iAd/ADInterstitialAd.h"

namespace
{
// Keeps the callbacks in the order they arrive, with the leave flag and the error text folded into
// the entry.
struct BannerRecorder : ADBannerViewDelegate
{
    std::vector<std::string> heard;
    void bannerViewDidLoadAd(ADBannerView*) override { heard.push_back("loaded"); }
    void didFailToReceiveAdWithError(ADBannerView*, const NSError& error) override
    {
        heard.push_back("failed: " + error.localizedDescription);
    }
    bool bannerViewActionShouldBegin(ADBannerView*, bool leave) override
    {
        heard.push_back(leave ? "begin leaving" : "begin");
        return true;
    }
    void bannerViewActionDidFinish(ADBannerView*) override { heard.push_back("finish"); }
};

// Records the four appearance callbacks, which show when the presenter is covered and uncovered.
struct Presenter : UIViewController
{
    std::vector<std::string> heard;
    void ViewWillDisappear(bool) override { heard.push_back("will disappear"); }
    void ViewDidDisappear(bool) override { heard.push_back("did disappear"); }
    void ViewWillAppear(bool) override { heard.push_back("will appear"); }
    void ViewDidAppear(bool) override { heard.push_back("did appear"); }
};

class iAdTests : public ::testing::Test
{
protected:
    // The main run loop is shared, so work still queued by one test must not run in the next.
    void TearDown() override { NSRunLoop::Main().Reset(); }
};

TEST_F(iAdTests, BannersFitTheirTypeAndShowAPlaceholderOnceLoaded)
{
    ADBannerView* banner = ADBannerView::InitWithAdType(ADAdTypeBanner);
    ADBannerView* rectangle = ADBannerView::InitWithAdType(ADAdTypeMediumRectangle);
    EXPECT_EQ(320, banner->SizeThatFits(CGSize{1024, 768}).width);
    EXPECT_EQ(50, banner->SizeThatFits(CGSize{1024, 768}).height);
    EXPECT_EQ(300, rectangle->SizeThatFits(CGSize{1024, 768}).width);
    EXPECT_EQ(250, rectangle->SizeThatFits(CGSize{1024, 768}).height);
    const std::vector<uint8_t>* picture = nullptr;
    int width = 0;
    int height = 0;
    // There is nothing to draw until an ad has loaded.
    EXPECT_FALSE(banner->GetPicture(&picture, &width, &height));
    BannerRecorder recorder;
    banner->SetDelegate(&recorder);
    ASSERT_TRUE(ADBannerView::PostScriptedEvent("loaded"));
    // Posting succeeded but has told the delegate nothing yet; that waits for the run loop.
    EXPECT_TRUE(recorder.heard.empty());
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ(std::vector<std::string>{"loaded"}, recorder.heard);
    ASSERT_TRUE(banner->GetPicture(&picture, &width, &height));
    EXPECT_EQ(ADBannerView::kPlaceholder[0], (*picture)[0]);
    // The other banner, without a delegate, loaded too.
    EXPECT_TRUE(rectangle->IsBannerLoaded());
    for (const char* kind : {"action-begin", "action-finish", "failed"})
        ADBannerView::PostScriptedEvent(kind);
    // One turn of the loop delivers all three queued events in the order posted, which brings the
    // entries from 1 to 4.
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ(4u, recorder.heard.size());
    EXPECT_EQ("begin", recorder.heard[1]);
    EXPECT_EQ("finish", recorder.heard[2]);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the error text open.
    EXPECT_EQ(0u, recorder.heard[3].rfind("failed: ", 0));
    // A failure takes away the loaded state that the earlier event had set.
    EXPECT_FALSE(banner->IsBannerLoaded());
    // An event kind the banner does not know is refused by the return value.
    EXPECT_FALSE(ADBannerView::PostScriptedEvent("unloaded"));
    banner->Release();
    rectangle->Release();
    EXPECT_EQ(0, ADBannerView::GetLiveCount());
}

TEST_F(iAdTests, AnInterstitialPresentsOnlyOnceLoadedAndCoversItsPresenter)
{
    std::shared_ptr<ADInterstitialAd> ad = ADInterstitialAd::Create();
    Presenter* presenter = new Presenter();
    // Refused before loading, and the presenter hears nothing: the list checked after the later
    // success has just that presentation's two entries.
    EXPECT_FALSE(ad->PresentFromViewController(presenter));
    ADInterstitialAd::PostScriptedEvent("loaded");
    NSRunLoop::Main().RunOnce();
    ASSERT_TRUE(ad->IsLoaded());
    ASSERT_TRUE(ad->PresentFromViewController(presenter));
    EXPECT_NE(nullptr, presenter->GetPresentedViewController());
    // Both callbacks have come by the time the call returns, without a turn of the run loop.
    EXPECT_EQ((std::vector<std::string>{"will disappear", "did disappear"}), presenter->heard);
    ADInterstitialAd::PostScriptedEvent("action-finish");
    NSRunLoop::Main().RunOnce();
    // Finishing the action takes the ad off its presenter, which then hears the two appearing
    // callbacks.
    EXPECT_EQ(nullptr, presenter->GetPresentedViewController());
    EXPECT_EQ(4u, presenter->heard.size());
    EXPECT_EQ("will appear", presenter->heard[2]);
    EXPECT_FALSE(ADInterstitialAd::PostScriptedEvent("shown"));
    // Gives up the test's shared pointer; the count of 0 shows that nothing else still holds the
    // ad.
    ad.reset();
    EXPECT_EQ(0, ADInterstitialAd::GetLiveCount());
    presenter->Release();
}
} // namespace
