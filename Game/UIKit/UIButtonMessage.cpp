/*
 * Turns pointer events on a button into a script message and recolours up to three widgets along
 * the way. Start records the rest colours, and Recolor switches between them and the highlights.
 * The event handlers compare `trigger` with the event and pass a match to CallSend, which picks
 * the Send of the object's script class. Both Send versions end in SendToTarget, which delivers to
 * one object or walks down the active hierarchy. UIButtonMessage2 prepares its target before that
 * last step.
 */
#include "Game/UIKit/UIButtonMessage.h"

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/Transform.h"

using KemraEngine::Color;

namespace
{
void RecolorWidget(UIWidget* widget, Color color)
{
    if (!Game::IsLive(widget))
        return;
    // Fading done elsewhere survives a recolour: the highlight (1, 1, 1, 1) on a widget with alpha
    // 0.4 is set as (1, 1, 1, 0.4).
    color.a = widget->GetColor().a;
    widget->SetColor(color);
}

// Every active transform under `root`, `root` first, each before its children.
void SendBelow(KemraEngine::Transform* root, covane::String* name, covane::Object* argument)
{
    KemraEngine::GameObject* go = root->get_gameObject();
    // An inactive object ends the walk for its whole branch, so active children below it get no
    // message.
    if (!go->get_active())
        return;
    go->SendMessage(name, argument, KemraEngine::SendMessageOptions::ReceiverOptional);
    // Counted after the object's own message, so children which that message adds are visited too.
    const int32_t count = root->get_childCount();
    for (int32_t i = 0; i < count; ++i)
        SendBelow(root->GetChild(i), name, argument);
}
}

void UIButtonMessage::Construct()
{
    highlightColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    highlightColorA = highlightColor;
    highlightColorB = highlightColor;
}

void UIButtonMessage::Start()
{
    ownWidget = get_gameObject()->GetComponent<UIWidget>();
    if (Game::IsLive(ownWidget))
        ownColor = ownWidget->GetColor();
    if (Game::IsLive(widgetA))
        colorA = widgetA->GetColor();
    if (Game::IsLive(widgetB))
        colorB = widgetB->GetColor();
    // Set last, once the rest colours are known. Until then Recolor does nothing, since it would
    // paint colours that were not captured.
    started = true;
}

void UIButtonMessage::OnEnable()
{
    if (started && highlighted)
    {
        OnHover(false);
        Recolor(false);
    }
}

void UIButtonMessage::OnDisable()
{
    Recolor(false);
    highlighted = false;
}

void UIButtonMessage::Recolor(bool highlight)
{
    if (!started)
        return;
    RecolorWidget(ownWidget.Get(), highlight ? highlightColor : ownColor);
    RecolorWidget(widgetA.Get(), highlight ? highlightColorA : colorA);
    RecolorWidget(widgetB.Get(), highlight ? highlightColorB : colorB);
}

void UIButtonMessage::OnHover(bool isOver)
{
    if (!get_enabled())
        return;
    Recolor(isOver);
    if ((isOver && trigger == HoverIn) || (!isOver && trigger == HoverOut))
        CallSend();
    highlighted = isOver;
}

void UIButtonMessage::OnPress(bool isPressed)
{
    if (!get_enabled())
        return;
    // Release restores the rest colours even while the pointer is still over the button; the
    // highlight returns with the next hover or press.
    Recolor(isPressed);
    // With trigger Press (3) the message goes out on the way down, with Release (4) on the way up;
    // each press and release pair therefore sends at most once.
    if ((isPressed && trigger == Press) || (!isPressed && trigger == Release))
        CallSend();
}

void UIButtonMessage::OnClick()
{
    if (!get_enabled() || trigger != Click)
        return;
    CallSend();
    Recolor(false);
}

void UIButtonMessage::OnExtraClick()
{
    if (get_enabled() && trigger == ExtraClick)
        CallSend();
}

// Send is not virtual in C++, so calling it directly from this class would miss
// UIButtonMessage2::Send. The script method is looked up on the first call and kept, and the cache
// is shared by all instances. When the object's class has no override the C++ body is called
// directly; otherwise the call goes through the script runtime.
void UIButtonMessage::CallSend()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "Send", 0);
    static Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return Send();
    Game::CallVirtual(this, declared, nullptr);
}

void UIButtonMessage::Send()
{
    SendToTarget(get_gameObject());
}

