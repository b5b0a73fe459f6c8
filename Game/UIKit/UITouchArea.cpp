/*
 * Turns pointer events on an invisible area into touch events for TouchTiltInput, with dragOffset
 * as the running position between them. Events that arrive while no input is live are not passed
 * on.
 */
#include "Game/UIKit/UITouchArea.h"

#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UISprite.h"

void UITouchArea::Start()
{
    // The area catches touches through its collider and draws nothing.
    UISprite* sprite = get_gameObject()->GetComponentInChildren<UISprite>(false);
    if (Game::IsLive(sprite))
        sprite->set_enabled(false);
}

void UITouchArea::OnPress(bool isPressed)
{
    // Cleared before the input is looked up, so the sum restarts with each press even if no input
    // is live.
    dragOffset = KemraEngine::Vector2(0.0f, 0.0f);
    TouchTiltInput* input = TouchTiltInput::Instance;
    if (!Game::IsLive(input))
        return;
    if (isPressed)
        input->OnTouchDown(dragOffset.x, dragOffset.y);
    else
        input->OnTouchUp(dragOffset.x, dragOffset.y);
}

void UITouchArea::OnDrag(KemraEngine::Vector2 delta)
{
    // Adds up the movement since the press: drags of (3, 0) and (2, -1) are sent as (3, 0) and
    // then (5, -1).
    dragOffset = KemraEngine::Vector2(dragOffset.x + delta.x, dragOffset.y + delta.y);
    if (Game::IsLive(TouchTiltInput::Instance))
        TouchTiltInput::Instance->OnTouchMove(dragOffset.x, dragOffset.y);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {COVANE_FIELD(UITouchArea, dragOffset, kFieldPrivate | kFieldNotSerialized)};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UITouchArea, Start, kMethodPrivate),
    COVANE_METHOD(UITouchArea, OnPress, kMethodPrivate),
    COVANE_METHOD(UITouchArea, OnDrag, kMethodPrivate),
};
KEMRA_GAME_CLASS(UITouchAreaClass, With(Game::DeclareGameClass("UITouchArea", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UITouchArea)), kFields, kMethods))
}
