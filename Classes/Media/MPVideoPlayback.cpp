/*
 * Plays a movie over the root view, with the engine paused from the request until the end.
 * initAndPlay queues actuallyStartTheMovie, which makes the player, its observers and its views;
 * the end notifications, a touch on the cancel view and the destructor all lead to finish, which
 * takes them down again. The cancel view finds its playback through CurrentMPMoviePlayback, which
 * initAndPlay does not fill and finish clears.
 */
#include "Classes/Media/MPVideoPlayback.h"

#include <cstring>

#include "Classes/Media/CancelOnTouchView.h"
#include "Classes/Media/MediaHostHooks.h"
#include "Classes/Media/VideoPlayer.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/MediaPlayer/MPMoviePlayerController.h"
#include "Runtime/iOS/KemraEngineEntries.h"

namespace
{
constexpr int kScalingModeAspectFit = 1;
constexpr int kScalingModeAspectFill = 2;

}

// Returned by reference, so that callers can store a playback in it as well as read it.
std::shared_ptr<MPVideoPlayback>& CurrentMPMoviePlayback()
{
    static std::shared_ptr<MPVideoPlayback> current;
    return current;
}

std::shared_ptr<MPVideoPlayback> MPVideoPlayback::initAndPlay(
    const NSURL& url, MovieColor bgColor, int controls, int scaling, bool cancelOnTouch)
{
    std::shared_ptr<MPVideoPlayback> playback(new MPVideoPlayback());
    KemraPause(1);
    playback->bgColor = bgColor;
    playback->controlMode = controls;
    playback->scalingMode = scaling;
    playback->cancelOnTouch = cancelOnTouch;
    // Layout calls can arrive from here on, before the player exists, hence the null test in
    // viewDidLayoutSubviews.
    RegisterViewControllerListener(playback.get());
    // The run loop keeps the playback until the start has run.
    NSRunLoop::Main().PerformAfterDelay([playback, url] { playback->actuallyStartTheMovie(url); }, 0.0);
    return playback;
}

// The observers hold a bare pointer to this object, so they must be removed before it goes; finish
// does that for a playback dropped while playing.
MPVideoPlayback::~MPVideoPlayback()
{
    finish();
}

bool MPVideoPlayback::RespondsToSelector(const char* selector) const
{
    return std::strcmp(selector, "viewDidLayoutSubviews:") == 0;
}

// Keeps the token of each registration, as finish can remove the handlers only by token. A sender
// limits the handler to that object's notifications; null accepts them from anyone.
void MPVideoPlayback::observe(const char* name, const void* sender, void (MPVideoPlayback::*handler)(const NSNotification&))
{
    m_Observers.push_back(
        NSNotificationCenter::Default().AddObserver(name, sender, [this, handler](const NSNotification& n) { (this->*handler)(n); }));
}

void MPVideoPlayback::actuallyStartTheMovie(const NSURL& url)
{
    moviePlayer = MPMoviePlayerController::InitWithContentURL(url);
    if (moviePlayer == nullptr)
        return;
    moviePlayer->GetBackgroundView()->SetBackgroundColor(bgColor.red, bgColor.green, bgColor.blue, bgColor.alpha);
    moviePlayer->PrepareToPlay();
    moviePlayer->SetControlStyle(controlMode);
    moviePlayer->SetScalingMode(scalingMode);
    const void* sender = moviePlayer.get();
    observe(MPMoviePlayerPlaybackDidFinishNotification, sender, &MPVideoPlayback::moviePlayBackDidFinish);
    observe(MPMoviePlayerDidExitFullscreenNotification, sender, &MPVideoPlayback::moviePlayBackDidFinish);
    observe(MPMovieSourceTypeAvailableNotification, sender, &MPVideoPlayback::moviePlayBackSourceTypeAvailable);
    observe(MPMovieMediaTypesAvailableNotification, sender, &MPVideoPlayback::moviePlayBackMediaTypesAvailable);
    observe(MPMovieNaturalSizeAvailableNotification, sender, &MPVideoPlayback::moviePlayBackNaturalSizeAvailable);
    // The audio session posts this one, not the player, so it is not bound to the player as
    // sender.
    observe(AVAudioSessionRouteChangeNotification, nullptr, &MPVideoPlayback::audioRouteChanged);

    UIView* movieView = moviePlayer->GetView();
    movieView->SetFrame(MediaRootBounds());
    UIView* root = MediaRootView();
    if (cancelOnTouch)
    {
        // The block looks the playback up at the time of the touch. It holds no reference that
        // would keep the playback alive through its own view, and does nothing once the slot is
        // empty.
        cancelOnTouchView = CancelOnTouchView::initWithOnTouchBlock([] {
            if (std::shared_ptr<MPVideoPlayback> current = CurrentMPMoviePlayback())
                current->finish();
        });
        cancelOnTouchView->AddSubview(movieView);
        if (root != nullptr)
            root->AddSubview(cancelOnTouchView);
    }
    else if (root != nullptr)
        root->AddSubview(movieView);
}

