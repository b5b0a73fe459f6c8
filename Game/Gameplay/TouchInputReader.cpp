/*
 * Polls the input once per frame and passes what it finds to a single target. The touch is handled
 * first and does not end the update, so a frame with both a touch and a mouse event hands on both.
 */
#include "Game/Gameplay/TouchInputReader.h"

#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/input/Input.h"

using KemraEngine::Input;
using KemraEngine::TouchPhase;

TouchTiltInput* TouchInputReader::Target()
{
    // Asked for only when there is an event to deliver, so an unset target raises at the first
    // touch or click and not at start.
    if (!target)
        Game::RaiseNullReference();
    return target.Get();
}

void TouchInputReader::Update()
{
    if (Input::get_touchCount() >= 1)
    {
        const KemraEngine::Touch touch = Input::GetTouch(0);
        const float x = touch.position.x;
        const float y = touch.position.y;
        switch (touch.phase)
        {
        case TouchPhase::Began: Target()->OnTouchDown(x, y); break;
        case TouchPhase::Moved: Target()->OnTouchMove(x, y); break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled: Target()->OnTouchUp(x, y); break;
        case TouchPhase::Stationary: break;
        }
    }
    const KemraEngine::Vector3 mouse = Input::get_mousePosition();
    if (Input::GetMouseButtonDown(0))
    {
        Target()->OnTouchDown(mouse.x, mouse.y);
        mouseHeld = true;
        // The press frame sends the down event alone; moves for a held button begin with the next
        // frame.
        return;
    }
    if (Input::GetMouseButtonUp(0))
    {
        Target()->OnTouchUp(mouse.x, mouse.y);
        mouseHeld = false;
    }
    else if (mouseHeld)
        Target()->OnTouchMove(mouse.x, mouse.y);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TouchInputReader, target, kFieldPublic),
    COVANE_FIELD(TouchInputReader, mouseHeld, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(TouchInputReader, Start, kMethodPrivate),
    COVANE_METHOD(TouchInputReader, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(TouchInputReaderClass, With(Game::DeclareGameClass("TouchInputReader",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(TouchInputReader)), kFields, kMethods))
}
