#include "Game/Gameplay/DebugDraw.h"

#include "ScriptAPI/core/Debug.h"

void DebugDraw::Assert(bool condition, covane::String* message)
{
    if (!condition)
        KemraEngine::Debug::LogErrorMessage(message);
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {COVANE_METHOD(DebugDraw, Assert, kMethodPublic | kMethodStatic)};
KEMRA_GAME_CLASS(DebugDrawClass, WithMethods(Game::DeclareGameClass("DebugDraw", "System.Object",
    kTypePublic | kTypeSealed, sizeof(DebugDraw)), kMethods))
}
