#include "ScriptAPI/core/EngineAssembly.h"

namespace KemraEngine
{
namespace
{
using namespace covane;

constexpr FieldDef kObjectFields[] = {
    COVANE_FIELD(ScriptingEngineObject, instanceID, kFieldPrivate),
    COVANE_FIELD(ScriptingEngineObject, cachedPtr, kFieldPrivate),
};
KEMRA_ENGINE_CLASS(Object, WithFields(DeclareEngineClass("KemraEngine", "Object", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(Object)), kObjectFields))

KEMRA_ENGINE_CLASS(KemraException, DeclareEngineClass("KemraEngine", "KemraException", "System.Exception",
    kTypePublic | kTypeSerializable, sizeof(KemraException)))
}
}
