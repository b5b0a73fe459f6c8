/*
 * Keeps one shared session with an active flag and turns audio route changes into notifications
 * posted from the main run loop.
 */
#include "Platform/AVFoundation/AVAudioSession.h"

#include "Platform/AudioToolbox/AudioSession.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"

namespace
{
// On the audio session's notification thread: the notification belongs to
// the main thread.
void RouteChanged(void* session, AudioSessionPropertyID, uint32_t, const void*)
{
    NSRunLoop::Main().DispatchAsync(
        [session] { NSNotificationCenter::Default().Post(AVAudioSessionRouteChangeNotification, session); });
}
}

AVAudioSession& AVAudioSession::SharedInstance()
{
    static AVAudioSession session;
    return session;
}

AVAudioSession::AVAudioSession()
{
    // The listener gets a plain pointer to this object, which works because the only instance is
    // the static one in SharedInstance.
    AudioSessionAddPropertyListener(kAudioSessionProperty_AudioRouteChange, &RouteChanged, this);
}

bool AVAudioSession::SetActive(bool active)
{
    m_Active = active;
    return true;
}
