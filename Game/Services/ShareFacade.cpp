#include "Game/Services/ShareFacade.h"

#include "Game/ScriptCalls.h"

bool ShareFacade::initialised = false;
int32_t ShareFacade::pendingScore = 0;

void ShareFacade::ShareResult(covane::String*)
{
    Game::LogDebug("ShareFacade: ShareResult");
}

void ShareFacade::ShareImage(int32_t)
{
    Game::LogDebug("ShareFacade: ShareImage");
}

void ShareFacade::ShareScore(int32_t)
{
    Game::LogDebug("ShareFacade: ShareScore");
}

void ShareFacade::ShareScreenshot(bool)
{
    Game::LogDebug("ShareFacade: ShareScreenshot");
}

bool ShareFacade::ShareText()
{
    Game::LogDebug("ShareFacade: ShareText");
    return false;
}

void ShareFacade::ShareOptions()
{
    Game::LogDebug("ShareFacade: ShareOptions");
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(ShareFacade, initialised, kFieldPublic),
    COVANE_STATIC_FIELD(ShareFacade, pendingScore, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ShareFacade, Init, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ShareFacade, IsAvailable, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ShareFacade, ShareResult, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ShareFacade, ShareImage, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ShareFacade, ShareScore, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ShareFacade, ShareScreenshot, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ShareFacade, ShareText, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ShareFacade, ShareOptions, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(ShareFacadeClass, With(Game::DeclareGameClass("ShareFacade", "System.Object",
    kTypePublic | kTypeSealed, sizeof(ShareFacade)), kFields, kMethods))
}
