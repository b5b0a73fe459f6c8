#pragma once

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/Coroutine.h"

// The share sheet's facade. This platform has no share service: both
// queries answer false and every share does nothing, so the screens always
// take their paths for sharing not being available.
struct ShareFacade : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ShareFacade";
    static constexpr const char* kTextA = "Kemra";
    static constexpr const char* kTextB = "https://www.example.com/kemra";
    static constexpr const char* kTextAfterInit = "kemra-share";

    static int32_t modeA;
    static int32_t pendingScore;
    static bool requestedFlag;
    static covane::String* textA;
    static covane::String* textB;
    static float valueA;
    static covane::String* textC;
    static covane::Object* target;

    // The texts' first values, made on the class's first use (the number
    // fields start at theirs); ResetState puts every field back to it, for
    // a new script runtime.
    static void EnsureTexts();
    static void ResetState();
    static void Init();
    static bool IsAvailable() { return false; }
    static bool ShareText() { return false; }
    static void ShareResult(covane::String*) {}
    static void ShareScore(int32_t) {}
    static void ShareImage(int32_t) {}
    static void ShareScreenshot(bool) {}
    static void ShareApp() {}
    static void ShareOptions() {}
    static void SetRequested(bool requested);
    static void SetTarget(covane::Object* value) { target = value; }
    static covane::CoroutineEnumerator* CreateRoutine();
};
