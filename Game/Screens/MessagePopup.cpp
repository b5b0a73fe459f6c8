/*
 * Keeps the latest popup to wake in a static reference and lets callers post a text through Show
 * without holding a popup themselves.
 */
#include "Game/Screens/MessagePopup.h"

MessagePopup* MessagePopup::Instance = nullptr;

void MessagePopup::Show(covane::String* text)
{
    // Instance is null until a popup's Awake has run; a text posted before that is lost, not
    // queued.
    if (KemraEngine::Object::op_Implicit(Instance))
        Instance->message = text;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(MessagePopup, message, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(MessagePopup, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(MessagePopup, Awake, kMethodPrivate),
    COVANE_METHOD(MessagePopup, Show, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(MessagePopupClass, With(Game::DeclareGameClass("MessagePopup", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(MessagePopup)), kFields, kMethods))
}
