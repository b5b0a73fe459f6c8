#include "Game/Screens/ResolutionFitter.h"

#include "ScriptAPI/core/Screen.h"

float ResolutionFitter::resolutionDivisor = 1.0f;

int32_t ResolutionFitter::GetScreenWidth()
{
    return KemraEngine::Screen::get_width();
}

int32_t ResolutionFitter::GetScreenHeight()
{
    return KemraEngine::Screen::get_height();
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {COVANE_STATIC_FIELD(ResolutionFitter, resolutionDivisor, kFieldPublic)};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ResolutionFitter, GetScreenWidth, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ResolutionFitter, GetScreenHeight, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(ResolutionFitterClass, With(Game::DeclareGameClass("ResolutionFitter", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ResolutionFitter)), kFields, kMethods))
}
