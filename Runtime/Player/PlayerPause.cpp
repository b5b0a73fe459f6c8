/*
 * Holds the player's run state and carries out pause, focus and quit requests. A pause or resume
 * goes to the audio, the time manager and, on a pause, the cursor before the new state is stored,
 * and to the listeners after it. Focus changes and the quit request reach game objects as
 * messages; the focus ones pass a gate computed once from the build settings' version.
 */
#include "Runtime/Player/PlayerPause.h"

#include <atomic>

#include "Platform/Foundation/PlatformHooks.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Runtime/Serialize/PreloadManager.h"

namespace
{
// Read by the audio code and the input update off the main thread.
std::atomic<uint32_t> s_RunState{kPlayerRunning};

// Computed on the first focus notification.
enum FocusGate
{
    kFocusGateUnknown,
    kFocusGateOpen,
    kFocusGateClosed,
};
FocusGate s_FocusGate = kFocusGateUnknown;
}

uint32_t PlayerGetPauseState()
{
    return s_RunState.load(std::memory_order_acquire);
}

void PlayerSetRunState(uint32_t state)
{
    // Release pairs with the acquire in PlayerGetPauseState: a thread that reads the new state
    // also sees what was written before it.
    s_RunState.store(state, std::memory_order_release);
}

void PauseAudioForPlayerState(uint32_t state)
{
    if (IAudio* audio = GetIAudio())
        audio->SetApplicationPaused(state != kPlayerRunning);
}

uint32_t PlayerSetPauseState(uint32_t state, bool sendCallbacks)
{
    // A repeated state ends here, so pausing twice neither touches the audio again nor calls the
    // listeners a second time.
    if (state == PlayerGetPauseState())
        return state;
    if (GetBuildSettingsIfLoaded() == nullptr)
        return kPlayerRunning;
    PauseAudioForPlayerState(state);
    // The first frame after the pause advances by the fixed pause step, not
    // by the time spent paused.
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetPauseFlag();
    if (state == kPlayerPaused)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->ReleaseCursorForPause();
    }
    // Stored before the callbacks, so a listener that asks for the pause state already gets the
    // new one.
    PlayerSetRunState(state);
    if (sendCallbacks)
        GlobalCallbacks::Get().pauseStateChanged.Invoke(state == kPlayerPaused);
    return state;
}

void NotifyApplicationFocus(bool focused)
{
    const BuildSettings* build = GetBuildSettingsIfLoaded();
    if (build == nullptr)
        return;
    if (!focused)
        IgnorePlatformFocusHook();
    // The comparison is strict: a build at exactly 1.0.0 closes the gate. The result holds until
    // ResetFocusMessageGate.
    if (s_FocusGate == kFocusGateUnknown)
        s_FocusGate = build->GetNumericVersion() > ParseVersionNumbers(kFocusMessageVersion) ? kFocusGateOpen : kFocusGateClosed;
    if (s_FocusGate != kFocusGateOpen)
        return;
    MessageData data;
    data.type = MessageIdentifier::kBoolParameter;
    data.data = focused ? 1 : 0;
    SendMessageToAllGameObjects(kOnApplicationFocus, data);
}

void ResetFocusMessageGate()
{
    s_FocusGate = kFocusGateUnknown;
}

bool PlayerAskQuit(bool force)
{
    (void)force;
    if (GetManagerFromContext(kPlayerSettings) == nullptr)
        return true;

    if (Object* input = GetManagerFromContext(kInputManager))
        static_cast<InputManager*>(input)->SetShouldQuit(true);
    MessageData noArgument;
    SendMessageToAllGameObjects(kOnApplicationQuit, noArgument);

    if (IAudio* audio = GetIAudio())
    {
        StopAllAudioSources();
        audio->VideoTexturesOnQuit();
    }
    const int networkSlots[] = {kNetworkManager, kMasterServerInterface};
    for (int slot : networkSlots)
    {
        if (Object* manager = GetManagerFromContext(slot))
            static_cast<GameManager*>(manager)->NetworkOnApplicationQuit();
    }

    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->ReleaseCursorForShutdown();
    // Comes after the quit messages, so loads queued by their handlers are finished too.
    StopPreloadManager();
    return true;
}
