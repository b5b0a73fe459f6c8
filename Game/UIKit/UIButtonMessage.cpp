#include "Game/UIKit/UIButtonMessage.h"

void UIButtonMessage::OnClick()
{
    if (!target || functionName == nullptr)
        return;
    target->SendMessage(functionName, get_gameObject(), KemraEngine::SendMessageOptions::ReceiverOptional);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIButtonMessage, target, kFieldPublic),
    COVANE_FIELD(UIButtonMessage, functionName, kFieldPublic),
};
constexpr MethodDef kMethods[] = {COVANE_METHOD(UIButtonMessage, OnClick, kMethodPublic)};
KEMRA_GAME_CLASS(UIButtonMessageClass, With(Game::DeclareGameClass("UIButtonMessage", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIButtonMessage)), kFields, kMethods))
}
