#pragma once

#include <cstdint>

#include "Platform/Foundation/PropertyList.h"

// The platform audio session's property listeners. A route change (an output
// device plugged in or out) reaches every listener of the route-change
// property on the session's own notification thread, with the change
// dictionary, whose "OutputDeviceDidChange_Reason" holds the reason. This
// host's changes come from SDL2's audio-device events, from scripted
// "audio-route N" lines and from tests, all through
// AudioSessionPostRouteChange.
// Thread safety: any thread. A listener removed with
// AudioSessionRemovePropertyListenerWithUserData is never called after the
// removal returns (the removal waits for a call running at that moment).
typedef uint32_t AudioSessionPropertyID;
constexpr AudioSessionPropertyID kAudioSessionProperty_AudioRouteChange = 0x726F6368;  // 'roch'
constexpr const char* kAudioSession_AudioRouteChangeKey_Reason = "OutputDeviceDidChange_Reason";

enum AudioSessionRouteChangeReason : int32_t
{
    kAudioSessionRouteChangeReason_NewDeviceAvailable = 1,
    kAudioSessionRouteChangeReason_OldDeviceUnavailable = 2,
    kAudioSessionRouteChangeReason_CategoryChange = 3,
};

// `data` points at the change dictionary (a PropertyListValue) for the
// route-change property.
typedef void (*AudioSessionPropertyListener)(void* clientData, AudioSessionPropertyID property, uint32_t dataSize,
    const void* data);

// 0 on success. Adding the same (property, listener, data) again adds
// nothing: each registration is called once per change.
int32_t AudioSessionAddPropertyListener(AudioSessionPropertyID property, AudioSessionPropertyListener listener,
    void* clientData);
int32_t AudioSessionRemovePropertyListenerWithUserData(AudioSessionPropertyID property,
    AudioSessionPropertyListener listener, void* clientData);

// Queues a route change for the notification thread (started on first use).
void AudioSessionPostRouteChange(int32_t reason);
// Waits until every change queued so far has been handed to the listeners
// (tests, at most `seconds`); false when that took longer.
bool AudioSessionWaitForNotifications(double seconds);