void MPVideoPlayback::moviePlayBackDidFinish(const NSNotification&)
{
    finish();
}

void MPVideoPlayback::moviePlayBackSourceTypeAvailable(const NSNotification&)
{
    if (moviePlayer != nullptr && moviePlayer->GetMovieSourceType() == MPMovieSourceTypeUnknown)
        finish();
}

void MPVideoPlayback::moviePlayBackMediaTypesAvailable(const NSNotification&)
{
    if (moviePlayer != nullptr && moviePlayer->GetMovieMediaTypes() == MPMovieMediaTypeMaskNone)
        finish();
}

void MPVideoPlayback::moviePlayBackNaturalSizeAvailable(const NSNotification&)
{
    if (moviePlayer == nullptr)
        return;
    // Only aspect fit is replaced, so another mode asked for by the caller stays. Filling is
    // chosen when the movie has practically the screen's shape, where it crops next to nothing.
    if (VideoPlayer::CheckScalingModeAspectFill(moviePlayer->GetNaturalSize(), MediaRootBounds().size) &&
        moviePlayer->GetScalingMode() == kScalingModeAspectFit)
        moviePlayer->SetScalingMode(kScalingModeAspectFill);
}

void MPVideoPlayback::audioRouteChanged(const NSNotification&)
{
    // A route change such as unplugged headphones can pause the player, so it is told to play
    // again.
    if (moviePlayer != nullptr)
        moviePlayer->Play();
}

void MPVideoPlayback::viewDidLayoutSubviews(const NSNotification&)
{
    if (moviePlayer != nullptr)
        moviePlayer->GetView()->SetFrame(MediaRootBounds());
}

void MPVideoPlayback::finish()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Clearing the current playback below may drop the last other holder.
    std::shared_ptr<MPVideoPlayback> self = weak_from_this().lock();
    if (moviePlayer != nullptr)
    {
        // Done before the player is stopped, so that a notification raised by the stop does not
        // lead back into finish.
        for (int token : m_Observers)
            NSNotificationCenter::Default().RemoveObserver(token);
        m_Observers.clear();
        moviePlayer->GetView()->RemoveFromSuperview();
        if (cancelOnTouchView != nullptr)
        {
            cancelOnTouchView->RemoveFromSuperview();
            // Gives up the reference received from initWithOnTouchBlock.
            cancelOnTouchView->Release();
            cancelOnTouchView = nullptr;
        }
        moviePlayer->Pause();
        moviePlayer->Stop();
        // The null player makes a later finish skip this whole block.
        moviePlayer.reset();
    }
    // Compared first, so that an older playback ending late leaves a newer one in place.
    if (CurrentMPMoviePlayback().get() == this)
        CurrentMPMoviePlayback().reset();
    // Outside the block above because the registration is made in initAndPlay, before there is a
    // player.
    UnregisterViewControllerListener(this);
    if (KemraIsPaused())
        KemraPause(0);
}
