/*
 * Plays a video through an AVPlayer into a view, into a texture or by itself. loadVideo loads the
 * asset's keys in the background and prepareAsset goes on with it on the main thread; the player
 * is ready once both the item's status and the player's current item have been reported, and the
 * play calls refuse before that. For a texture, a separate asset reader decodes the same file and
 * curFrameTexture picks its frames by the player's clock. unloadPlayer takes everything back to
 * the unloaded state.
 */
#include "Classes/Media/VideoPlayer.h"

#include <cmath>
#include <cstdio>

#include "Platform/AVFoundation/AVAssetReader.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/AVPlayer.h"
#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"

namespace
{
// Tags that tell the two observations apart in ObserveValueForKeyPath; they are compared and never
// dereferenced.
void* const kStatusContext = reinterpret_cast<void*>(1);
void* const kCurrentItemContext = reinterpret_cast<void*>(2);
// Shared by all players, and raised by each one that is observing, so two players count one change
// twice. That does no harm, as curFrameTexture only tests whether the number differs from the one
// it saw.
unsigned s_RouteChanges = 0;

// Clears the caller's pointer too, so that cleanups sharing a field can each release it without a
// double release.
void ReleaseSample(CMSampleBuffer*& sample)
{
    if (sample != nullptr)
        sample->Release();
    sample = nullptr;
}
}

unsigned RouteChangeResumeCount()
{
    return s_RouteChanges;
}

// The picture is lent, not handed over: the pointer leads to m_Frame, which a later call may
// overwrite. On failure rgba is left untouched.
bool VideoPlayerView::GetPicture(const std::vector<uint8_t>** rgba, int* width, int* height) const
{
    if (!m_Layer.CopyCurrentFrame(&m_Frame, width, height))
        return false;
    *rgba = &m_Frame;
    return true;
}

VideoPlayer::VideoPlayer()
    : _duration(kCMTimeZero), _curTime(kCMTimeZero), _curFrameTimestamp(kCMTimeZero), _lastFrameTimestamp(kCMTimeZero)
{
}

VideoPlayer::~VideoPlayer()
{
    unloadPlayer();
}

bool VideoPlayer::loadVideo(const NSURL& url)
{
    std::shared_ptr<AVURLAsset> asset = AVURLAsset::URLAssetWithURL(url);
    if (asset == nullptr)
        return false;
    const std::vector<std::string> keys = {"tracks", "playable"};
    // The loading thread hands its reference on to the main thread's block:
    // were it the last one, the player would go on the loading thread, and
    // its destruction removes observers the main thread is using.
    std::shared_ptr<VideoPlayer> self = shared_from_this();
    asset->LoadValuesAsynchronouslyForKeys(keys, [self, asset, keys]() mutable {
        // The first run moves the reference out, so a second call of this handler finds null and
        // stops.
        if (self == nullptr)
            return;
        NSRunLoop::Main().DispatchAsync([self = std::move(self), asset, keys] { self->prepareAsset(asset, keys); });
    });
    return true;
}

