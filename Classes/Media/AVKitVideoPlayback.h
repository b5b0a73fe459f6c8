#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Classes/Media/MPVideoPlayback.h"
#include "Classes/Media/VideoPlayer.h"
#include "Platform/AVKit/AVPlayerViewController.h"

class CancelOnTouchView;

// A full-screen movie through the player view controller, fed by the shell's
// video player, while the engine is paused; the engine resumes when it
// finishes (its end, an error, the controller's dismissal, a touch on the
// cancel view, or the object's end).
// Thread safety: main thread; finish is serialised by the object's lock.
class AVKitVideoPlayback : public VideoPlayerDelegate,
                           public UIViewControllerTransitioningDelegate,
                           public std::enable_shared_from_this<AVKitVideoPlayback>
{
public:
    // The one-time lookup of the controller class (its orientations then
    // follow the root view controller's); the bundle is unloaded when it
    // has no such class.
    static void InitClass();
    static bool IsSupported();
    // Forgets the lookup (tests of a missing framework).
    static void ResetClassForTesting();

    static std::shared_ptr<AVKitVideoPlayback> initAndPlay(
        const NSURL& url, MovieColor bgColor, bool showControls, const std::string& videoGravity, bool cancelOnTouch);
    ~AVKitVideoPlayback() override;

    void actuallyStartTheMovie(const NSURL& url);
    void onPlayerReady() override;
    void onPlayerDidFinishPlayingVideo() override;
    void onPlayerError(const AVError* error) override;
    void* animationControllerForDismissedController(UIViewController* dismissed) override;
    void finish();

    AVPlayerViewController* videoViewController = nullptr;
    std::shared_ptr<VideoPlayer> videoPlayer;
    CancelOnTouchView* cancelOnTouchView = nullptr;
    MovieColor bgColor{0, 0, 0, 1};
    std::string videoGravity;
    bool showControls = false;
    bool cancelOnTouch = false;

private:
    AVKitVideoPlayback() = default;
    std::recursive_mutex m_Lock;
};

// The player-controller playback in progress, none when none; cleared by its
// finish. The cancel view's block finishes the one it names.
std::shared_ptr<AVKitVideoPlayback>& CurrentAVKitMoviePlayback();
