/*
 * Swaps the sprite of a target widget as the pointer hovers over or presses the button. Awake
 * settles the target, Start shows the normal sprite, and the hover and press handlers choose
 * another by name; all changes go through Show.
 */
#include "Game/UIKit/UIImageButton.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UISprite.h"

void UIImageButton::Awake()
{
    // A target already assigned is kept; the search includes inactive children.
    if (!Game::IsLive(target))
        target = get_gameObject()->GetComponentInChildren<UISprite>(true);
}

void UIImageButton::Start()
{
    Show(normalSprite);
}

void UIImageButton::OnHover(bool isOver)
{
    // Messages also reach disabled components, so the handler checks for itself.
    if (get_enabled())
        Show(isOver ? hoverSprite : normalSprite);
}

void UIImageButton::OnPress(bool isPressed)
{
    if (get_enabled())
        Show(isPressed ? pressedSprite : normalSprite);
}

void UIImageButton::Show(covane::String* spriteName)
{
    if (!Game::IsLive(target))
        return;
    // The name is set first so that the pixel-perfect step works with the new sprite.
    target->SetSpriteName(spriteName);
    target->MakePixelPerfect();
}

namespace
{
using namespace covane;

constexpr FieldDef kImageFields[] = {
    COVANE_FIELD(UIImageButton, target, kFieldPublic),
    COVANE_FIELD(UIImageButton, normalSprite, kFieldPublic),
    COVANE_FIELD(UIImageButton, hoverSprite, kFieldPublic),
    COVANE_FIELD(UIImageButton, pressedSprite, kFieldPublic),
};
constexpr MethodDef kImageMethods[] = {
    COVANE_METHOD(UIImageButton, Awake, kMethodPrivate),
    COVANE_METHOD(UIImageButton, Start, kMethodPrivate),
    COVANE_METHOD(UIImageButton, OnHover, kMethodPrivate),
    COVANE_METHOD(UIImageButton, OnPress, kMethodPrivate),
    COVANE_METHOD(UIImageButton, Show, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIImageButtonClass, With(Game::DeclareGameClass("UIImageButton", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIImageButton)), kImageFields, kImageMethods))
}