void UIButtonMessage::SendToTarget(covane::Object* argument)
{
    // Tested before the target is filled in, so a button without a function name changes nothing.
    if (covane::StringLength(functionName) == 0)
        return;
    if (!Game::IsLive(target))
        target = get_gameObject();
    if (includeChildren)
        SendBelow(static_cast<KemraEngine::Transform*>(target->get_transform()), functionName, argument);
    else
        target->SendMessage(functionName, argument, KemraEngine::SendMessageOptions::ReceiverOptional);
}

void UIButtonMessage2::Send()
{
    // With `checkPlayer` set, a missing player blocks the send just as a stopped one does.
    if (checkPlayer && (!Game::IsLive(PlayerCharacter::Instance) || PlayerCharacter::Instance->stopped))
        return;
    // Repeats the name test of SendToTarget, because the steps below would otherwise enable and
    // activate things for a message that is not sent.
    if (!get_enabled() || !get_gameObject()->get_active() || covane::StringLength(functionName) == 0)
        return;
    if (!Game::IsLive(target))
        target = get_gameObject();
    if (covane::StringLength(componentName) > 0)
    {
        auto* behaviour = KemraEngine::ScriptCast<KemraEngine::Behaviour>(target->GetComponentByName(componentName));
        if (Game::IsLive(behaviour))
            behaviour->set_enabled(true);
    }
    // Has to precede the send: SendBelow skips an inactive root, and with it everything below.
    target->set_active(true);
    SendToTarget(nullptr);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIButtonMessage, target, kFieldPublic),
    COVANE_FIELD(UIButtonMessage, functionName, kFieldPublic),
    COVANE_FIELD(UIButtonMessage, trigger, kFieldPublic),
    COVANE_FIELD(UIButtonMessage, includeChildren, kFieldPublic),
    COVANE_FIELD(UIButtonMessage, highlightColor, kFieldPublic),
    COVANE_FIELD(UIButtonMessage, highlightColorA, kFieldPublic),
    COVANE_FIELD(UIButtonMessage, highlightColorB, kFieldPublic),
    COVANE_FIELD(UIButtonMessage, widgetA, kFieldPublic),
    COVANE_FIELD(UIButtonMessage, widgetB, kFieldPublic),
    COVANE_FIELD(UIButtonMessage, ownColor, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIButtonMessage, ownWidget, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIButtonMessage, colorA, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIButtonMessage, colorB, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIButtonMessage, started, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIButtonMessage, highlighted, kFieldPrivate | kFieldNotSerialized),
};
// CallSend finds Send by this name with no parameters, and the virtual flag here and in kMethods2
// marks the pair as method and override. Renaming it means changing the string in CallSend too.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIButtonMessage::Construct, kMethodPublic),
    COVANE_METHOD(UIButtonMessage, Start, kMethodPrivate),
    COVANE_METHOD(UIButtonMessage, OnEnable, kMethodPrivate),
    COVANE_METHOD(UIButtonMessage, OnDisable, kMethodPrivate),
    COVANE_METHOD(UIButtonMessage, OnHover, kMethodPrivate),
    COVANE_METHOD(UIButtonMessage, OnPress, kMethodPublic),
    COVANE_METHOD(UIButtonMessage, OnClick, kMethodPublic),
    COVANE_METHOD(UIButtonMessage, OnExtraClick, kMethodPrivate),
    COVANE_METHOD(UIButtonMessage, Send, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(UIButtonMessage, Recolor, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIButtonMessageClass, With(Game::DeclareGameClass("UIButtonMessage", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIButtonMessage)), kFields, kMethods))

constexpr FieldDef kFields2[] = {
    COVANE_FIELD(UIButtonMessage2, componentName, kFieldPublic),
    COVANE_FIELD(UIButtonMessage2, checkPlayer, kFieldPublic),
    COVANE_FIELD(UIButtonMessage2, iconSprite, kFieldPublic),
};
constexpr MethodDef kMethods2[] = {COVANE_METHOD(UIButtonMessage2, Send, kMethodPublic | kMethodVirtual)};
KEMRA_GAME_CLASS(UIButtonMessage2Class, With(Game::DeclareGameClass("UIButtonMessage2", "UIButtonMessage",
    kTypePublic | kTypeSerializable, sizeof(UIButtonMessage2)), kFields2, kMethods2))
}
