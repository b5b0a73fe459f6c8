/*
 * Plays one movie full screen and owns what it needs from start to finish. initAndPlay pauses the
 * engine and queues actuallyStartTheMovie, which builds the controller and player and begins
 * loading; onPlayerReady then joins the two and presents the controller. The endings all go
 * through finish, which releases the controller, cancel view and player and resumes the engine.
 * initAndPlay does not fill CurrentAVKitMoviePlayback itself, so its caller has to store the
 * result there for the touch block to find it.
 */
#include "Classes/Media/AVKitVideoPlayback.h"

#include "Classes/Kemra/ObjCRuntime.h"
#include "Classes/Media/CancelOnTouchView.h"
#include "Classes/Media/MediaHostHooks.h"
#include "Platform/AVFoundation/AVPlayer.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Runtime/iOS/KemraEngineEntries.h"

namespace
{
bool s_ClassLookedUp = false;
ObjCClass* s_PlayerControllerClass = nullptr;

// The replaced "supportedInterfaceOrientations": the root view controller's.
int RootControllerOrientations(const AVPlayerViewController*)
{
    // Looked up at each call, so a root controller replaced later is followed; without one the
    // answer is the fixed mask 0x1E.
    const UIViewController* root = MediaRootViewController();
    return root != nullptr ? root->SupportedInterfaceOrientations() : 0x1E;
}
}

std::shared_ptr<AVKitVideoPlayback>& CurrentAVKitMoviePlayback()
{
    static std::shared_ptr<AVKitVideoPlayback> current;
    return current;
}

void AVKitVideoPlayback::InitClass()
{
    if (s_ClassLookedUp)
        return;
    // Set before the attempt, so a failed load is remembered too and not tried again until
    // ResetClassForTesting.
    s_ClassLookedUp = true;
    if (!NSBundle::Load(kAVKitFrameworkPath))
        return;
    s_PlayerControllerClass = ObjCGetClass("AVPlayerViewController");
    if (s_PlayerControllerClass == nullptr)
    {
        NSBundle::Unload(kAVKitFrameworkPath);
        return;
    }
    ObjCSetKnownInstanceMethod(s_PlayerControllerClass, "supportedInterfaceOrientations",
        reinterpret_cast<ObjCIMP>(&RootControllerOrientations));
}

bool AVKitVideoPlayback::IsSupported()
{
    InitClass();
    return s_PlayerControllerClass != nullptr;
}

void AVKitVideoPlayback::ResetClassForTesting()
{
    s_ClassLookedUp = false;
    s_PlayerControllerClass = nullptr;
}

std::shared_ptr<AVKitVideoPlayback> AVKitVideoPlayback::initAndPlay(
    const NSURL& url, MovieColor bgColor, bool showControls, const std::string& videoGravity, bool cancelOnTouch)
{
    std::shared_ptr<AVKitVideoPlayback> playback(new AVKitVideoPlayback());
    KemraPause(1);
    playback->bgColor = bgColor;
    playback->showControls = showControls;
    playback->videoGravity = videoGravity;
    playback->cancelOnTouch = cancelOnTouch;
    // The block holds a reference, so the playback survives until the start even if the caller
    // drops the result. The start is queued on the run loop, not called here, so the caller can
    // store the object first.
    NSRunLoop::Main().PerformAfterDelay([playback, url] { playback->actuallyStartTheMovie(url); }, 0.0);
    return playback;
}

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    finish();
}

void AVKitVideoPlayback::actuallyStartTheMovie(const NSURL& url)
{
    InitClass();
    videoViewController = AVPlayerViewController::Create();
    videoViewController->SetShowsPlaybackControls(showControls);
    videoViewController->GetView()->SetBackgroundColor(bgColor.red, bgColor.green, bgColor.blue, bgColor.alpha);
    videoViewController->SetVideoGravity(videoGravity);
    videoViewController->SetTransitioningDelegate(this);
    if (cancelOnTouch)
    {
        cancelOnTouchView = CancelOnTouchView::initWithOnTouchBlock([] {
            // The block looks the playback up instead of capturing this, and its local reference
            // keeps the object alive while finish clears the shared slot.
            if (std::shared_ptr<AVKitVideoPlayback> current = CurrentAVKitMoviePlayback())
                current->finish();
        });
        videoViewController->GetView()->AddSubview(cancelOnTouchView);
    }
    videoPlayer = VideoPlayer::Create();
    // Borrowed by the player: this object outlives it (finish unloads it).
    videoPlayer->delegate = std::shared_ptr<VideoPlayerDelegate>(this, [](VideoPlayerDelegate*) {});
    videoPlayer->loadVideo(url);
}

void AVKitVideoPlayback::onPlayerReady()
{
    // Both are null once finish has run, so a late ready report does nothing.
    if (videoViewController == nullptr || videoPlayer == nullptr)
        return;
    videoViewController->SetPlayer(videoPlayer->player());
    const UIView* root = MediaRootView();
    const CGSize screen = root != nullptr ? root->GetBoundsSize() : CGSize{0, 0};
    // Filling is chosen only when the gravity is still ResizeAspect, so another gravity the caller
    // asked for is kept.
    if (VideoPlayer::CheckScalingModeAspectFill(videoPlayer->videoSize(), screen) &&
        videoViewController->GetVideoGravity() == AVLayerVideoGravityResizeAspect)
        videoViewController->SetVideoGravity(AVLayerVideoGravityResizeAspectFill);
    videoPlayer->playVideoPlayer();
    UIViewController* top = MediaTopMostController();
    if (top != nullptr && top != videoViewController && !videoViewController->IsBeingPresented())
        top->PresentViewController(videoViewController, false);
}

void AVKitVideoPlayback::onPlayerDidFinishPlayingVideo()
{
    finish();
}

void AVKitVideoPlayback::onPlayerError(const AVError*)
{
    finish();
}

void* AVKitVideoPlayback::animationControllerForDismissedController(UIViewController* dismissed)
{
    // Used only as notice of the dismissal; the null answer supplies no custom animation.
    if (dismissed != nullptr && dismissed == videoViewController)
        finish();
    return nullptr;
}

void AVKitVideoPlayback::finish()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    std::shared_ptr<AVKitVideoPlayback> self = weak_from_this().lock();
    // finish also runs from the dismissal callback, so a dismissal already under way is not
    // started again.
    if (videoViewController != nullptr && MediaTopMostController() == videoViewController &&
        !videoViewController->IsBeingDismissed())
        videoViewController->GetPresentingViewController()->DismissViewController(false);
    if (cancelOnTouchView != nullptr)
    {
        cancelOnTouchView->RemoveFromSuperview();
        cancelOnTouchView->Release();
        cancelOnTouchView = nullptr;
    }
    // The player's delegate is a borrowed pointer to this object, so the player is unloaded and
    // cut off before it is let go.
    if (videoPlayer != nullptr)
    {
        videoPlayer->unloadPlayer();
        videoPlayer->delegate.reset();
        videoPlayer.reset();
    }
    if (videoViewController != nullptr)
    {
        // Cleared before the release, as the controller may outlive this reference and must not
        // call back into the object.
        videoViewController->SetTransitioningDelegate(nullptr);
        videoViewController->Release();
        videoViewController = nullptr;
    }
    if (CurrentAVKitMoviePlayback().get() == this)
        CurrentAVKitMoviePlayback().reset();
    if (KemraIsPaused())
        KemraPause(0);
}
