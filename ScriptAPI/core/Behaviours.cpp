#include "ScriptAPI/core/Behaviours.h"

namespace KemraEngine
{
namespace
{
using namespace covane;

KEMRA_ENGINE_CLASS(Component, DeclareEngineClass("KemraEngine", "Component", "KemraEngine.Object", kTypePublic,
    sizeof(Component)))
KEMRA_ENGINE_CLASS(Behaviour, DeclareEngineClass("KemraEngine", "Behaviour", "KemraEngine.Component", kTypePublic,
    sizeof(Behaviour)))
KEMRA_ENGINE_CLASS(MonoBehaviour, DeclareEngineClass("KemraEngine", "MonoBehaviour", "KemraEngine.Behaviour",
    kTypePublic | kTypeSerializable, sizeof(MonoBehaviour)))
KEMRA_ENGINE_CLASS(ScriptableObject, DeclareEngineClass("KemraEngine", "ScriptableObject", "KemraEngine.Object",
    kTypePublic | kTypeSerializable, sizeof(ScriptableObject)))
KEMRA_ENGINE_CLASS(StateMachineBehaviour, DeclareEngineClass("KemraEngine", "StateMachineBehaviour",
    "KemraEngine.ScriptableObject", kTypePublic | kTypeSerializable, sizeof(StateMachineBehaviour)))
}
}
