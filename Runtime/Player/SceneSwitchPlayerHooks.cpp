#include "Runtime/Player/SceneSwitchPlayerHooks.h"

#include "Runtime/Audio/IAudio.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/SceneSwitchHooks.h"

namespace
{
void NotifyAudioOfSceneChange()
{
    if (IAudio* audio = GetIAudio())
        audio->OnSceneChange();
}

void ResetLevelLoadTime()
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetLevelLoadTime();
}

const SceneSwitchHooks kHooks = {&NotifyAudioOfSceneChange, &ResetLevelLoadTime};
}

void InstallSceneSwitchPlayerHooks()
{
    SetSceneSwitchHooks(&kHooks);
}
