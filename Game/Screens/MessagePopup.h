#pragma once

#include "Game/GameAssembly.h"

// The on-screen message popup as the run's helpers call it: a message shown
// when a popup exists in the scene, dropped otherwise.
struct MessagePopup : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MessagePopup";

    // The message on show; null until one is shown.
    covane::String* message;

    static MessagePopup* Instance;

    void Awake() { Instance = this; }
    static void Show(covane::String* text);
};
