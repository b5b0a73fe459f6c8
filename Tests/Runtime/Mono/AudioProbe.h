#pragma once

#include "ScriptAPI/core/Audio.h"
#include "ScriptAPI/core/Behaviours.h"

// A script component of "KemraTests.dll" that plays its stored clip once on
// its game object's audio source at half volume when it starts, and logs
// "AudioProbe: playing <seconds> s" (or what was missing).
namespace kemratests
{
struct AudioProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.AudioProbe";
    KemraEngine::AudioClip* clip;
    void Start();
};
}
