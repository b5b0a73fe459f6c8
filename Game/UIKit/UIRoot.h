#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"

// The top of a UI hierarchy: scales it by 2 / height, so that under a UI
// camera of orthographic size 1 one local unit is one pixel of that height.
// The height is the screen's when automatic, else the manual one.
struct UIRoot : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIRoot";
    struct RootList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<UIRoot>";
    };

    bool automatic;
    int32_t manualHeight;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;

    // The enabled roots, in the order they were enabled.
    static RootList* list;

    void Construct();

    // Sends the message (no receiver required) to every live root and all
    // objects below it; the second form with an argument, which it needs.
    static void Broadcast(covane::String* message);
    static void BroadcastWith(covane::String* message, covane::Object* argument);
    static RootList* Roots();

    // The height the root scales to: the screen's when automatic.
    int32_t GetActiveHeight();

    void OnEnable();
    void OnDisable();
    void Start();
    void Update();
};
