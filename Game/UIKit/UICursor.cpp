/*
 * Places a sprite at the mouse position every frame and lets static calls swap its image. Start
 * remembers the sprite's first atlas and name, Set replaces them on the current instance, and
 * Clear puts them back through Set. Awake claims the instance but the sprite is found in Start, so
 * Set has no effect between the two.
 */
#include "Game/UIKit/UICursor.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Mathf;
using KemraEngine::Vector3;

UICursor* UICursor::instance = nullptr;

void UICursor::Awake()
{
    instance = this;
}

void UICursor::OnDestroy()
{
    // A cursor woken later has taken the entry points: leave them to it.
    if (instance == this)
        instance = nullptr;
}

void UICursor::Start()
{
    cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
    sprite = get_gameObject()->GetComponentInChildren<UISprite>(true);
    if (Game::IsLive(sprite))
    {
        defaultAtlas = sprite->GetAtlas();
        defaultSpriteName = sprite->GetSpriteName();
        sprite->SetDepth(kCursorDepth);
    }
    // A camera assigned beforehand is kept; otherwise the one for this object's layer is looked
    // up.
    if (!Game::IsLive(uiCamera))
        uiCamera = UiTools::CameraForLayer(get_gameObject()->get_layer());
}

void UICursor::Update()
{
    if (!Game::IsLive(sprite) || !Game::IsLive(sprite->GetAtlas()))
        return;
    Vector3 p = KemraEngine::Input::get_mousePosition();
    const float width = static_cast<float>(KemraEngine::Screen::get_width());
    const float height = static_cast<float>(KemraEngine::Screen::get_height());
    if (Game::IsLive(uiCamera))
    {
        // Pixels become fractions of the screen: x 200 on a width of 800 gives 0.25. Clamping
        // holds the cursor at the edge when the pointer leaves the window.
        p.x = Mathf::Clamp01(p.x / width);
        p.y = Mathf::Clamp01(p.y / height);
        cachedTransform->set_position(uiCamera->ViewportToWorldPoint(p));
        // The offset works on the local position, so it can be applied only once the world
        // position is set.
        if (uiCamera->get_orthographic())
            cachedTransform->set_localPosition(UiMath::ApplyHalfPixelOffsetScaled(
                cachedTransform->get_localPosition(), cachedTransform->get_localScale()));
    }
    else
    {
        // Without a camera the origin moves to the screen centre: x 200 on a width of 800 becomes
        // -200.
        p.x -= width * 0.5f;
        p.y -= height * 0.5f;
        cachedTransform->set_localPosition(
            UiMath::ApplyHalfPixelOffsetScaled(p, cachedTransform->get_localScale()));
    }
}

void UICursor::Set(UIAtlas* atlas, covane::String* spriteName)
{
    if (!Game::IsLive(instance) || !Game::IsLive(instance->sprite))
        return;
    instance->sprite->SetAtlas(atlas);
    instance->sprite->SetSpriteName(spriteName);
    instance->sprite->MakePixelPerfect();
    // Placed at once instead of on the next frame, and last, because Update reads the sprite's
    // atlas and the cursor's scale.
    instance->Update();
}

void UICursor::Clear()
{
    if (Game::IsLive(instance))
        Set(instance->defaultAtlas.Get(), instance->defaultSpriteName);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(UICursor, instance, kFieldPublic),
    COVANE_FIELD(UICursor, uiCamera, kFieldPublic),
    COVANE_FIELD(UICursor, cachedTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UICursor, sprite, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UICursor, defaultAtlas, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UICursor, defaultSpriteName, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UICursor, Awake, kMethodPrivate),
    COVANE_METHOD(UICursor, OnDestroy, kMethodPrivate),
    COVANE_METHOD(UICursor, Start, kMethodPrivate),
    COVANE_METHOD(UICursor, Update, kMethodPrivate),
    COVANE_METHOD(UICursor, Set, kMethodPublic | kMethodStatic),
    COVANE_METHOD(UICursor, Clear, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(UICursorClass, With(Game::DeclareGameClass("UICursor", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UICursor)), kFields, kMethods))
}
