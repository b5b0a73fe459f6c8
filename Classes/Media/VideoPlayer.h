#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Display/CMVideoSampling.h"
#include "Platform/AVFoundation/AVAsset.h"
#include "Platform/AVFoundation/AVPlayerLayer.h"
#include "Platform/AVFoundation/CMTime.h"
#include "Platform/Foundation/NSKeyValueObserving.h"
#include "Platform/UIKit/UITouch.h"

class AVAssetReader;
class AVAssetReaderTrackOutput;
class AVPlayer;
class AVPlayerItem;
class CMSampleBuffer;

// What a video player reports, on the main thread. An error given as text
// arrives as null.
class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayerReady() = 0;
    virtual void onPlayerDidFinishPlayingVideo() = 0;
    virtual void onPlayerError(const AVError* error) = 0;
};

// A view whose layer shows a player's current frame; the player is let go
// with the view.
class VideoPlayerView : public UIView
{
public:
    static VideoPlayerView* Create(double width, double height) { return new VideoPlayerView(CGSize{width, height}); }
    void* GetLayer() const override { return &m_Layer; }
    const std::shared_ptr<AVPlayer>& GetPlayer() const { return m_Layer.GetPlayer(); }
    void SetPlayer(std::shared_ptr<AVPlayer> player) { m_Layer.SetPlayer(std::move(player)); }
    bool GetPicture(const std::vector<uint8_t>** rgba, int* width, int* height) const override;

protected:
    explicit VideoPlayerView(CGSize bounds) : UIView(bounds) {}
    ~VideoPlayerView() override { m_Layer.SetPlayer(nullptr); }

private:
    mutable AVPlayerLayer m_Layer;
    mutable std::vector<uint8_t> m_Frame;
};

// Plays one movie and reports to its delegate; plays into a view, or, for a
// local file, into textures read frame by frame in step with the player's
// clock (curFrameTexture, once per rendered frame).
// Thread safety: main thread only; the asset's loading completes on a
// background thread and is handed to the main queue.
class VideoPlayer : public NSKeyValueObserver, public std::enable_shared_from_this<VideoPlayer>
{
public:
    static std::shared_ptr<VideoPlayer> Create() { return std::shared_ptr<VideoPlayer>(new VideoPlayer()); }
    ~VideoPlayer() override;

    std::shared_ptr<VideoPlayerDelegate> delegate;

    // NO for an empty URL; otherwise loads "tracks" and "playable" and
    // prepares the asset on the main queue (the player kept until then).
    bool loadVideo(const NSURL& url);
    void prepareAsset(const std::shared_ptr<AVURLAsset>& asset, const std::vector<std::string>& keys);
    void ObserveValueForKeyPath(
        const std::string& keyPath, const void* object, const NSKeyValueChange& change, void* context) override;

    bool readyToPlay() const { return _playerReady; }
    CGSize videoSize() const { return _videoSize; }
    CMTime duration() const { return _duration; }
    float durationSeconds() const;
    const std::shared_ptr<AVPlayer>& player() const { return _player; }

    bool playToView(VideoPlayerView* view);
    bool playToTexture();
    bool playVideoPlayer();
    bool isPlaying() const;
    void pause();
    void resume();
    void rewind();
    void seekTo(float seconds);
    void seekToTimestamp(CMTime time);
    // The texture of the frame due at the player's time; 0 without a reader.
    uintptr_t curFrameTexture();
    bool setAudioVolume(float volume);

    void playerItemDidReachEnd();
    void audioRouteChanged();
    void reportError(const AVError& error, const char* category);
    void reportErrorWithString(const char* text, const char* category);
    void cleanupCVTextureCache();
    void cleanupAssetReader();
    void cleanupPlayer();
    void unloadPlayer();

    static bool CanPlayToTexture(const NSURL& url);
    // Whether aspect fill crops the movie by less than a pixel.
    static bool CheckScalingModeAspectFill(CGSize videoSize, CGSize screenSize);

private:
    VideoPlayer();
    bool _playWithPrepareBlock(const std::function<bool()>& preparePlayer);
    bool prepareReader();
    bool prepareReaderFrom(CMTime start);
    bool readDueFrames();
    void observeItem();
    void stopObservingItem();

    std::shared_ptr<AVPlayerItem> _playerItem;
    std::shared_ptr<AVPlayer> _player;
    std::shared_ptr<AVAssetReader> _reader;
    std::shared_ptr<AVAssetReaderTrackOutput> _videoOut;
    CMSampleBuffer* _cmSampleBuffer = nullptr;
    CMVideoSampling _videoSampling{};
    CMTime _duration;
    CMTime _curTime;
    CMTime _curFrameTimestamp;
    CMTime _lastFrameTimestamp;
    CGSize _videoSize{0, 0};
    bool _playerReady = false;
    bool _assetReady = false;
    bool _itemReady = false;
    // The frame read after the due one, held until its time comes.
    CMSampleBuffer* _nextSampleBuffer = nullptr;
    // The route changes this player has answered (see RouteChangeResumeCount).
    unsigned _seenRouteChanges = 0;
    int _endObserver = 0;
    int _routeObserver = 0;
};

// Route changes heard by any player since the process started. A texture
// player found stopped resumes once for every change it has not yet seen;
// pausing marks the changes so far as seen.
unsigned RouteChangeResumeCount();
