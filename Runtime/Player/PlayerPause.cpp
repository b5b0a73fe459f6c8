#include "Runtime/Player/PlayerPause.h"

#include <atomic>

#include "Runtime/Audio/IAudio.h"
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
}

uint32_t PlayerGetPauseState()
{
    return s_RunState.load(std::memory_order_acquire);
}

void PlayerSetRunState(uint32_t state)
{
    s_RunState.store(state, std::memory_order_release);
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
        audio->StopAll();
    const int networkSlots[] = {kNetworkManager, kMasterServerInterface};
    for (int slot : networkSlots)
    {
        if (Object* manager = GetManagerFromContext(slot))
            static_cast<GameManager*>(manager)->NetworkOnApplicationQuit();
    }

    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->ResetCursorState();
        screen->SetCursorInsideWindow(false);
    }
    StopPreloadManager();
    return true;
}
