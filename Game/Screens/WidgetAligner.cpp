/*
 * Computes an object's local x from a widget's scaled width, frame by frame. Start stores both
 * transforms, and Follow does nothing until it has, or while the widget's panel is missing or
 * disabled. The two classes differ only in the side they pass to Follow.
 */
#include "Game/Screens/WidgetAligner.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIPanel.h"

void WidgetAligner::Start()
{
    ownTransform = static_cast<KemraEngine::Transform*>(get_transform());
    if (widget)
        widgetTransform = static_cast<KemraEngine::Transform*>(widget->get_transform());
}

void WidgetAligner::Follow(float side)
{
    if (!widget || !ownTransform || !widgetTransform)
        return;
    UIPanel* panel = widget->GetPanel();
    if (!Game::IsLive(panel) || !panel->get_enabled())
        return;
    float x = widgetTransform->get_localScale().x * widget->CallRelativeSize().x;
    // A centred widget has half its width on each side. Scale 20 and relative width 3 give 60, so
    // when centred the target is 30 for side 1 and -30 for side -1.
    if (widget->GetPivot() == UIWidget::Center)
        x *= 0.5f;
    const float target = side * x;
    if (ownTransform->get_localPosition().x == target)
        return;
    // A write also puts y and z at 0.
    ownTransform->set_localPosition(KemraEngine::Vector3(target, 0.0f, 0.0f));
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(WidgetAligner, widget, kFieldPublic),
    COVANE_FIELD(WidgetAligner, ownTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(WidgetAligner, widgetTransform, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(WidgetAligner, Start, kMethodPrivate),
    COVANE_METHOD(WidgetAligner, Update, kMethodPrivate),
    COVANE_METHOD(WidgetAligner, Follow, kMethodPrivate),
};
KEMRA_GAME_CLASS(WidgetAlignerClass, With(Game::DeclareGameClass("WidgetAligner", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(WidgetAligner)), kFields, kMethods))

constexpr MethodDef kOffsetterMethods[] = {COVANE_METHOD(WidgetOffsetter, Update, kMethodPrivate)};
// Start and the fields come from the WidgetAligner base; only Update differs.
KEMRA_GAME_CLASS(WidgetOffsetterClass, WithMethods(Game::DeclareGameClass("WidgetOffsetter", "WidgetAligner",
    kTypePublic | kTypeSerializable, sizeof(WidgetOffsetter)), kOffsetterMethods))
}
