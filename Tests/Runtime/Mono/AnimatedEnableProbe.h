#pragma once

#include "ScriptAPI/core/Behaviours.h"

// A script component of "KemraTests.dll" that a clip switches off: it keeps
// the time of its last Update and logs it when it is disabled,
// "AnimatedEnable: last Update at <t>, deltaTime <d>", and again when its
// object goes, "AnimatedEnable: updates ended at <t>", so a run shows that no
// Update came after the switch.
namespace kemratests
{
struct AnimatedEnableProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.AnimatedEnableProbe";
    float lastUpdate;
    float lastDeltaTime;

    void Update();
    void OnDisable();
    void OnDestroy();
};
}
