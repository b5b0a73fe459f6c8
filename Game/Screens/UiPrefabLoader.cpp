/*
 * Passes requests for a localisation key or a material on to the ObjectiveLevel on the same
 * object. Both loaders first drop a target that is not live, then ask Level for the component and
 * do nothing more when it is missing.
 */
#include "Game/Screens/UiPrefabLoader.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/Screens/ObjectiveLevel.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UITexture.h"
#include "ScriptAPI/core/Debug.h"

// Searched anew on each call, not cached. The error carries the object's name, so a loader without
// its level can be found from the log.
ObjectiveLevel* UiPrefabLoader::Level()
{
    ObjectiveLevel* level = GetComponent<ObjectiveLevel>();
    if (Game::IsLive(level))
        return level;
    const std::string text = kNoLevelError + covane::StringToUTF8(get_gameObject()->get_name());
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
    return nullptr;
}

void UiPrefabLoader::LoadLocalized(UILocalize* localize, int32_t index)
{
    if (!Game::IsLive(localize))
        return;
    if (ObjectiveLevel* level = Level())
        level->LocalizeLabel(localize, index);
}

void UiPrefabLoader::LoadTexture(UITexture* widget, int32_t index)
{
    if (!Game::IsLive(widget))
        return;
    if (ObjectiveLevel* level = Level())
        level->ApplyMaterialAt(widget, index);
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UiPrefabLoader, LoadLocalized, kMethodPublic),
    COVANE_METHOD(UiPrefabLoader, LoadTexture, kMethodPublic),
};
KEMRA_GAME_CLASS(UiPrefabLoaderClass, WithMethods(Game::DeclareGameClass("UiPrefabLoader", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UiPrefabLoader)), kMethods))
}
