/*
 * Announces a scene in the message log and then loads it by name, with a default name set at
 * construction.
 */
#include "Game/Screens/LevelLoadButton.h"

#include <string>

#include "Game/Screens/MessageLog.h"
#include "ScriptAPI/core/Application.h"

void LevelLoadButton::Construct()
{
    levelName = covane::StringNew(kDefaultLevel);
}

void LevelLoadButton::OnClick()
{
    // A null name is turned into an empty one for the message only; the load below gets levelName
    // itself. With the default the post reads "Loading level1...".
    const std::string name = levelName != nullptr ? covane::StringToUTF8(levelName) : std::string();
    MessageLog::Post(covane::StringNew((kMessagePrefix + name + kMessageSuffix).c_str()));
    KemraEngine::Application::LoadLevelNamed(levelName);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {COVANE_FIELD(LevelLoadButton, levelName, kFieldPublic)};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &LevelLoadButton::Construct, kMethodPublic),
    COVANE_METHOD(LevelLoadButton, OnClick, kMethodPublic),
};
KEMRA_GAME_CLASS(LevelLoadButtonClass, With(Game::DeclareGameClass("LevelLoadButton", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(LevelLoadButton)), kFields, kMethods))
}
