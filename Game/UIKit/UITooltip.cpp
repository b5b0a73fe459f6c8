/*
 * Shows one shared tooltip window near the pointer and fades it in and out. ShowText passes the
 * text to the live instance, where SetText sets targetAlpha, sizes the background and works out
 * the resting place. Update then moves currentAlpha towards the target and derives opacity,
 * position and scale from it. SetText and Update meet only in the fields targetAlpha, rest and
 * size. Start must run before a text is shown, because it fetches the transform, the widgets and
 * the camera they use.
 */
#include "Game/UIKit/UITooltip.h"

#include <cmath>

#include "Game/GameTime.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UIWidget.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Mathf;
using KemraEngine::Vector3;

UITooltip* UITooltip::instance = nullptr;

namespace
{
// The fade closes a share of the remaining gap each frame and might never land on the target, so a
// gap below this counts as arrived.
constexpr float kSnapDistance = 0.001f;
}

void UITooltip::Construct()
{
    fadeSpeed = 10.0f;
    scalingTransitions = true;
}

void UITooltip::Awake()
{
    instance = this;
}

void UITooltip::OnDestroy()
{
    // A tooltip woken later has taken the entry point: leave it to that one.
    if (instance == this)
        instance = nullptr;
}

void UITooltip::Start()
{
    cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
    // Gathered once, so a widget added under the tooltip later does not take part in the fade.
    widgets = get_gameObject()->GetComponentsInChildren<UIWidget>(false);
    rest = cachedTransform->get_localPosition();
    size = cachedTransform->get_localScale();
    if (!Game::IsLive(uiCamera))
        uiCamera = UiTools::CameraForLayer(get_gameObject()->get_layer());
    SetAlpha(0.0f);
}

void UITooltip::Update()
{
    // Equal values mean the fade is over, and the window is left untouched until SetText changes
    // the target.
    if (currentAlpha == targetAlpha)
        return;
    currentAlpha = Mathf::Lerp(currentAlpha, targetAlpha, Game::GameTime::GetDeltaTime() * fadeSpeed);
    if (std::fabs(currentAlpha - targetAlpha) < kSnapDistance)
        currentAlpha = targetAlpha;
    // Squaring makes the window fainter in the middle of the fade: halfway, at 0.5, the widgets
    // get 0.25.
    SetAlpha(currentAlpha * currentAlpha);
    if (!scalingTransitions)
        return;
    // The window hangs right and down from its corner and starts at 1.5 times its size. Moving the
    // corner a quarter of the size left and up offsets half of that growth, so the window shrinks
    // into place around its centre.
    const Vector3 from = rest + Vector3(-size.x * 0.25f, size.y * 0.25f, -size.z * 0.25f);
    cachedTransform->set_localPosition(Vector3::Lerp(from, rest, currentAlpha));
    // Runs from 1.5 when hidden to 1 when fully shown, with 1.25 halfway.
    const float scale = 1.5f - 0.5f * currentAlpha;
    cachedTransform->set_localScale(Vector3(scale, scale, scale));
}

void UITooltip::SetAlpha(float alpha)
{
    for (size_t i = 0; i < covane::ArrayLength(widgets); ++i)
    {
        auto* widget = static_cast<UIWidget*>(covane::ArrayGetObject(widgets, i));
        if (Game::IsLive(widget))
            widget->SetAlpha(alpha);
    }
}

