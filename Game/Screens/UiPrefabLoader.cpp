#include "Game/Screens/UiPrefabLoader.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UITexture.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

namespace
{
void LogError(const std::string& text)
{
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
}

covane::String* EntryAt(covane::Array* list, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= covane::ArrayLength(list))
        return nullptr;
    return static_cast<covane::String*>(covane::ArrayGetObject(list, static_cast<size_t>(index)));
}
}

void UiPrefabLoader::LoadLocalized(UILocalize* localize, int32_t index)
{
    if (!Game::IsLive(localize))
        return;
    if (index < 0 || static_cast<size_t>(index) >= covane::ArrayLength(keys))
    {
        LogError("UiPrefabLoader: no localisation key at index " + std::to_string(index));
        return;
    }
    localize->key = EntryAt(keys, index);
    localize->language = covane::StringNew("");
    localize->OnLocalize(Localization::get_Instance());
}

void UiPrefabLoader::LoadTexture(UITexture* widget, int32_t index)
{
    if (!Game::IsLive(widget))
        return;
    if (index < 0 || static_cast<size_t>(index) >= covane::ArrayLength(materialNames))
    {
        LogError("UiPrefabLoader: no material name at index " + std::to_string(index));
        return;
    }
    covane::String* name = EntryAt(materialNames, index);
    if (covane::StringLength(name) == 0)
    {
        LogError("UiPrefabLoader: the material name at index " + std::to_string(index) + " is empty");
        return;
    }
    static covane::Class* materialClass = covane::ClassFromFullName(KemraEngine::Material::kScriptTypeName);
    KemraEngine::Object* resource = KemraEngine::Resources::Load(name);
    if (!Game::IsLive(resource) || !covane::ObjectIsInstanceOf(resource, materialClass))
    {
        LogError("UiPrefabLoader: " + covane::StringToUTF8(name) + " is not a material");
        return;
    }
    KemraEngine::Object* previous = widget->CallGetMaterial();
    if (Game::IsLive(previous))
        KemraEngine::Object::DestroyNow(previous);
    widget->CallSetMaterial(KemraEngine::Object::Instantiate(resource));
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(UiPrefabLoader, keys, "System.String[]", kFieldPublic),
    COVANE_FIELD_TYPED(UiPrefabLoader, materialNames, "System.String[]", kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UiPrefabLoader, LoadLocalized, kMethodPublic),
    COVANE_METHOD(UiPrefabLoader, LoadTexture, kMethodPublic),
};
KEMRA_GAME_CLASS(UiPrefabLoaderClass, With(Game::DeclareGameClass("UiPrefabLoader", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UiPrefabLoader)), kFields, kMethods))
}
