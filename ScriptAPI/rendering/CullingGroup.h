#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.CullingGroup: a script object owning a native culling group,
// whose visibility and distance-band changes the engine hands to
// `onStateChanged` in batches of 8-byte records. Dispose it on the main
// thread; the finaliser reports and releases a group left undisposed.
namespace KemraEngine
{
// The engine's event record, read in place: bytes 6 and 7 are not written.
struct CullingGroupEvent
{
    static constexpr const char* kScriptTypeName = "KemraEngine.CullingGroupEvent";
    static constexpr uint8_t kVisibleFlag = 0x80;
    static constexpr uint8_t kDistanceMask = 0x7F;

    int32_t m_Index;
    uint8_t m_PrevState;
    uint8_t m_ThisState;

    int32_t get_index() const { return m_Index; }
    bool get_isVisible() const { return (m_ThisState & kVisibleFlag) != 0; }
    bool get_wasVisible() const { return (m_PrevState & kVisibleFlag) != 0; }
    int32_t get_currentDistance() const { return m_ThisState & kDistanceMask; }
    int32_t get_previousDistance() const { return m_PrevState & kDistanceMask; }
};

struct CullingGroup : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.CullingGroup";

    // The native group; 0 once disposed. The engine reads the first field.
    void* nativeGroup;
    // Of the delegate type "KemraEngine.CullingGroup/StateChanged" (CullingGroupEvent).
    covane::Delegate* onStateChanged;

    void Dispose();
    void FinalizerFailure();
    static void Finalize(covane::Object* self);

    // Engine-invoked after a camera's culling with the group, the address of
    // its event buffer and the record count. A null group raises; no handler
    // or no records returns. The handler field is read afresh for each record.
    static void SendEvents(CullingGroup* group, void* events, int32_t count);
};
}
