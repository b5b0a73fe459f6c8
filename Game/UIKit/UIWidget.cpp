#include "Game/UIKit/UIWidget.h"

#include <cmath>

#include "ScriptAPI/core/GameObject.h"

void UIWidget::Construct()
{
    color = Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f);
    pivot = kCentrePivot;
}

void UIWidget::SetColor(KemraEngine::Color value)
{
    if (Game::SameColor(color, value))
        return;
    color = value;
    changed = true;
}

void UIWidget::SetDepth(int32_t value)
{
    if (depth == value)
        return;
    depth = value;
    changed = true;
}

UIPanel* UIWidget::GetPanel()
{
    if (panel)
        return panel.Get();
    UIPanel* found = GetComponentInParent<UIPanel>();
    if (!KemraEngine::Object::op_Implicit(found))
    {
        auto* root = static_cast<KemraEngine::Transform*>(get_transform())->get_root();
        found = root->get_gameObject()->AddComponent<UIPanel>();
    }
    panel = found;
    return found;
}

KemraEngine::Transform* UIWidget::GetCachedTransform()
{
    return static_cast<KemraEngine::Transform*>(get_transform());
}

void UIWidget::MakePixelPerfect()
{
    KemraEngine::Transform* transform = GetCachedTransform();
    const KemraEngine::Vector3 at = transform->get_localPosition();
    transform->set_localPosition(KemraEngine::Vector3(std::round(at.x), std::round(at.y), std::round(at.z)));
    changed = true;
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIWidget, color, kFieldPublic),
    COVANE_FIELD(UIWidget, depth, kFieldPublic),
    COVANE_FIELD(UIWidget, pivot, kFieldPublic),
    COVANE_FIELD(UIWidget, panel, kFieldPrivate),
    COVANE_FIELD(UIWidget, changed, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIWidget::Construct, kMethodPublic),
    COVANE_METHOD(UIWidget, MarkAsChanged, kVirtual),
    COVANE_METHOD(UIWidget, MakePixelPerfect, kVirtual),
    COVANE_METHOD(UIWidget, GetColor, kMethodPublic),
    COVANE_METHOD(UIWidget, SetColor, kMethodPublic),
    COVANE_METHOD(UIWidget, GetDepth, kMethodPublic),
    COVANE_METHOD(UIWidget, SetDepth, kMethodPublic),
    COVANE_METHOD(UIWidget, GetPivot, kMethodPublic),
    COVANE_METHOD(UIWidget, GetPanel, kMethodPublic),
    COVANE_METHOD(UIWidget, GetCachedTransform, kMethodPublic),
};
KEMRA_GAME_CLASS(UIWidgetClass, With(Game::DeclareGameClass("UIWidget", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIWidget)), kFields, kMethods))
}
