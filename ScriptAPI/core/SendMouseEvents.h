#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.SendMouseEvents: once a frame the player hit-tests the pointer
// against what every camera shows and sends script components the seven
// mouse messages by name. Index 0 of the hit arrays is the GUI element hit
// through a camera's GUI layer, 1 the 3D hit, 2 the 2D hit. Main thread only.
namespace KemraEngine
{
struct Camera;
struct GameObject;

struct SendMouseEvents : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SendMouseEvents";

    struct HitInfo
    {
        GameObject* target;
        Camera* camera;
        static constexpr const char* kScriptTypeName = "KemraEngine.SendMouseEvents/HitInfo";

        // Sent to the target with no value, ReceiverOptional; a target
        // destroyed since the hit was taken gets nothing.
        void SendMessage(covane::String* name);
        // Both target and camera are live engine objects.
        static bool op_Implicit(HitInfo exists);
        static bool Compare(HitInfo lhs, HitInfo rhs);
    };

    static bool mouseUsed;
    static covane::Array* lastHit;      // HitInfo[3]
    static covane::Array* mouseDownHit; // HitInfo[3]
    static covane::Array* currentHit;   // HitInfo[3]
    static covane::Array* cameras;      // Camera[], reused while the count stays

    static void StaticConstruct();
    // Called by the immediate-mode GUI after a pass that used the pointer.
    static void SetMouseMoved();
    // Called by the player loop with 1: cameras drawing into a texture are
    // then skipped.
    static void DoSendMouseEvents(int32_t skipRTCameras);
    static void SendEvents(int32_t i, HitInfo hit);
};
static_assert(sizeof(SendMouseEvents::HitInfo) == 16, "a hit is two references");
}
