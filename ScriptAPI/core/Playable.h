#pragma once

#include <cstddef>
#include <cstdint>

#include "ScriptAPI/core/EngineAssembly.h"

// The script side of playable graphs: the base of script playables, whose
// first field is the engine node behind it (null once released), and the
// frame value its callbacks receive. Their members come with the director's
// script interface.
namespace KemraEngine
{
namespace Experimental
{
namespace Director
{
struct Playable : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Experimental.Director.Playable";
    void* m_Ptr;
};
static_assert(offsetof(Playable, m_Ptr) == covane::kObjectHeaderSize, "the native pointer is the first field");

// The same layout as the engine's PlayableFrameData.
struct FrameData
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Experimental.Director.FrameData";
    int32_t m_FrameID;
    double m_Time;
    double m_LastTime;
    float m_TimeScale;
};
}
}
}
