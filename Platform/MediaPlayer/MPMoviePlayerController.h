#pragma once

#include <memory>
#include <string>

#include "Platform/AVFoundation/AVAsset.h"
#include "Platform/AVFoundation/AVPlayerLayer.h"
#include "Platform/Foundation/NSURL.h"
#include "Platform/UIKit/UITouch.h"

class AVPlayer;

// Posted by the movie player, with the player as object.
constexpr const char* MPMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
constexpr const char* MPMoviePlayerDidExitFullscreenNotification = "MPMoviePlayerDidExitFullscreenNotification";
constexpr const char* MPMovieSourceTypeAvailableNotification = "MPMovieSourceTypeAvailableNotification";
constexpr const char* MPMovieMediaTypesAvailableNotification = "MPMovieMediaTypesAvailableNotification";
constexpr const char* MPMovieNaturalSizeAvailableNotification = "MPMovieNaturalSizeAvailableNotification";

enum MPMovieSourceType
{
    MPMovieSourceTypeUnknown = 0,
    MPMovieSourceTypeFile = 1,
    MPMovieSourceTypeStreaming = 2,
};

constexpr int MPMovieMediaTypeMaskNone = 0;
constexpr int MPMovieMediaTypeMaskVideo = 1 << 0;
constexpr int MPMovieMediaTypeMaskAudio = 1 << 1;

// The movie player's view: the background view (a flat colour) under the
// player layer's current frame.
class MPMovieView : public UIView
{
public:
    static MPMovieView* Create() { return new MPMovieView(); }
    AVPlayerLayer& GetPlayerLayer() const { return m_Layer; }
    UIView* GetBackgroundView() const { return m_Background; }
    bool GetPicture(const std::vector<uint8_t>** rgba, int* width, int* height) const override;
    // Touches go on to the superview, as the responder chain hands on what
    // a view does not handle.
    void TouchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

private:
    MPMovieView();
    ~MPMovieView() override;
    UIView* m_Background;
    mutable AVPlayerLayer m_Layer;
    mutable std::vector<uint8_t> m_Frame;
};

// A movie player over the media layer's player. `PrepareToPlay` loads the
// movie on a background thread; on the main thread the source type, the
// media types and (with video) the natural size are posted, in that order
// (0 and 0 for a movie libavformat cannot open), and the movie starts on its
// own, at the time that passed since PrepareToPlay (the player keeps to its
// clock however long the loading took). Its end posts the finished
// notification.
// Thread safety: main thread only.
class MPMoviePlayerController : public std::enable_shared_from_this<MPMoviePlayerController>
{
public:
    // None for an empty URL.
    static std::shared_ptr<MPMoviePlayerController> InitWithContentURL(const NSURL& url);
    ~MPMoviePlayerController();

    MPMovieView* GetView() const { return m_View; }
    UIView* GetBackgroundView() const { return m_View->GetBackgroundView(); }
    int GetControlStyle() const { return m_ControlStyle; }
    void SetControlStyle(int style) { m_ControlStyle = style; }
    int GetScalingMode() const { return m_ScalingMode; }
    void SetScalingMode(int mode) { m_ScalingMode = mode; }
    int GetMovieSourceType() const { return m_SourceType; }
    int GetMovieMediaTypes() const { return m_MediaTypes; }
    CGSize GetNaturalSize() const { return m_NaturalSize; }
    const std::shared_ptr<AVPlayer>& GetPlayer() const { return m_Player; }

    void PrepareToPlay();
    void Play();
    void Pause();
    void Stop();
    // Leaving full screen (the window system's done button): posts its
    // notification.
    void ExitFullscreen();

private:
    explicit MPMoviePlayerController(const NSURL& url);
    void Loaded();
    void PostFinished();
    std::shared_ptr<AVURLAsset> m_Asset;
    std::shared_ptr<AVPlayer> m_Player;
    MPMovieView* m_View;
    int m_ControlStyle = 1;
    int m_ScalingMode = 1;
    int m_SourceType = MPMovieSourceTypeUnknown;
    int m_MediaTypes = MPMovieMediaTypeMaskNone;
    CGSize m_NaturalSize{0, 0};
    bool m_Prepared = false;
    double m_PreparedAt = 0.0;
    int m_EndObserver = 0;
};
