#pragma once

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/GameObject.h"

// A pooled on-screen popup (a widget hierarchy, such as a score) that
// grows, rises 80 px and fades out over one second, then goes back to its
// pool.
struct EffectSpawner : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "EffectSpawner";
    static constexpr const char* kPrefabPath = "Popups/ScorePopup";
    static constexpr const char* kPoolName = "Popups";
    static constexpr float kSeconds = 1.0f;
    static constexpr float kRise = 80.0f;

    static KemraEngine::GameObject* prefab;

    // A popup from the popup pool.
    static EffectSpawner* Spawn();
    // Shows the popup at the screen point (its z kept) and starts its second.
    void Show(float x, float y);
    // The popup's second: three tweens that play once, one second of game
    // time, then the popup goes back to its pool.
    covane::CoroutineEnumerator* Routine();
    KemraEngine::Coroutine* StartRoutine();
    // Hands the popup back to its pool.
    static void Release(EffectSpawner* popup);

    // Handlers the popup answers without effect.
    void OnSpawned() {}
    void OnDespawned() {}
    void OnEnable() {}
    void OnDisable() {}
    void OnDestroy() {}
};
