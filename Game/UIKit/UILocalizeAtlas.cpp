/*
 * Treats the localised text as a resource name, loads the atlas of that name and gives it to the
 * sprite on the same object. It is reached through the base class's CallLocalize, and reuses the
 * base's GetText and language field.
 */
#include "Game/UIKit/UILocalizeAtlas.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UISprite.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Resources.h"

void UILocalizeAtlas::Localize(Localization* localization)
{
    covane::String* name = GetText(localization);
    // GetText has already raised if the localisation is null, so it must stay ahead of this line.
    language = localization->GetCurrentLanguage();
    UIAtlas* atlas = KemraEngine::ScriptCast<UIAtlas>(
        KemraEngine::Resources::Load(name, KemraEngine::TypeOf<UIAtlas>()));
    UISprite* sprite = get_gameObject()->GetComponent<UISprite>();
    if (!Game::IsLive(sprite))
        Game::RaiseNullReference();
    sprite->SetAtlas(Game::IsLive(atlas) ? atlas : nullptr);
    sprite->CallMakePixelPerfect();
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UILocalizeAtlas::Construct, kMethodPublic),
    COVANE_METHOD(UILocalizeAtlas, Localize, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(UILocalizeAtlasClass, WithMethods(Game::DeclareGameClass("UILocalizeAtlas", "UILocalize",
    kTypePublic | kTypeSerializable, sizeof(UILocalizeAtlas)), kMethods))
}
