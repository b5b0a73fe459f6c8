/*
 * Turns a movie URL into a playing picture and a series of notifications. PrepareToPlay notes the
 * clock and starts the load; Loaded, back on the main loop, publishes what the movie holds, then
 * creates the player, ties it to the view's layer and starts it. Until then there is no player,
 * and Play, Pause and Stop do nothing. Listeners may drop the controller during a post, so the
 * methods that post hold a reference to it while they run.
 */
#include "Platform/MediaPlayer/MPMoviePlayerController.h"

#include "Platform/AVFoundation/AVPlayer.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"

MPMovieView::MPMovieView() : UIView(CGSize{0, 0}), m_Background(UIView::Create(0, 0))
{
    m_Background->SetBackgroundColor(0, 0, 0, 1);
}

MPMovieView::~MPMovieView()
{
    m_Layer.SetPlayer(nullptr);
    // Gives back the reference that the constructor got from UIView::Create.
    m_Background->Release();
}

bool MPMovieView::GetPicture(const std::vector<uint8_t>** rgba, int* width, int* height) const
{
    // The picture is composed into a member because the caller gets a pointer to it, not a copy.
    // The next call overwrites it, so the caller must be done with it by then.
    m_Layer.CopyPicture(m_Background->GetBackgroundColor(), &m_Frame, width, height);
    *rgba = &m_Frame;
    return true;
}

void MPMovieView::TouchesBegan(const UITouchSet& touches, const UIEvent& event)
{
    // Without a superview the touch ends here. The other three touch methods work the same way.
    if (UIView* next = GetSuperview())
        next->TouchesBegan(touches, event);
}

void MPMovieView::TouchesMoved(const UITouchSet& touches, const UIEvent& event)
{
    if (UIView* next = GetSuperview())
        next->TouchesMoved(touches, event);
}

void MPMovieView::TouchesEnded(const UITouchSet& touches, const UIEvent& event)
{
    if (UIView* next = GetSuperview())
        next->TouchesEnded(touches, event);
}

void MPMovieView::TouchesCancelled(const UITouchSet& touches, const UIEvent& event)
{
    if (UIView* next = GetSuperview())
        next->TouchesCancelled(touches, event);
}

std::shared_ptr<MPMoviePlayerController> MPMoviePlayerController::InitWithContentURL(const NSURL& url)
{
    if (url.IsEmpty())
        return nullptr;
    // The constructor is private, so std::make_shared cannot reach it. The object must be owned by
    // a shared_ptr, since PrepareToPlay, Loaded and the posting methods get references to it from
    // itself.
    return std::shared_ptr<MPMoviePlayerController>(new MPMoviePlayerController(url));
}

MPMoviePlayerController::MPMoviePlayerController(const NSURL& url)
    : m_Asset(AVURLAsset::URLAssetWithURL(url)), m_View(MPMovieView::Create())
{
}

MPMoviePlayerController::~MPMoviePlayerController()
{
    // The end observer holds a bare `this`, so it has to go before the object does.
    NSNotificationCenter::Default().RemoveObserver(m_EndObserver);
    m_View->Release();
}

void MPMoviePlayerController::PrepareToPlay()
{
    // Later calls do nothing, so the start time is never moved and the movie is loaded once.
    if (m_Prepared)
        return;
    m_Prepared = true;
    m_PreparedAt = AVPlayer::GetClockSeconds();
    // A weak reference lets the controller go away while the load runs; Loaded is then skipped. It
    // is locked only on the main loop, so the loading thread can never hold the last reference and
    // run the destructor.
    std::weak_ptr<MPMoviePlayerController> weak = weak_from_this();
    m_Asset->LoadValuesAsynchronouslyForKeys({"tracks", "playable"}, [weak] {
        NSRunLoop::Main().DispatchAsync([weak] {
            if (std::shared_ptr<MPMoviePlayerController> player = weak.lock())
                player->Loaded();
        });
    });
}

void MPMoviePlayerController::Loaded()
{
    // Each post may end the playback that owns this player.
    std::shared_ptr<MPMoviePlayerController> self = shared_from_this();
    const bool opened = m_Asset->IsPlayable();
    const bool video = opened && !m_Asset->TracksWithMediaType(AVMediaTypeVideo).empty();
    const bool audio = opened && !m_Asset->TracksWithMediaType(AVMediaTypeAudio).empty();
    m_SourceType = !opened ? MPMovieSourceTypeUnknown
                           : (m_Asset->GetURL().IsFileURL() ? MPMovieSourceTypeFile : MPMovieSourceTypeStreaming);
    // The bits add up: video with audio gives 1 | 2 = 3, audio alone 2, and a movie that did not
    // open 0.
    m_MediaTypes = (video ? MPMovieMediaTypeMaskVideo : 0) | (audio ? MPMovieMediaTypeMaskAudio : 0);
    NSNotificationCenter& center = NSNotificationCenter::Default();
    center.Post(MPMovieSourceTypeAvailableNotification, this);
    center.Post(MPMovieMediaTypesAvailableNotification, this);
    if (!opened || m_Player != nullptr)
        return;
    if (video)
    {
        // Index 0 exists because `video` is true only when the track list is not empty. The size
        // is stored before the post so that listeners can read it.
        m_NaturalSize = m_Asset->TracksWithMediaType(AVMediaTypeVideo)[0].naturalSize;
        center.Post(MPMovieNaturalSizeAvailableNotification, this);
    }
    std::shared_ptr<AVPlayerItem> item = AVPlayerItem::PlayerItemWithAsset(m_Asset);
    m_Player = AVPlayer::PlayerWithPlayerItem(item);
    m_View->GetPlayerLayer().SetPlayer(m_Player);
    // Bound to this item, so the end of another player's item does not finish this movie.
    m_EndObserver = center.AddObserver(
        AVPlayerItemDidPlayToEndTimeNotification, item.get(), [this](const NSNotification&) { PostFinished(); });
    // The movie starts on its own, where its clock now is.
    m_Player->SeekToTime(CMTimeMakeWithSeconds(AVPlayer::GetClockSeconds() - m_PreparedAt, 1000000));
    // Starts after the seek, so playback begins at the caught-up time. Prepared at clock 12.0 and
    // loaded at 12.5, the movie starts at 0.5 seconds.
    m_Player->Play();
}

void MPMoviePlayerController::PostFinished()
{
    // A listener may release the last outside reference; this one keeps the object alive until the
    // post returns.
    std::shared_ptr<MPMoviePlayerController> self = shared_from_this();
    NSNotificationCenter::Default().Post(MPMoviePlayerPlaybackDidFinishNotification, this);
}

// A call made before the movie has loaded is not remembered.
void MPMoviePlayerController::Play()
{
    if (m_Player != nullptr)
        m_Player->Play();
}

void MPMoviePlayerController::Pause()
{
    if (m_Player != nullptr)
        m_Player->Pause();
}

void MPMoviePlayerController::Stop()
{
    if (m_Player == nullptr)
        return;
    m_Player->Pause();
    // The player is kept, so a later Play starts again from the beginning.
    m_Player->SeekToTime(kCMTimeZero);
}

// Only tells the listeners; playback and the view stay as they are unless a listener changes them.
void MPMoviePlayerController::ExitFullscreen()
{
    std::shared_ptr<MPMoviePlayerController> self = shared_from_this();
    NSNotificationCenter::Default().Post(MPMoviePlayerDidExitFullscreenNotification, this);
}
