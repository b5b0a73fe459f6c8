/*
 * Plays small movie fixtures through the two full-screen playback kinds and checks what they do to
 * the view tree, the engine's pause state and the slot holding the current playback. Each test
 * starts a playback, turns the main run loop until the movie is known or has failed, then ends it
 * by a touch, a dismissal, the movie's end or an error. The recorded pauses should then read 1, 0:
 * one pause at the start and one resume at the finish. The second fixture builds on the first,
 * adding a root view controller and replacing the host hooks. View, controller, clock and hooks
 * are shared statics, so set-up and tear-down order matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Classes/Media/CancelOnTouchView.h"
#include "Classes/Media/MPVideoPlayback.h"
#include "Classes/Media/MediaHostHooks.h"
#include "Classes/UI/ViewControllerNotifications.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/MediaPlayer/MPMoviePlayerController.h"
#include "Tests/Classes/Media/EngineStandIn.h"
#include "Tests/Classes/Media/MediaTestSupport.h"

namespace
{
// Static because the host hooks are lambdas without captures; each test creates its own view and
// releases it in TearDown.
UIView* s_RootView = nullptr;

class MovieTests : public MediaFixture
{
protected:
    void SetUp() override
    {
        MediaFixture::SetUp();
        EngineStandIn::Get().Reset();
        s_RootView = UIView::Create(1024, 768);
        // The table is made once, but its lambda reads s_RootView at each call and so follows the
        // view of the running test.
        static const MediaHostHooks hooks = {[] { return s_RootView; }, nullptr, nullptr};
        SetMediaHostHooks(&hooks);
    }
    void TearDown() override
    {
        // The slot outlives a test, so it is emptied while the hooks and the root view still
        // exist.
        CurrentMPMoviePlayback().reset();
        SetMediaHostHooks(nullptr);
        s_RootView->Release();
        MediaFixture::TearDown();
    }

    // A playback of the fixture with cancel-on-touch, run until its player
    // has reported what the movie holds.
    std::shared_ptr<MPVideoPlayback> Started(const std::string& path, int scaling, bool cancelOnTouch)
    {
        std::shared_ptr<MPVideoPlayback> playback =
            MPVideoPlayback::initAndPlay(NSURL::FileURLWithPath(path), MovieColor{0, 0, 0, 1}, 0, scaling, cancelOnTouch);
        // The slot shares ownership with the returned pointer. A test can therefore see the slot
        // emptied by a finish and still inspect the playback through its own pointer.
        CurrentMPMoviePlayback() = playback;
        NSRunLoop::Main().RunOnce();
        // Two outcomes end the wait: the source type becomes known, or the playback has already
        // finished and dropped its player, as with an unreadable file. Testing for null first
        // keeps the second half from dereferencing a missing player.
        EXPECT_TRUE(NSRunLoop::Main().RunUntil(
            [&] { return playback->moviePlayer == nullptr || playback->moviePlayer->GetMovieSourceType() != 0; }, 60.0));
        return playback;
    }
};

struct TwoMessageListener : KemraViewControllerListener
{
    std::vector<std::string> heard;
    bool RespondsToSelector(const char* selector) const override
    {
        // Answers for two of the seven messages, and this answer decides what gets observed.
        return std::strcmp(selector, "viewDidAppear:") == 0 || std::strcmp(selector, "interfaceDidChangeOrientation:") == 0;
    }
    void viewDidAppear(const NSNotification& n) override { heard.push_back(n.name); }
    // Overridden but not answered for above: if registration went by overrides, this name would
    // turn up in the list and fail the comparison.
    void viewWillAppear(const NSNotification& n) override { heard.push_back(n.name); }
    void interfaceDidChangeOrientation(const NSNotification& n) override { heard.push_back(n.name); }
};

void PostAllSeven()
{
    // The order matters to the caller: viewDidAppear is posted before the finished orientation
    // change, which is the order expected in the heard list.
    for (const char* name : {kKemraViewDidLayoutSubviews, kKemraViewDidDisappear, kKemraViewWillDisappear,
             kKemraViewDidAppear, kKemraViewWillAppear, kKemraInterfaceWillChangeOrientation,
             kKemraInterfaceDidChangeOrientation})
        NSNotificationCenter::Default().Post(name, nullptr);
}

TEST_F(MovieTests, ListenersObserveOnlyTheMessagesTheyAnswer)
{
    TwoMessageListener listener;
    RegisterViewControllerListener(&listener);
    EXPECT_EQ(2u, NSNotificationCenter::Default().GetObserverCount());
    PostAllSeven();
    EXPECT_EQ((std::vector<std::string>{"kKemraViewDidAppear", "kKemraInterfaceDidChangeOrientation"}), listener.heard);
    UnregisterViewControllerListener(&listener);
    PostAllSeven();
    // Still the two entries from the first round, so the second round of posts reached nobody.
    EXPECT_EQ(2u, listener.heard.size());
    EXPECT_EQ(0u, NSNotificationCenter::Default().GetObserverCount());
}

TEST_F(MovieTests, OnlyAnEndedTouchRunsTheCancelBlock)
{
    int runs = 0;
    CancelOnTouchView* view = CancelOnTouchView::initWithOnTouchBlock([&] { ++runs; });
    // The new view takes its size from the root view without being given one.
    EXPECT_EQ(1024, view->GetFrame().size.width);
    UITouchSet touches;
    UIEvent event;
    view->TouchesBegan(touches, event);
    view->TouchesMoved(touches, event);
    view->TouchesCancelled(touches, event);
    EXPECT_EQ(0, runs);
    view->TouchesEnded(touches, event);
    EXPECT_EQ(1, runs);
    // Its layout follows the root view.
    UIView* child = UIView::Create(1, 1);
    view->AddSubview(child);
    s_RootView->SetBoundsSize(CGSize{480, 320});
    // Called by hand after the root view's resize; it must size the view itself and also its
    // child, which began at 1 x 1 and ends 320 high.
    view->OnKemraUpdateViewLayout();
    EXPECT_EQ(480, view->GetFrame().size.width);
    EXPECT_EQ(320, child->GetFrame().size.height);
    child->Release();
    view->Release();
}

TEST_F(MovieTests, ATouchOnTheCancelViewEndsThePlaybackAndResumesTheEngine)
{
    std::shared_ptr<MPVideoPlayback> playback = Started(MovieFixturePath("movie.mkv"), 1, true);
    EXPECT_EQ(std::vector<int>{1}, EngineStandIn::Get().pauses);
    ASSERT_NE(nullptr, playback->cancelOnTouchView);
    // The expected nesting is root view, then cancel view, then the movie's view, with one child
    // at each level.
    ASSERT_EQ(1u, s_RootView->GetSubviews().size());
    UIView* cancel = s_RootView->GetSubviews()[0];
    EXPECT_EQ(playback->cancelOnTouchView, cancel);
    ASSERT_EQ(1u, cancel->GetSubviews().size());
    EXPECT_EQ(playback->moviePlayer->GetView(), cancel->GetSubviews()[0]);
    // A touch reaches the movie's view, which hands it to the cancel view.
    UIView* touched = s_RootView->HitTest();
    EXPECT_EQ(playback->moviePlayer->GetView(), touched);

    UITouchSet touches;
    UIEvent event;
    touched->TouchesBegan(touches, event);
    touched->TouchesMoved(touches, event);
    EXPECT_NE(nullptr, playback->moviePlayer);
    // The finish happens inside this call and takes the views off the root view, so touched is not
    // used again below.
    touched->TouchesEnded(touches, event);
    EXPECT_EQ(nullptr, playback->moviePlayer);
    EXPECT_TRUE(s_RootView->GetSubviews().empty());
    // The finish clears the slot as well; the local pointer is what keeps the playback alive for
    // these checks.
    EXPECT_EQ(nullptr, CurrentMPMoviePlayback());
    EXPECT_EQ((std::vector<int>{1, 0}), EngineStandIn::Get().pauses);
}

TEST_F(MovieTests, AMatchingAspectSwitchesFitToFill)
{
    // The root view is 1024 x 768, or 4:3, so a 4:3 movie fills it without loss and mode 1 becomes
    // 2. A 2:1 movie at full width is 512 high and leaves 256 rows uncovered, so mode 1 stays.
    // Mode 0 is left alone even when the shapes match.
    const struct
    {
        const char* file;
        int scaling;
        int after;
    } cases[] = {
        {"movie-4x3.mkv", 1, 2},   // 4:3 on 1024 x 768
        {"movie-4x3.mkv", 0, 0},   // no scaling stays
        {"movie.mkv", 1, 1},       // 2:1 keeps its borders
    };
    for (const auto& c : cases)
    {
        std::shared_ptr<MPVideoPlayback> playback = Started(MovieFixturePath(c.file), c.scaling, false);
        ASSERT_NE(nullptr, playback->moviePlayer) << c.file;
        EXPECT_EQ(c.after, playback->moviePlayer->GetScalingMode()) << c.file << " " << c.scaling;
        // Ends this case before the next one starts, so that two playbacks never share the root
        // view.
        playback->finish();
    }
}

TEST_F(MovieTests, APlaybackThatNeverStartedStillResumesTheEngine)
{
    std::shared_ptr<MPVideoPlayback> playback =
        MPVideoPlayback::initAndPlay(NSURL::FileURLWithPath(MovieFixturePath("movie.mkv")), MovieColor{0, 0, 0, 1}, 0, 1, true);
    // No run loop turn has happened yet: the pause comes from initAndPlay itself, not from a later
    // notice about the movie.
    EXPECT_TRUE(EngineStandIn::Get().paused);
    playback->finish();
    EXPECT_FALSE(EngineStandIn::Get().paused);
    // Finishing again finds nothing more to do.
    playback->finish();
    // A second resume would show as another 0, so the exact list proves that the repeated finish
    // did nothing.
    EXPECT_EQ((std::vector<int>{1, 0}), EngineStandIn::Get().pauses);
}

TEST_F(MovieTests, LeavingFullScreenOrARouteChangeIsHandled)
{
    std::shared_ptr<MPVideoPlayback> playback = Started(MovieFixturePath("movie.mkv"), 1, false);
    ASSERT_NE(nullptr, playback->moviePlayer);
    // A route change pauses the platform's player: the playback plays again.
    playback->moviePlayer->Pause();
    // The rate is checked straight after the post with no run loop turn between, so the observer
    // has to act during the post.
    NSNotificationCenter::Default().Post(AVAudioSessionRouteChangeNotification, nullptr);
    ASSERT_NE(nullptr, playback->moviePlayer->GetPlayer());
    EXPECT_EQ(1.0f, playback->moviePlayer->GetPlayer()->GetRate());
    // Leaving full screen also finishes at once, which is why the player is already null on the
    // next line.
    playback->moviePlayer->ExitFullscreen();
    EXPECT_EQ(nullptr, playback->moviePlayer);
    EXPECT_EQ((std::vector<int>{1, 0}), EngineStandIn::Get().pauses);
}

TEST_F(MovieTests, AnUnreadableMovieFinishesAtItsSourceType)
{
    // The wait in Started ends through its null-player half here, because the failed load finishes
    // the playback by itself.
    std::shared_ptr<MPVideoPlayback> playback = Started("/nonexistent/movie.mkv", 1, false);
    EXPECT_EQ(nullptr, playback->moviePlayer);
    EXPECT_EQ((std::vector<int>{1, 0}), EngineStandIn::Get().pauses);
    EXPECT_TRUE(s_RootView->GetSubviews().empty());
}

TEST_F(MovieTests, TheMoviesEndFinishesThePlayback)
{
    std::shared_ptr<MPVideoPlayback> playback = Started(MovieFixturePath("movie-16x9.mkv"), 1, false);
    ASSERT_NE(nullptr, playback->moviePlayer);
    ASSERT_EQ(1u, s_RootView->GetSubviews().size());
    // The movie's frame shows in the view's picture.
    s_Now = 1.0;
    const std::vector<uint8_t>* picture = nullptr;
    int width = 0;
    int height = 0;
    // At 1.0 s and ten frames a second frame 10 is due. The picture is 32 wide like the movie, not
    // 1024 like the root view, and bytes 0 and 2 of its first pixel are red and blue.
    ASSERT_TRUE(s_RootView->GetSubviews()[0]->GetPicture(&picture, &width, &height));
    EXPECT_EQ(32, width);
    EXPECT_EQ(FrameColour(10)[0], (*picture)[0]);
    EXPECT_EQ(FrameColour(10)[2], (*picture)[2]);
    s_Now = 2.0;
    // Moving the clock alone delivers nothing; the end is noticed and handled while the run loop
    // turns.
    NSRunLoop::Main().RunOnce();
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ(nullptr, playback->moviePlayer);
    EXPECT_FALSE(EngineStandIn::Get().paused);
}
} // namespace

#include "Classes/Media/AVKitVideoPlayback.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/ObjC/ObjCRuntime.h"

namespace
{
// Static for the same reason as s_RootView: the hook lambdas capture nothing.
UIViewController* s_RootController = nullptr;

// The player controller's kind, with a root controller that allows only
// landscape.
class AVKitMovieTests : public MovieTests
{
protected:
    struct LandscapeController : UIViewController
    {
        // Bits 3 and 4 give 8 + 16 = 24, a mask that the support test later expects back from the
        // player controller.
        int SupportedInterfaceOrientations() const override { return (1 << 3) | (1 << 4); }
    };
    void SetUp() override
    {
        // The base comes first because it creates the root view handed to the controller, and
        // because it installs its own hooks, which the call at the end of this method replaces.
        MovieTests::SetUp();
        s_RootController = new LandscapeController();
        s_RootController->SetView(s_RootView);
        static const MediaHostHooks hooks = {
            [] { return s_RootView; }, [] { return s_RootController; }, [] {
                UIViewController* top = s_RootController;
                // Follows the chain of presented controllers to its last one; with nothing
                // presented the root controller itself is the answer.
                while (top->GetPresentedViewController() != nullptr)
                    top = top->GetPresentedViewController();
                return top;
            }};
        SetMediaHostHooks(&hooks);
    }
    void TearDown() override
    {
        // The playback goes first, then whatever is still presented, then the controller; the base
        // releases the root view last, after the controller that was given it.
        CurrentAVKitMoviePlayback().reset();
        s_RootController->DismissViewController(false);
        s_RootController->Release();
        MovieTests::TearDown();
    }
    // Hides the base's method of the same name. It takes a fixture file name rather than a path,
    // always asks for cancel-on-touch, and returns once the controller is presented or the
    // playback has dropped its player.
    std::shared_ptr<AVKitVideoPlayback> Started(const char* file, const char* gravity)
    {
        std::shared_ptr<AVKitVideoPlayback> playback = AVKitVideoPlayback::initAndPlay(
            NSURL::FileURLWithPath(MovieFixturePath(file)), MovieColor{0, 0, 0, 1}, false, gravity, true);
        CurrentAVKitMoviePlayback() = playback;
        EXPECT_TRUE(NSRunLoop::Main().RunUntil(
            [&] { return s_RootController->GetPresentedViewController() != nullptr || playback->videoPlayer == nullptr; },
            60.0));
        return playback;
    }
};

// One test, in this order: the object runtime keeps a class once registered.
TEST_F(AVKitMovieTests, SupportNeedsTheBundleAndItsClass)
{
    // Each of the three phases resets the class lookup first, so an earlier answer cannot decide a
    // later one. The phases are no framework, a framework without the class, and both present.
    AVKitVideoPlayback::ResetClassForTesting();
    NSBundle::UnregisterFramework(kAVKitFrameworkPath);
    EXPECT_FALSE(AVKitVideoPlayback::IsSupported());

    AVKitVideoPlayback::ResetClassForTesting();
    // Set only around the installation, so the last phase installs the framework with its class.
    setenv("KEMRA_NO_AVKIT_CLASS", "1", 1);
    AVKitInstallSystemFramework();
    unsetenv("KEMRA_NO_AVKIT_CLASS");
    // Holds only if nothing earlier in the process has registered the class.
    ASSERT_EQ(nullptr, ObjCGetClass("AVPlayerViewController"));
    EXPECT_FALSE(AVKitVideoPlayback::IsSupported());
    // A bundle that lacks the class must not stay loaded after the failed check.
    EXPECT_FALSE(NSBundle::IsLoaded(kAVKitFrameworkPath));

    AVKitVideoPlayback::ResetClassForTesting();
    // Leaves the framework installed with its class; the fixture's later tests do no installing of
    // their own.
    AVKitInstallSystemFramework();
    EXPECT_TRUE(AVKitVideoPlayback::IsSupported());
    EXPECT_TRUE(NSBundle::IsLoaded(kAVKitFrameworkPath));
    // The controller's orientations are now the root view controller's.
    AVPlayerViewController* controller = AVPlayerViewController::Create();
    EXPECT_EQ((1 << 3) | (1 << 4), controller->SupportedInterfaceOrientations());
    controller->Release();
}

TEST_F(AVKitMovieTests, TheControllerIsPresentedWhenReadyAndTheEndResumesTheEngine)
{
    std::shared_ptr<AVKitVideoPlayback> playback = Started("movie-4x3.mkv", AVLayerVideoGravityResizeAspect);
    ASSERT_NE(nullptr, playback->videoViewController);
    EXPECT_EQ(playback->videoViewController, s_RootController->GetPresentedViewController());
    // 4:3 on the 1024 x 768 root view: fit becomes fill.
    EXPECT_EQ(AVLayerVideoGravityResizeAspectFill, playback->videoViewController->GetVideoGravity());
    EXPECT_EQ(playback->videoPlayer->player(), playback->videoViewController->GetPlayer());
    EXPECT_FALSE(playback->videoViewController->GetShowsPlaybackControls());
    EXPECT_EQ(std::vector<int>{1}, EngineStandIn::Get().pauses);
    s_Now = 2.0;
    // This one turn must do everything: notice the end at 2.0 s, dismiss the controller, drop the
    // player, resume the engine and empty the slot.
    NSRunLoop::Main().RunOnce();
    EXPECT_EQ(nullptr, s_RootController->GetPresentedViewController());
    EXPECT_EQ(nullptr, playback->videoPlayer);
    EXPECT_EQ((std::vector<int>{1, 0}), EngineStandIn::Get().pauses);
    EXPECT_EQ(nullptr, CurrentAVKitMoviePlayback());
}

TEST_F(AVKitMovieTests, DismissingTheControllerOrATouchFinishes)
{
    std::shared_ptr<AVKitVideoPlayback> playback = Started("movie.mkv", AVLayerVideoGravityResizeAspect);
    ASSERT_NE(nullptr, playback->videoViewController);
    // 2:1 keeps its gravity.
    EXPECT_EQ(AVLayerVideoGravityResizeAspect, playback->videoViewController->GetVideoGravity());
    // Dismisses the controller from outside the playback, which has to notice this and finish as
    // though it had ended by itself.
    playback->videoViewController->Dismiss(false);
    EXPECT_EQ(nullptr, playback->videoViewController);
    EXPECT_EQ(nullptr, s_RootController->GetPresentedViewController());
    EXPECT_FALSE(EngineStandIn::Get().paused);

    // Clears the first playback's 1, 0 so that the list checked at the end belongs to the second
    // one alone.
    EngineStandIn::Get().Reset();
    std::shared_ptr<AVKitVideoPlayback> touched = Started("movie.mkv", AVLayerVideoGravityResize);
    ASSERT_NE(nullptr, touched->cancelOnTouchView);
    UITouchSet touches;
    UIEvent event;
    touched->cancelOnTouchView->TouchesEnded(touches, event);
    EXPECT_EQ(nullptr, s_RootController->GetPresentedViewController());
    EXPECT_EQ((std::vector<int>{1, 0}), EngineStandIn::Get().pauses);
}

TEST_F(AVKitMovieTests, AnErrorFinishesThePlayback)
{
    // Started is not used because it builds a fixture path. Nothing is put in the current slot
    // either, so the local pointer keeps the playback reachable.
    std::shared_ptr<AVKitVideoPlayback> playback = AVKitVideoPlayback::initAndPlay(
        NSURL::FileURLWithPath("/nonexistent/movie.mkv"), MovieColor{0, 0, 0, 1}, true, AVLayerVideoGravityResize, false);
    ::testing::internal::CaptureStdout();
    // Output is captured only after initAndPlay has returned, so the error text must be printed
    // while the run loop turns.
    EXPECT_TRUE(NSRunLoop::Main().RunUntil([&] { return playback->videoPlayer == nullptr && playback->videoViewController == nullptr; }, 60.0));
    EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStdout().find("[prepareAsset]Error: "));
    EXPECT_EQ((std::vector<int>{1, 0}), EngineStandIn::Get().pauses);
}
} // namespace