// Runs on the main thread once the keys have loaded. A failed key or an unplayable asset is
// reported before anything changes, so an earlier video stays loaded.
void VideoPlayer::prepareAsset(const std::shared_ptr<AVURLAsset>& asset, const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
    {
        AVError error;
        if (asset->StatusOfValueForKey(key, &error) == AVKeyValueStatusFailed)
        {
            reportError(error, "prepareAsset");
            return;
        }
    }
    if (!asset->IsPlayable())
    {
        reportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    // The old item must lose its observers while _playerItem still points to it.
    stopObservingItem();
    _playerItem = AVPlayerItem::PlayerItemWithAsset(asset);
    observeItem();
    if (_player == nullptr)
    {
        _player = AVPlayer::PlayerWithPlayerItem(_playerItem);
        // The initial option reports the current item during this call, so _itemReady is set
        // although the item was already given at creation.
        _player->AddObserver(this, "currentItem", NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew,
            kCurrentItemContext);
        _player->SetAllowsExternalPlayback(false);
        AVAudioSession::SharedInstance().SetActive(true);
        _routeObserver = NSNotificationCenter::Default().AddObserver(
            AVAudioSessionRouteChangeNotification, nullptr, [this](const NSNotification&) { audioRouteChanged(); });
    }
    // A player just created already holds this item and is only sent to the start; one kept from
    // an earlier load gets the item swapped.
    if (_player->GetCurrentItem() != _playerItem)
        _player->ReplaceCurrentItemWithPlayerItem(_playerItem);
    else
        _player->SeekToTime(kCMTimeZero);
}

void VideoPlayer::observeItem()
{
    _playerItem->AddObserver(this, "status", NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew,
        kStatusContext);
    // Bound to this item as sender, so the end of another player's video is not taken for this
    // one's.
    _endObserver = NSNotificationCenter::Default().AddObserver(
        AVPlayerItemDidPlayToEndTimeNotification, _playerItem.get(), [this](const NSNotification&) { playerItemDidReachEnd(); });
}

void VideoPlayer::stopObservingItem()
{
    if (_playerItem == nullptr)
        return;
    _playerItem->RemoveObserver(this, "status");
    NSNotificationCenter::Default().RemoveObserver(_endObserver);
    _endObserver = 0;
    _playerItem.reset();
}

void VideoPlayer::ObserveValueForKeyPath(
    const std::string&, const void* object, const NSKeyValueChange& change, void* context)
{
    if (context == kCurrentItemContext)
    {
        // Losing the current item does not take back a readiness already reached.
        if (change.isNull)
            return;
        _itemReady = true;
        if (_assetReady)
        {
            _playerReady = true;
            if (delegate)
                delegate->onPlayerReady();
        }
    }
    else if (context == kStatusContext)
    {
        if (change.number == AVPlayerItemStatusReadyToPlay)
        {
            // Size and duration are stored before the delegate hears that the player is ready, so
            // it can read them from its callback. Without a video track the size stays as it was.
            const std::vector<AVAssetTrack> video = _playerItem->GetAsset()->TracksWithMediaType(AVMediaTypeVideo);
            if (!video.empty())
                _videoSize = video[0].naturalSize;
            _duration = _playerItem->GetDuration();
            _assetReady = true;
            if (_itemReady)
            {
                _playerReady = true;
                if (delegate)
                    delegate->onPlayerReady();
            }
        }
        else if (change.number == AVPlayerItemStatusFailed)
        {
            // The void pointer is first turned back into the observable base and only then into
            // the item, so that the compiler can adjust the address between the two.
            const AVPlayerItem* item = static_cast<const AVPlayerItem*>(static_cast<const NSKeyValueObservable*>(object));
            reportError(item->GetError(), "prepareAsset");
        }
    }
}

float VideoPlayer::durationSeconds() const
{
    if ((_duration.flags & kCMTimeFlags_Valid) == 0)
        return 0.0f;
    return float(CMTimeGetSeconds(_duration));
}

bool VideoPlayer::playToView(VideoPlayerView* view)
{
    return _playWithPrepareBlock([this, view] {
        view->SetPlayer(_player);
        return true;
    });
}

bool VideoPlayer::playToTexture()
{
    return _playWithPrepareBlock([this] { return prepareReader(); });
}

bool VideoPlayer::playVideoPlayer()
{
    return _playWithPrepareBlock(nullptr);
}

// The common start of the three play calls. The block runs before Play, so that the view or the
// reader is in place when the clock starts, and its false cancels the start; a null block means
// there is nothing to prepare.
bool VideoPlayer::_playWithPrepareBlock(const std::function<bool()>& preparePlayer)
{
    if (!_playerReady)
        return false;
    if (preparePlayer && !preparePlayer())
        return false;
    _lastFrameTimestamp = kCMTimeZero;
    _curFrameTimestamp = kCMTimeZero;
    _player->Play();
    return true;
}

bool VideoPlayer::isPlaying() const
{
    return _playerReady && _player->GetRate() != 0.0f;
}

void VideoPlayer::pause()
{
    // A pause by the game outlives the route changes heard so far.
    _seenRouteChanges = s_RouteChanges;
    if (_playerReady && _player->GetRate() != 0.0f)
        _player->Pause();
}

void VideoPlayer::resume()
{
    if (_playerReady && _player->GetRate() == 0.0f)
        _player->Play();
}

void VideoPlayer::rewind()
{
    seekToTimestamp(kCMTimeZero);
}

void VideoPlayer::seekTo(float seconds)
{
    // A timescale of 1 holds whole seconds only, so a position such as 2.5 ends up on a whole
    // second.
    seekToTimestamp(CMTimeMakeWithSeconds(double(seconds), 1));
}

void VideoPlayer::seekToTimestamp(CMTime time)
{
    if (_player != nullptr)
        _player->SeekToTime(time);
    _lastFrameTimestamp = time;
    _curFrameTimestamp = time;
    // The reader only runs forward: the texture path starts it again where
    // the player now is, so the next frame comes from the new position.
    if (_reader != nullptr)
        prepareReaderFrom(time);
}

bool VideoPlayer::prepareReader()
{
    return prepareReaderFrom(kCMTimeZero);
}

// Replaces any earlier reader by one that starts at the given time. After a false return no frame
// can be expected from it, and the reason was reported unless the player was simply not ready.
bool VideoPlayer::prepareReaderFrom(CMTime start)
{
    if (!_playerReady)
        return false;
    cleanupAssetReader();
    const std::shared_ptr<AVURLAsset>& asset = _playerItem->GetAsset();
    // An asset reader works on local files only; a streamed video can still be played to a view.
    if (!asset->GetURL().IsFileURL())
    {
        reportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    AVError error;
    _reader = AVAssetReader::AssetReaderWithAsset(asset, &error);
    if (_reader == nullptr)
        reportError(error, "prepareReader");
    const std::vector<AVAssetTrack> video = asset->TracksWithMediaType(AVMediaTypeVideo);
    _videoOut = AVAssetReaderTrackOutput::AssetReaderTrackOutputWithTrack(
        video.empty() ? AVAssetTrack{} : video[0], kCVPixelFormatType_32BGRA);
    // Lets the reader hand out its own buffers without copying them, which is fine as long as the
    // frames are only read.
    _videoOut->SetAlwaysCopiesSampleData(false);
    if (_reader == nullptr || !_reader->CanAddOutput(*_videoOut))
    {
        reportErrorWithString("canAddOutput returned false", "prepareReader");
        return false;
    }
    // The range and the outputs must be set before reading starts; the reader takes no changes
    // afterwards.
    _reader->SetTimeRange(start, _duration);
    _reader->AddOutput(_videoOut);
    if (!_reader->StartReading())
    {
        reportError(_reader->GetError(), "prepareReader");
        return false;
    }
    // An earlier run may have left its last frame and its sampling state, which must go before the
    // new set-up.
    cleanupCVTextureCache();
    VideoSamplingSetUp(&_videoSampling);
    return true;
}

// Moves to the newest frame not later than _curTime and keeps the first later one for the next
// call. With frames at 0.00, 0.04, 0.08 and 0.12 and the clock at 0.10, it ends on 0.08 and holds
// 0.12 back. Returns whether the current frame changed.
bool VideoPlayer::readDueFrames()
{
    bool tookFrame = false;
    // The held frame keeps the loop open after the reader has completed, so the last frames read
    // are still delivered.
    while (_reader->GetStatus() == AVAssetReaderStatusReading || _nextSampleBuffer != nullptr)
    {
        if (_nextSampleBuffer == nullptr)
            _nextSampleBuffer = _videoOut->CopyNextSampleBuffer();
        if (_nextSampleBuffer == nullptr)
            break;
        if (CMTimeCompare(_nextSampleBuffer->GetPresentationTimeStamp(), _curTime) > 0)
            break;
        // Frames overtaken by the clock are dropped here, unconverted.
        ReleaseSample(_cmSampleBuffer);
        _cmSampleBuffer = _nextSampleBuffer;
        _nextSampleBuffer = nullptr;
        _curFrameTimestamp = _cmSampleBuffer->GetPresentationTimeStamp();
        tookFrame = true;
    }
    return tookFrame;
}

uintptr_t VideoPlayer::curFrameTexture()
{
    if (_reader == nullptr)
        return 0;
    // The previous texture is the answer whenever no newer frame is due.
    uintptr_t texture = VideoSamplingCurrentTexture(&_videoSampling);
    const CMTime now = _player != nullptr ? _player->GetCurrentTime() : kCMTimeZero;
    // A route change may have stopped the player, so it is started again, once for however many
    // changes were counted. pause marks the earlier ones as seen, so they do not undo it.
    if (_player != nullptr && _seenRouteChanges != s_RouteChanges)
    {
        _seenRouteChanges = s_RouteChanges;
        if (_player->GetRate() == 0.0f)
            _player->SetRate(1.0f);
    }
    // The clock has not moved since the last call, so repeated calls do not read or convert again.
    if (CMTimeCompare(now, _curTime) == 0)
        return texture;
    // Stored before readDueFrames, which measures the frames against it.
    _curTime = now;
    if (!readDueFrames() || _cmSampleBuffer == nullptr)
        return texture;
    _lastFrameTimestamp = _curFrameTimestamp;
    int width = 0;
    int height = 0;
    texture = VideoSamplingTakeFrame(&_videoSampling, _cmSampleBuffer->GetImageBuffer(), &width, &height);
    // The decoded frame's own size replaces the one announced by the track.
    _videoSize = CGSize{double(width), double(height)};
    return texture;
}

// A mix works track by track, so each audio track gets its own entry, valid from time zero. The
// mix belongs to the current item: a video loaded later starts without this volume.
bool VideoPlayer::setAudioVolume(float volume)
{
    if (!_playerReady)
        return false;
    auto mix = std::make_shared<AVAudioMix>();
    for (const AVAssetTrack& track : _playerItem->GetAsset()->TracksWithMediaType(AVMediaTypeAudio))
        mix->inputParameters.push_back(AVAudioMixInputParameters{track.trackID, volume, kCMTimeZero});
    _playerItem->SetAudioMix(mix);
    return true;
}

void VideoPlayer::playerItemDidReachEnd()
{
    if (delegate)
        delegate->onPlayerDidFinishPlayingVideo();
}

// Only counts the change; the restart happens in curFrameTexture, so a player that is not drawn to
// a texture is not restarted here.
void VideoPlayer::audioRouteChanged()
{
    ++s_RouteChanges;
}

void VideoPlayer::reportError(const AVError& error, const char* category)
{
    std::printf("[%s]Error: %s\n", category, error.localizedDescription.c_str());
    if (!error.localizedFailureReason.empty())
        std::printf("%s\n", error.localizedFailureReason.c_str());
    std::fflush(stdout);
    if (delegate)
        delegate->onPlayerError(&error);
}

void VideoPlayer::reportErrorWithString(const char* text, const char* category)
{
    std::printf("[%s]Error: %s\n", category, text);
    std::fflush(stdout);
    // There is no AVError behind a plain text, so the delegate must accept null here.
    if (delegate)
        delegate->onPlayerError(nullptr);
}

void VideoPlayer::cleanupCVTextureCache()
{
    ReleaseSample(_cmSampleBuffer);
    ReleaseSample(_nextSampleBuffer);
    VideoSamplingTearDown(&_videoSampling);
}

void VideoPlayer::cleanupAssetReader()
{
    if (_reader != nullptr)
        _reader->CancelReading();
    // A frame held back from the old reader would otherwise be shown as the new one's first. The
    // frame already on display stays until cleanupCVTextureCache.
    ReleaseSample(_nextSampleBuffer);
    _reader.reset();
    _videoOut.reset();
}

void VideoPlayer::cleanupPlayer()
{
    if (_player != nullptr)
    {
        // The observers refer to this object by bare pointer, so they are removed before the
        // player and the item are let go.
        NSNotificationCenter::Default().RemoveObserver(_routeObserver);
        _routeObserver = 0;
        if (_player->GetCurrentItem() != nullptr)
            _player->GetCurrentItem()->RemoveObserver(this, "status");
        _player->RemoveObserver(this, "currentItem");
        // A view given the player by playToView may still hold it, and it would play on there.
        _player->Pause();
        _player.reset();
    }
    if (_playerItem != nullptr)
    {
        NSNotificationCenter::Default().RemoveObserver(_endObserver);
        _endObserver = 0;
        // Nothing when the player's current item (this one) already lost it.
        _playerItem->RemoveObserver(this, "status");
        _playerItem.reset();
    }
}

// Can be repeated, and runs on a player that never loaded too: the cleanups test for null or clear
// what they release. The flags are lowered at the end, so play calls are refused until a new load
// is ready.
void VideoPlayer::unloadPlayer()
{
    cleanupCVTextureCache();
    cleanupAssetReader();
    cleanupPlayer();
    _videoSize = CGSize{0, 0};
    _duration = kCMTimeZero;
    _curTime = kCMTimeZero;
    _curFrameTimestamp = kCMTimeZero;
    _lastFrameTimestamp = kCMTimeZero;
    _playerReady = false;
    _assetReady = false;
    _itemReady = false;
}

// The same condition prepareReaderFrom insists on, for asking before a video is loaded.
bool VideoPlayer::CanPlayToTexture(const NSURL& url)
{
    return url.IsFileURL();
}

// True when scaling both sides by the ratio of the two aspects and rounding up leaves them
// unchanged, so the shapes match or the video is narrower by less than a pixel. 1920 by 1080 on
// 1280 by 720 has ratio 1 and passes; 640 by 480 there has 0.75, and 640 becomes 480, so it fails.
// A size of 0 by 0 gives NaN, which equals nothing, hence false.
bool VideoPlayer::CheckScalingModeAspectFill(CGSize videoSize, CGSize screenSize)
{
    const float vw = float(videoSize.width);
    const float vh = float(videoSize.height);
    const float sw = float(screenSize.width);
    const float sh = float(screenSize.height);
    const float videoAspect = vw / vh;
    const float screenAspect = sw / sh;
    return std::ceil(vw * videoAspect / screenAspect) == vw && std::ceil(vh * videoAspect / screenAspect) == vh;
}
