#include "ScriptAPI/core/Playable.h"

namespace KemraEngine
{
namespace Experimental
{
namespace Director
{
namespace
{
using namespace covane;

constexpr FieldDef kPlayableFields[] = {
    COVANE_FIELD(Playable, m_Ptr, kFieldPrivate),
};
KEMRA_ENGINE_CLASS(Playable, WithFields(DeclareEngineClass("KemraEngine.Experimental.Director", "Playable",
    "System.Object", kTypePublic, sizeof(Playable)), kPlayableFields))

constexpr FieldDef kFrameDataFields[] = {
    COVANE_FIELD(FrameData, m_FrameID, kFieldPrivate),
    COVANE_FIELD(FrameData, m_Time, kFieldPrivate),
    COVANE_FIELD(FrameData, m_LastTime, kFieldPrivate),
    COVANE_FIELD(FrameData, m_TimeScale, kFieldPrivate),
};
KEMRA_ENGINE_CLASS(FrameData, WithFields(DeclareEngineClass("KemraEngine.Experimental.Director", "FrameData",
    "System.ValueType", kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(FrameData)), kFrameDataFields))
}
}
}
}
