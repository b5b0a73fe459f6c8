/*
 * Models movie playback as a position computed from a clock; no frames are decoded here. A player
 * stores an anchor, a movie time paired with the clock reading at which it held, and derives the
 * current time from it and the rate. Making an item current schedules its loading on the main run
 * loop, which settles its status and duration. A run loop source then watches for the end, stops
 * the player and posts the notification.
 */
#include "Platform/AVFoundation/AVPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Platform/Foundation/MonotonicClock.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"

namespace
{
// Microseconds: fine enough for any frame time of a movie.
constexpr int32_t kPlayerTimescale = 1000000;
AVPlayer::Clock s_Clock;
std::atomic<int> s_LivePlayers{0};

double ClockSeconds()
{
    // An empty clock means the time since startup, so setting an empty one restores the default.
    return s_Clock ? s_Clock() : GetTimeSinceStartup();
}
}

std::shared_ptr<AVPlayerItem> AVPlayerItem::PlayerItemWithAsset(std::shared_ptr<AVURLAsset> asset)
{
    if (asset == nullptr)
        return nullptr;
    return std::shared_ptr<AVPlayerItem>(new AVPlayerItem(std::move(asset)));
}

void AVPlayerItem::BecomeCurrent()
{
    // Loading is scheduled once per item, even if it becomes current again or in another player.
    if (m_Scheduled)
        return;
    m_Scheduled = true;
    // The weak pointer lets an item dropped before its turn go away unresolved.
    std::weak_ptr<AVPlayerItem> weak = weak_from_this();
    NSRunLoop::Main().DispatchAsync([weak] {
        if (std::shared_ptr<AVPlayerItem> item = weak.lock())
            item->ResolveStatus();
    });
}

void AVPlayerItem::ResolveStatus()
{
    // This loads the asset on the calling thread if needed. Duration or error is stored before the
    // status change is announced, so observers can read them at once.
    if (m_Asset->IsPlayable())
    {
        m_Duration = m_Asset->GetDuration();
        m_Status = AVPlayerItemStatusReadyToPlay;
    }
    else
    {
        m_Asset->StatusOfValueForKey("playable", &m_Error);
        m_Status = AVPlayerItemStatusFailed;
    }
    DidChangeValueForKey("status");
}

NSKeyValueChange AVPlayerItem::ValueForKey(const std::string& key) const
{
    NSKeyValueChange change;
    if (key == "status")
        change.number = m_Status;
    else
        change.isNull = true;
    return change;
}

void AVPlayer::SetClock(Clock clock)
{
    s_Clock = std::move(clock);
}

double AVPlayer::GetClockSeconds()
{
    return ClockSeconds();
}

std::shared_ptr<AVPlayer> AVPlayer::PlayerWithPlayerItem(std::shared_ptr<AVPlayerItem> item)
{
    std::shared_ptr<AVPlayer> player(new AVPlayer());
    s_LivePlayers.fetch_add(1);
    std::weak_ptr<AVPlayer> weak = player;
    // The run loop holds the player only weakly; a strong pointer here would keep the destructor,
    // which removes the source, from running.
    player->m_EndSource = NSRunLoop::Main().AddInputSource([weak] {
        if (std::shared_ptr<AVPlayer> alive = weak.lock())
            alive->CheckForEnd();
    });
    player->m_Item = std::move(item);
    if (player->m_Item != nullptr)
        player->m_Item->BecomeCurrent();
    return player;
}

AVPlayer::~AVPlayer()
{
    NSRunLoop::Main().RemoveInputSource(m_EndSource);
    s_LivePlayers.fetch_sub(1);
}

int AVPlayer::GetLiveCount()
{
    return s_LivePlayers.load();
}

void AVPlayer::ReplaceCurrentItemWithPlayerItem(std::shared_ptr<AVPlayerItem> item)
{
    // The rate is left alone, so a playing player goes on with the new item from zero.
    m_Item = std::move(item);
    m_AnchorSeconds = 0.0;
    m_AnchorClock = ClockSeconds();
    m_EndPosted = false;
    if (m_Item != nullptr)
        m_Item->BecomeCurrent();
    DidChangeValueForKey("currentItem");
}

void AVPlayer::SetRate(float rate)
{
    // The position must be taken under the old rate before the anchor moves. At rate 1 for 4 s,
    // then rate 2 for 3 s, the anchor becomes 4 and the position 4 + 3 * 2 = 10.
    m_AnchorSeconds = CurrentSeconds();
    m_AnchorClock = ClockSeconds();
    m_Rate = rate;
}

double AVPlayer::CurrentSeconds() const
{
    double seconds = m_AnchorSeconds;
    if (m_Rate != 0.0f)
        seconds += (ClockSeconds() - m_AnchorClock) * double(m_Rate);
    // Until the item has resolved its duration there is no upper bound.
    if (m_Item != nullptr && CMTimeIsValid(m_Item->GetDuration()))
        seconds = std::min(seconds, CMTimeGetSeconds(m_Item->GetDuration()));
    return std::max(seconds, 0.0);
}

CMTime AVPlayer::GetCurrentTime() const
{
    return CMTimeMake(std::llround(CurrentSeconds() * kPlayerTimescale), kPlayerTimescale);
}

void AVPlayer::SeekToTime(CMTime time)
{
    m_AnchorSeconds = CMTimeIsValid(time) ? std::max(CMTimeGetSeconds(time), 0.0) : 0.0;
    m_AnchorClock = ClockSeconds();
    // Seeking arms the end notification again.
    m_EndPosted = false;
}

void AVPlayer::CheckForEnd()
{
    if (m_Item == nullptr || m_Rate == 0.0f || m_EndPosted || !CMTimeIsValid(m_Item->GetDuration()))
        return;
    if (CurrentSeconds() < CMTimeGetSeconds(m_Item->GetDuration()))
        return;
    // Flag and rate are settled before posting, so an observer may seek and set the rate to loop
    // the movie without this call undoing it.
    m_EndPosted = true;
    SetRate(0.0f);
    // The item and the player are kept through the observers' calls.
    std::shared_ptr<AVPlayerItem> item = m_Item;
    std::shared_ptr<AVPlayer> self = shared_from_this();
    NSNotificationCenter::Default().Post(AVPlayerItemDidPlayToEndTimeNotification, item.get());
}

NSKeyValueChange AVPlayer::ValueForKey(const std::string& key) const
{
    NSKeyValueChange change;
    if (key == "currentItem")
    {
        change.object = m_Item.get();
        change.isNull = m_Item == nullptr;
    }
    else
        change.isNull = true;
    return change;
}
