/*
 * Relays notifications arriving at this component to another object under the same name. Each
 * handler pairs one flag with one message name and hands both to Forward, which makes the flag and
 * target checks for all of them. Nothing is stored between calls, so changing a flag or the target
 * takes effect with the next notification. Since the names do not change, a forwarder on the
 * target can pass them on again.
 */
#include "Game/UIKit/UIForwardEvents.h"

#include "Game/ScriptCalls.h"

void UIForwardEvents::Forward(bool flag, const char* name, covane::Object* argument)
{
    // Both tests come before the name string is made, so a notification that is switched off or
    // has no target makes no string.
    if (!flag || !target)
        return;
    // ReceiverOptional keeps a target without a method of that name from being reported as an
    // error.
    target->SendMessage(covane::StringNew(name), argument, KemraEngine::SendMessageOptions::ReceiverOptional);
}

void UIForwardEvents::OnHover(bool isOver)
{
    // The bool is boxed because a message carries its argument as an object.
    Forward(onHover, "OnHover", Game::Box(isOver));
}

void UIForwardEvents::OnPress(bool pressed)
{
    Forward(onPress, "OnPress", Game::Box(pressed));
}

void UIForwardEvents::OnClick()
{
    Forward(onClick, "OnClick", nullptr);
}

void UIForwardEvents::OnExtraClick()
{
    Forward(onExtraClick, "OnExtraClick", nullptr);
}

void UIForwardEvents::OnSelect(bool selected)
{
    Forward(onSelect, "OnSelect", Game::Box(selected));
}

void UIForwardEvents::OnDrag(KemraEngine::Vector2 delta)
{
    Forward(onDrag, "OnDrag", Game::Box(delta));
}

void UIForwardEvents::OnDrop(KemraEngine::GameObject* go)
{
    // Already an object, so it goes on as it is; a null one is sent like a message without
    // argument.
    Forward(onDrop, "OnDrop", go);
}

void UIForwardEvents::OnInput(covane::String* text)
{
    Forward(onInput, "OnInput", text);
}

void UIForwardEvents::OnSubmit()
{
    Forward(onSubmit, "OnSubmit", nullptr);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIForwardEvents, target, kFieldPublic),
    COVANE_FIELD(UIForwardEvents, onHover, kFieldPublic),
    COVANE_FIELD(UIForwardEvents, onPress, kFieldPublic),
    COVANE_FIELD(UIForwardEvents, onClick, kFieldPublic),
    COVANE_FIELD(UIForwardEvents, onExtraClick, kFieldPublic),
    COVANE_FIELD(UIForwardEvents, onSelect, kFieldPublic),
    COVANE_FIELD(UIForwardEvents, onDrag, kFieldPublic),
    COVANE_FIELD(UIForwardEvents, onDrop, kFieldPublic),
    COVANE_FIELD(UIForwardEvents, onInput, kFieldPublic),
    COVANE_FIELD(UIForwardEvents, onSubmit, kFieldPublic),
};
// The handlers are registered under their message names, which is how a message sent by name finds
// them.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UIForwardEvents, OnHover, kMethodPrivate),
    COVANE_METHOD(UIForwardEvents, OnPress, kMethodPrivate),
    COVANE_METHOD(UIForwardEvents, OnClick, kMethodPrivate),
    COVANE_METHOD(UIForwardEvents, OnExtraClick, kMethodPrivate),
    COVANE_METHOD(UIForwardEvents, OnSelect, kMethodPrivate),
    COVANE_METHOD(UIForwardEvents, OnDrag, kMethodPrivate),
    COVANE_METHOD(UIForwardEvents, OnDrop, kMethodPrivate),
    COVANE_METHOD(UIForwardEvents, OnInput, kMethodPrivate),
    COVANE_METHOD(UIForwardEvents, OnSubmit, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIForwardEventsClass, With(Game::DeclareGameClass("UIForwardEvents", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIForwardEvents)), kFields, kMethods))
}