void UITooltip::SetText(covane::String* tooltipText)
{
    // Hiding changes only the target, so the old text stays in place while it fades out.
    if (!Game::IsLive(text) || covane::StringLength(tooltipText) == 0)
    {
        targetAlpha = 0.0f;
        return;
    }
    targetAlpha = 1.0f;
    text->SetText(tooltipText);
    rest = KemraEngine::Input::get_mousePosition();
    if (Game::IsLive(background))
    {
        auto* textTransform = static_cast<KemraEngine::Transform*>(text->get_transform());
        const Vector3 offset = textTransform->get_localPosition();
        const Vector3 scale = textTransform->get_localScale();
        const KemraEngine::Vector2 printed = text->get_relativeSize();
        // Left, top, right, bottom.
        const KemraEngine::Vector4 border = background->CallBorder();
        // Text width, both borders, and twice the gap between the left border and the text, so
        // that the right side gets the same gap. A text 160 wide at offset 10 with borders of 6
        // gives 160 + 12 + 8 = 180. Height works alike, with the offset negated because the text
        // lies below the corner.
        size.x = printed.x * scale.x + border.x + border.z + (offset.x - border.x) * 2.0f;
        size.y = printed.y * scale.y + border.y + border.w + (-offset.y - border.y) * 2.0f;
        static_cast<KemraEngine::Transform*>(background->get_transform())->set_localScale(size);
    }
    const float width = static_cast<float>(KemraEngine::Screen::get_width());
    const float height = static_cast<float>(KemraEngine::Screen::get_height());
    if (Game::IsLive(uiCamera))
    {
        rest.x = Mathf::Clamp01(rest.x / width);
        rest.y = Mathf::Clamp01(rest.y / height);
        KemraEngine::Transform* parent = cachedTransform->get_parent();
        const float parentScale = Game::IsLive(parent) ? parent->get_lossyScale().y : 1.0f;
        // Screen pixels per local unit of the tooltip. With a height of 720, an orthographic size
        // of 1 and a parent scale of 1/360, it is 360 / 360 = 1.
        const float ratio = (height * 0.5f) / (uiCamera->get_orthographicSize() / parentScale);
        // Works in fractions of the screen: a window 180 pixels wide on 1280 may start no further
        // right than 1 - 0.140625 = 0.859375. The vertical limit is a lower one, as the window
        // extends below the pointer.
        rest.x = std::min(rest.x, 1.0f - ratio * size.x / width);
        rest.y = std::max(rest.y, ratio * size.y / height);
        cachedTransform->set_position(uiCamera->ViewportToWorldPoint(rest));
        // Read back as a local position, because Update blends towards rest in local space.
        // Rounding to whole units keeps the text crisp when one unit is one pixel.
        rest = cachedTransform->get_localPosition();
        rest.x = Mathf::Round(rest.x);
        rest.y = Mathf::Round(rest.y);
        // Set at once, since Update returns early for a window that is already fully shown.
        cachedTransform->set_localPosition(rest);
        return;
    }
    // Without a camera the same limits apply directly in pixels, and the origin then moves from
    // the screen's corner to its centre.
    if (rest.x + size.x > width)
        rest.x = width - size.x;
    if (rest.y - size.y < 0.0f)
        rest.y = size.y;
    rest.x -= width * 0.5f;
    rest.y -= height * 0.5f;
}

void UITooltip::ShowText(covane::String* tooltipText)
{
    if (Game::IsLive(instance))
        instance->SetText(tooltipText);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(UITooltip, instance, kFieldPublic),
    COVANE_FIELD(UITooltip, uiCamera, kFieldPublic),
    COVANE_FIELD(UITooltip, text, kFieldPublic),
    COVANE_FIELD(UITooltip, background, kFieldPublic),
    COVANE_FIELD(UITooltip, fadeSpeed, kFieldPublic),
    COVANE_FIELD(UITooltip, scalingTransitions, kFieldPublic),
    COVANE_FIELD(UITooltip, cachedTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UITooltip, targetAlpha, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UITooltip, currentAlpha, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UITooltip, rest, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UITooltip, size, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UITooltip, widgets, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UITooltip::Construct, kMethodPublic),
    COVANE_METHOD(UITooltip, Awake, kMethodPrivate),
    COVANE_METHOD(UITooltip, OnDestroy, kMethodPrivate),
    COVANE_METHOD(UITooltip, Start, kMethodPrivate),
    COVANE_METHOD(UITooltip, Update, kMethodPrivate),
    COVANE_METHOD(UITooltip, SetText, kMethodPrivate),
    COVANE_METHOD(UITooltip, SetAlpha, kMethodPrivate),
    COVANE_METHOD(UITooltip, ShowText, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(UITooltipClass, With(Game::DeclareGameClass("UITooltip", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UITooltip)), kFields, kMethods))
}
