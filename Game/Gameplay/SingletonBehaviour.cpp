#include "Game/Gameplay/SingletonBehaviour.h"

namespace singleton
{
void LogError(const char* prefix, const char* typeName, const char* suffix)
{
    KemraEngine::Debug::LogErrorMessage(covane::StringNew((std::string(prefix) + typeName + suffix).c_str()));
}
}

namespace
{
using namespace covane;

// The family's definition; each closed type registers its own class by
// full name (KEMRA_SINGLETON_CLASS), so its static is its own.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(SingletonBehaviour<KemraEngine::MonoBehaviour>, registerAsInstance, kFieldPublic),
};
KEMRA_GAME_CLASS(SingletonBehaviourClass, [] {
    ClassDef def = WithFields(Game::DeclareGameClass("SingletonBehaviour`1", "KemraEngine.MonoBehaviour",
        kTypePublic | kTypeSerializable | kTypeAbstract, sizeof(SingletonBehaviour<KemraEngine::MonoBehaviour>)), kFields);
    def.genericParamCount = 1;
    return def;
}())
}
