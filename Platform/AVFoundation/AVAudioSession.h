#pragma once

// The application's audio session: whether it is active, and the route
// changes of the platform's audio session (Platform/AudioToolbox) posted as
// AVAudioSessionRouteChangeNotification on the main thread, the session as
// object. Movie audio is not played on this host; the session is kept.
// Thread safety: main thread only.
constexpr const char* AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";

class AVAudioSession
{
public:
    // Made on first use, which starts listening to route changes.
    static AVAudioSession& SharedInstance();
    bool SetActive(bool active);
    bool IsActive() const { return m_Active; }

private:
    AVAudioSession();
    bool m_Active = false;
};
