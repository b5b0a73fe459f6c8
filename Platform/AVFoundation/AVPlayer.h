#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVAsset.h"
#include "Platform/AVFoundation/CMTime.h"
#include "Platform/Foundation/NSKeyValueObserving.h"

// Posted by an item whose player reached its end, with the item as object.
constexpr const char* AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

enum AVPlayerItemStatus
{
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2,
};

// One volume of an audio track from a time on; this host records the mix
// and plays no movie audio.
struct AVAudioMixInputParameters
{
    int trackID = 0;
    float volume = 1.0f;
    CMTime time = kCMTimeZero;
};

struct AVAudioMix
{
    std::vector<AVAudioMixInputParameters> inputParameters;
};

// The playing state of an asset. Its "status" becomes ready (or failed) on
// the main loop's next turn after a player took it.
// Thread safety: main thread only.
class AVPlayerItem : public NSKeyValueObservable, public std::enable_shared_from_this<AVPlayerItem>
{
public:
    static std::shared_ptr<AVPlayerItem> PlayerItemWithAsset(std::shared_ptr<AVURLAsset> asset);

    const std::shared_ptr<AVURLAsset>& GetAsset() const { return m_Asset; }
    AVPlayerItemStatus GetStatus() const { return m_Status; }
    // Invalid until the item is ready.
    CMTime GetDuration() const { return m_Duration; }
    const AVError& GetError() const { return m_Error; }
    const std::shared_ptr<AVAudioMix>& GetAudioMix() const { return m_AudioMix; }
    void SetAudioMix(std::shared_ptr<AVAudioMix> mix) { m_AudioMix = std::move(mix); }

    // For the player: schedules the status change once.
    void BecomeCurrent();

protected:
    NSKeyValueChange ValueForKey(const std::string& key) const override;

private:
    explicit AVPlayerItem(std::shared_ptr<AVURLAsset> asset) : m_Asset(std::move(asset)) {}
    void ResolveStatus();
    std::shared_ptr<AVURLAsset> m_Asset;
    AVPlayerItemStatus m_Status = AVPlayerItemStatusUnknown;
    CMTime m_Duration = kCMTimeInvalid;
    AVError m_Error;
    std::shared_ptr<AVAudioMix> m_AudioMix;
    bool m_Scheduled = false;
};

// Plays one item at a rate on a clock: the current time advances with the
// clock while the rate is not 0, and stops at the item's duration, where the
// player pauses and the item posts its end notification (on a main-loop
// turn). Its "currentItem" can be observed.
// Thread safety: main thread only.
class AVPlayer : public NSKeyValueObservable, public std::enable_shared_from_this<AVPlayer>
{
public:
    typedef std::function<double()> Clock;
    // Seconds of the clock every player reads; null restores the monotonic
    // clock. Tests and the player's movie check replace it.
    static void SetClock(Clock clock);
    // The clock's reading now, in seconds.
    static double GetClockSeconds();

    static std::shared_ptr<AVPlayer> PlayerWithPlayerItem(std::shared_ptr<AVPlayerItem> item);
    ~AVPlayer() override;

    const std::shared_ptr<AVPlayerItem>& GetCurrentItem() const { return m_Item; }
    void ReplaceCurrentItemWithPlayerItem(std::shared_ptr<AVPlayerItem> item);

    float GetRate() const { return m_Rate; }
    void SetRate(float rate);
    void Play() { SetRate(1.0f); }
    void Pause() { SetRate(0.0f); }
    CMTime GetCurrentTime() const;
    void SeekToTime(CMTime time);
    bool GetAllowsExternalPlayback() const { return m_AllowsExternalPlayback; }
    void SetAllowsExternalPlayback(bool allows) { m_AllowsExternalPlayback = allows; }

    static int GetLiveCount();

protected:
    NSKeyValueChange ValueForKey(const std::string& key) const override;

private:
    AVPlayer() = default;
    double CurrentSeconds() const;
    void CheckForEnd();
    std::shared_ptr<AVPlayerItem> m_Item;
    float m_Rate = 0.0f;
    // The time when the rate last changed, and the clock then.
    double m_AnchorSeconds = 0.0;
    double m_AnchorClock = 0.0;
    bool m_EndPosted = false;
    bool m_AllowsExternalPlayback = true;
    int m_EndSource = 0;
};
