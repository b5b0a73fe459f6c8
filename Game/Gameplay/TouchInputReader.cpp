#include "Game/Gameplay/TouchInputReader.h"

#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/input/Input.h"

using KemraEngine::Input;
using KemraEngine::TouchPhase;

void TouchInputReader::Update()
{
    TouchTiltInput* input = TouchTiltInput::Instance;
    if (!Game::IsLive(input))
        return;
    if (Input::get_touchCount() > 0)
    {
        const KemraEngine::Touch touch = Input::GetTouch(0);
        const float x = touch.position.x;
        const float y = touch.position.y;
        switch (touch.phase)
        {
        case TouchPhase::Began: input->OnTouchDown(x, y); break;
        case TouchPhase::Moved: input->OnTouchMove(x, y); break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled: input->OnTouchUp(x, y); break;
        case TouchPhase::Stationary: break;
        }
    }
    const KemraEngine::Vector3 mouse = Input::get_mousePosition();
    if (Input::GetMouseButtonDown(0))
        input->OnTouchDown(mouse.x, mouse.y);
    else if (Input::GetMouseButtonUp(0))
        input->OnTouchUp(mouse.x, mouse.y);
    else if (Input::GetMouseButton(0))
        input->OnTouchMove(mouse.x, mouse.y);
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {
    COVANE_METHOD(TouchInputReader, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(TouchInputReaderClass, WithMethods(Game::DeclareGameClass("TouchInputReader",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(TouchInputReader)), kMethods))
}
