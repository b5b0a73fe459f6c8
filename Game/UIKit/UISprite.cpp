#include "Game/UIKit/UISprite.h"

void UISprite::SetSpriteName(covane::String* value)
{
    if (covane::StringEquals(spriteName, value))
        return;
    spriteName = value;
    changed = true;
}

void UISprite::SetAtlas(KemraEngine::Object* value)
{
    if (KemraEngine::Object::CompareBaseObjects(atlas.Get(), value))
        return;
    atlas = value;
    changed = true;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UISprite, spriteName, kFieldPublic),
    COVANE_FIELD(UISprite, atlas, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UISprite::Construct, kMethodPublic),
    COVANE_METHOD(UISprite, GetSpriteName, kMethodPublic),
    COVANE_METHOD(UISprite, SetSpriteName, kMethodPublic),
    COVANE_METHOD(UISprite, SetAtlas, kMethodPublic),
};
KEMRA_GAME_CLASS(UISpriteClass, With(Game::DeclareGameClass("UISprite", "UIWidget", kTypePublic | kTypeSerializable,
    sizeof(UISprite)), kFields, kMethods))
}
