/*
 * Turns presses and drags on two sprites into a value from 0 to 1 and lays the thumb out from it.
 * A screen point is cast onto the bar's plane, made local, and converted by ScrollToLocalPoint;
 * SetValue then stores the result, marks the layout dirty and tells the listeners, and the next
 * Update moves the sprites through Relayout. Start hooks up the sprites that have colliders, so
 * they must be assigned by then to receive input. A thumb drag builds on the point recorded by the
 * press before it.
 */
#include "Game/UIKit/UIScrollBar.h"

#include <cmath>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIEventListener.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/physics/Physics.h"

using KemraEngine::Bounds;
using KemraEngine::Mathf;
using KemraEngine::Transform;
using KemraEngine::Vector2;
using KemraEngine::Vector3;
using KemraEngine::Vector4;

namespace
{
// The sprite is used unchecked; callers test it first.
Transform* SpriteTransform(UISprite* sprite)
{
    return sprite->GetCachedTransform();
}

// Decides whether a sprite gets input handlers in Start and whether its collider is refitted when
// the bar turns.
bool HasCollider(UISprite* sprite)
{
    return Game::IsLive(sprite->get_gameObject()->GetComponent<KemraEngine::Collider>());
}
}

Transform* UIScrollBar::GetCachedTransform()
{
    if (!trans)
        trans = static_cast<Transform*>(get_transform());
    return trans.Get();
}

// The layer lookup is only the fallback. The pointer handlers overwrite this field with the camera
// that sent the event, and that one stays in use afterwards.
KemraEngine::Camera* UIScrollBar::GetEventCamera()
{
    if (!eventCamera)
        eventCamera = UiTools::CameraForLayer(get_gameObject()->get_layer());
    return eventCamera.Get();
}

// A new sprite is only laid out again, not hooked up: the input handlers are added in Start alone.
void UIScrollBar::SetBackground(UISprite* sprite)
{
    if (background.Get() == sprite)
        return;
    background = sprite;
    dirty = true;
}

void UIScrollBar::SetForeground(UISprite* sprite)
{
    if (foreground.Get() == sprite)
        return;
    foreground = sprite;
    dirty = true;
}

// Flips where the thumb stands for the same value; the value itself is unchanged, so no listener
// is called.
void UIScrollBar::SetInverted(bool v)
{
    if (inverted == v)
        return;
    inverted = v;
    dirty = true;
}

// The bar passes itself as the single argument, and listeners read the new numbers from it.
void UIScrollBar::Notify()
{
    if (valueChanged == nullptr)
        return;
    void* args[] = {this};
    UIEventListener::FireChain(valueChanged, args, 1);
}

void UIScrollBar::SetValue(float v)
{
    // Clamping comes before the comparison, so 1.3 on a bar already at 1 changes nothing and calls
    // nobody. This also keeps a drag past the end quiet.
    v = Mathf::Clamp01(v);
    if (v == value)
        return;
    value = v;
    dirty = true;
    // Listeners already see the new value, but the sprites still stand where the last layout put
    // them.
    Notify();
}

// Shares the listener chain with SetValue, so a listener is not told which of the two numbers
// changed.
void UIScrollBar::SetThumbSize(float v)
{
    v = Mathf::Clamp01(v);
    if (v == thumbSize)
        return;
    thumbSize = v;
    dirty = true;
    Notify();
}

// The thumb's alpha speaks for the bar, the background's only when there is no thumb, and 0 stands
// for neither.
float UIScrollBar::GetAlpha()
{
    if (foreground)
        return foreground->GetAlpha();
    if (background)
        return background->GetAlpha();
    return 0.0f;
}

void UIScrollBar::SetAlpha(float alpha)
{
    UISprite* sprites[] = {foreground.Get(), background.Get()};
    for (UISprite* sprite : sprites)
    {
        if (!Game::IsLive(sprite))
            continue;
        sprite->SetAlpha(alpha);
        // A sprite faded to 0.001 or below has its whole object switched off, which also stops its
        // input. Setting 0.5 later switches it on again.
        sprite->get_gameObject()->set_active(sprite->GetAlpha() > 0.001f);
    }
}

void UIScrollBar::AddListener(covane::Object* target, const char* method)
{
    valueChanged = UIEventListener::Add(valueChanged, UIEventListener::Handler<ChangeHandler>(target, method));
}

// Changes the sprites at once only when the background's shape contradicts the new direction;
// otherwise the next Update does the layout.
void UIScrollBar::SetDirection(int32_t v)
{
    if (direction == v)
        return;
    direction = v;
    dirty = true;
    if (!background)
        return;
    Transform* bt = SpriteTransform(background.Get());
    const Vector3 s = bt->get_localScale();
    if ((direction == kVertical && s.x > s.y) || (direction == kHorizontal && s.x < s.y))
    {
        // Swaps length and thickness: a 200 by 10 background turned vertical becomes 10 by 200. A
        // square one is left alone.
        bt->set_localScale(Vector3(s.y, s.x, s.z));
        // The layout must come before the collider fitting below, which would otherwise measure
        // the thumb's old size.
        Relayout();
        if (HasCollider(background.Get()))
            UiTools::FitWidgetCollider(background->get_gameObject());
        if (foreground && HasCollider(foreground.Get()))
            UiTools::FitWidgetCollider(foreground->get_gameObject());
    }
}

void UIScrollBar::Relayout()
{
    // Cleared even when a sprite is missing, so Update does not retry each frame; assigning the
    // sprite sets it again.
    dirty = false;
    if (!background || !foreground)
        return;
    // Both fields are public and serialized, so they can hold values that never went through the
    // setters. Listeners are not told of this clamping.
    thumbSize = Mathf::Clamp01(thumbSize);
    value = Mathf::Clamp01(value);
    UISprite* bg = background.Get();
    UISprite* fg = foreground.Get();
    const Vector4 bb = bg->CallBorder();
    const Vector4 fb = fg->CallBorder();
    const Vector3 s = SpriteTransform(bg)->get_localScale();
    // The room inside the background's borders: 200 wide with borders of 5 and 5 leaves 190. The
    // clamp keeps a bar thinner than its borders from giving a negative size.
    const float ux = Mathf::Max(0.0f, s.x - bb.x - bb.z);
    const float uy = Mathf::Max(0.0f, s.y - bb.y - bb.w);
    const float v = inverted ? 1.0f - value : value;
    float tx, ty;
    if (direction == kHorizontal)
    {
        // With 190 units of room and a thumb size of 0.25 the thumb's inner part is 47.5 long,
        // leaving 142.5 to travel.
        tx = ux * thumbSize;
        ty = uy;
        // The pivot has to be at the left so that the position set below is the left edge,
        // whatever the thumb's length.
        fg->SetPivot(UIWidget::Left);
        bg->SetPivot(UIWidget::Left);
        SpriteTransform(bg)->set_localPosition(Vector3(0.0f, 0.0f, 0.0f));
        // The difference of the borders lines up the inner parts of both sprites. With equal
        // borders, 142.5 of travel and v at 0.5, x is 71.25.
        SpriteTransform(fg)->set_localPosition(Vector3(bb.x - fb.x + (ux - tx) * v, 0.0f, 0.0f));
    }
    else
    {
        tx = ux;
        ty = uy * thumbSize;
        fg->SetPivot(UIWidget::Top);
        bg->SetPivot(UIWidget::Top);
        SpriteTransform(bg)->set_localPosition(Vector3(0.0f, 0.0f, 0.0f));
        // The local y axis points up, so the offset is subtracted: 0 puts the thumb at the top and
        // 1 at the bottom.
        SpriteTransform(fg)->set_localPosition(Vector3(0.0f, fb.y - bb.y - (uy - ty) * v, 0.0f));
    }
    // The sizes so far exclude the thumb's own borders, which are added back here: 47.5 with
    // borders of 4 and 4 gives 55.5.
    SpriteTransform(fg)->set_localScale(Vector3(tx + fb.x + fb.z, ty + fb.y + fb.w, 1.0f));
    // Snapping is skipped at both ends, where rounding could pull the thumb off the edge it should
    // touch.
    if (v > 0.001f && v < 0.999f)
        fg->CallMakePixelPerfect();
}

// The inverse of Relayout: finds the value at which the thumb's centre would lie on the point.
void UIScrollBar::ScrollToLocalPoint(Vector2 p)
{
    if (!background || !foreground)
        return;
    Transform* own = GetCachedTransform();
    const Bounds bg = UiMath::RelativeSpriteBounds(own, background.Get());
    const Bounds fg = UiMath::RelativeSpriteBounds(own, foreground.Get());
    float v;
    if (direction == kHorizontal)
    {
        // The distance the thumb's centre can travel. A background 200 wide centred at 100 with a
        // thumb of 50 gives 150, so centres run from 25 to 175 and a point at 100 gives 0.5.
        const float d = bg.get_size().x - fg.get_size().x;
        // A thumb that fills the bar has no travel; the test avoids dividing by zero and takes 0.
        v = d > 0.0f ? (p.x - (bg.get_center().x - d * 0.5f)) / d : 0.0f;
    }
    else
    {
        const float d = bg.get_size().y - fg.get_size().y;
        // Subtracted from 1 because y grows upwards while the value grows downwards.
        v = d > 0.0f ? 1.0f - (p.y - (bg.get_center().y - d * 0.5f)) / d : 0.0f;
    }
    if (inverted)
        v = 1.0f - v;
    // Points beyond the ends give values outside 0 to 1 here; SetValue clamps them.
    SetValue(v);
}

void UIScrollBar::ScrollToScreenPoint(Vector2 p)
{
    Transform* own = GetCachedTransform();
    KemraEngine::Camera* camera = GetEventCamera();
    if (!Game::IsLive(camera))
        return;
    // The bar's own plane, so the point is right for a tilted bar or a perspective camera too.
    const KemraEngine::Plane plane =
        KemraEngine::Plane::Make(own->get_rotation() * Vector3(0.0f, 0.0f, -1.0f), own->get_position());
    const KemraEngine::Ray ray = camera->ScreenPointToRay(Vector3(p.x, p.y, 0.0f));
    float distance = 0.0f;
    // A ray that misses the plane leaves the value as it was.
    if (!plane.Raycast(ray, &distance))
        return;
    const Vector3 local = own->InverseTransformPoint(ray.GetPoint(distance));
    ScrollToLocalPoint(Vector2(local.x, local.y));
}

// The pressed flag is not looked at, so the release scrolls to the last touch position as well.
void UIScrollBar::BackgroundPressed(KemraEngine::GameObject*, bool)
{
    // Has to be set before the call below, which casts its ray from this camera.
    eventCamera = UICamera::currentCamera;
    ScrollToScreenPoint(Vector2(UICamera::lastTouchPosition.x, UICamera::lastTouchPosition.y));
}

// Uses the absolute touch position, not the delta, so the thumb follows the pointer without adding
// up errors.
void UIScrollBar::BackgroundDragged(KemraEngine::GameObject*, Vector2)
{
    eventCamera = UICamera::currentCamera;
    ScrollToScreenPoint(Vector2(UICamera::lastTouchPosition.x, UICamera::lastTouchPosition.y));
}

void UIScrollBar::ThumbPressed(KemraEngine::GameObject*, bool isPressed)
{
    if (!isPressed)
        return;
    eventCamera = UICamera::currentCamera;
    if (!eventCamera || !foreground)
        return;
    // Records the thumb's centre, not the touched point, because ScrollToLocalPoint places the
    // centre. A press off-centre therefore does not make the thumb jump.
    const Bounds b = UiMath::AbsoluteWidgetBounds(SpriteTransform(foreground.Get()));
    const Vector3 screen = eventCamera->WorldToScreenPoint(b.get_center());
    pressPoint = Vector2(screen.x, screen.y);
}

void UIScrollBar::ThumbDragged(KemraEngine::GameObject*, Vector2)
{
    eventCamera = UICamera::currentCamera;
    if (UICamera::currentTouch == nullptr)
        return;
    // The total since the press is added to the fixed start: a centre at 300 moved by 40 aims at
    // 340. After overshooting an end, the thumb moves again only once the pointer has come back.
    const Vector2 total = UICamera::currentTouch->totalDelta;
    ScrollToScreenPoint(Vector2(pressPoint.x + total.x, pressPoint.y + total.y));
}

void UIScrollBar::Start()
{
    if (background && HasCollider(background.Get()))
    {
        UIEventListener* listener = UIEventListener::Get(background->get_gameObject());
        // Handlers are added without removing earlier ones, so a second Start would register them
        // twice. The names are text and must match the method table below.
        listener->onPress = UIEventListener::Add(listener->onPress,
            UIEventListener::Handler<UIEventListener::BoolHandler>(this, "BackgroundPressed"));
        listener->onDrag = UIEventListener::Add(listener->onDrag,
            UIEventListener::Handler<UIEventListener::VectorHandler>(this, "BackgroundDragged"));
    }
    if (foreground && HasCollider(foreground.Get()))
    {
        UIEventListener* listener = UIEventListener::Get(foreground->get_gameObject());
        listener->onPress = UIEventListener::Add(listener->onPress,
            UIEventListener::Handler<UIEventListener::BoolHandler>(this, "ThumbPressed"));
        listener->onDrag = UIEventListener::Add(listener->onDrag,
            UIEventListener::Handler<UIEventListener::VectorHandler>(this, "ThumbDragged"));
    }
    // Lays out directly because serialized values arrive without marking the bar dirty.
    Relayout();
}

// Several changes between two updates cost a single layout.
void UIScrollBar::Update()
{
    if (dirty)
        Relayout();
}

namespace
{
using namespace covane;

const char* const kChangeParams[] = {"UIScrollBar"};
// The one-argument form must agree with the parameter list above, with kParameterCount and with
// the count passed in Notify.
constexpr MethodDef kHandlerMethods[] = {
    COVANE_METHOD_RAW("Invoke", UIEventListener::InvokeChain<1>, "System.Void", kChangeParams,
        kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(ChangeHandlerClass, WithMethods(Game::DeclareGameClass(UIScrollBar::ChangeHandler::kScriptTypeName,
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(UIScrollBar::ChangeHandler)), kHandlerMethods))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIScrollBar, background, kFieldPublic),
    COVANE_FIELD(UIScrollBar, foreground, kFieldPublic),
    COVANE_FIELD(UIScrollBar, direction, kFieldPublic),
    COVANE_FIELD(UIScrollBar, inverted, kFieldPublic),
    COVANE_FIELD(UIScrollBar, value, kFieldPublic),
    COVANE_FIELD(UIScrollBar, thumbSize, kFieldPublic),
    COVANE_FIELD(UIScrollBar, trans, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIScrollBar, dirty, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIScrollBar, eventCamera, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIScrollBar, pressPoint, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIScrollBar, valueChanged, kFieldPublic | kFieldNotSerialized),
};
// The four pointer handlers must stay listed here, since Start refers to them by name.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIScrollBar::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_cachedTransform", &UIScrollBar::GetCachedTransform, kMethodPublic),
    COVANE_METHOD(UIScrollBar, GetEventCamera, kMethodPublic),
    COVANE_METHOD_NAMED("get_background", &UIScrollBar::GetBackground, kMethodPublic),
    COVANE_METHOD_NAMED("set_background", &UIScrollBar::SetBackground, kMethodPublic),
    COVANE_METHOD_NAMED("get_foreground", &UIScrollBar::GetForeground, kMethodPublic),
    COVANE_METHOD_NAMED("set_foreground", &UIScrollBar::SetForeground, kMethodPublic),
    COVANE_METHOD_NAMED("get_direction", &UIScrollBar::GetDirection, kMethodPublic),
    COVANE_METHOD_NAMED("set_direction", &UIScrollBar::SetDirection, kMethodPublic),
    COVANE_METHOD_NAMED("get_inverted", &UIScrollBar::GetInverted, kMethodPublic),
    COVANE_METHOD_NAMED("set_inverted", &UIScrollBar::SetInverted, kMethodPublic),
    COVANE_METHOD_NAMED("get_value", &UIScrollBar::GetValue, kMethodPublic),
    COVANE_METHOD_NAMED("set_value", &UIScrollBar::SetValue, kMethodPublic),
    COVANE_METHOD_NAMED("get_thumbSize", &UIScrollBar::GetThumbSize, kMethodPublic),
    COVANE_METHOD_NAMED("set_thumbSize", &UIScrollBar::SetThumbSize, kMethodPublic),
    COVANE_METHOD_NAMED("get_alpha", &UIScrollBar::GetAlpha, kMethodPublic),
    COVANE_METHOD_NAMED("set_alpha", &UIScrollBar::SetAlpha, kMethodPublic),
    COVANE_METHOD(UIScrollBar, ScrollToLocalPoint, kMethodPublic),
    COVANE_METHOD(UIScrollBar, ScrollToScreenPoint, kMethodPublic),
    COVANE_METHOD(UIScrollBar, BackgroundPressed, kMethodPrivate),
    COVANE_METHOD(UIScrollBar, BackgroundDragged, kMethodPrivate),
    COVANE_METHOD(UIScrollBar, ThumbPressed, kMethodPrivate),
    COVANE_METHOD(UIScrollBar, ThumbDragged, kMethodPrivate),
    COVANE_METHOD(UIScrollBar, Relayout, kMethodPublic),
    COVANE_METHOD(UIScrollBar, Start, kMethodPrivate),
    COVANE_METHOD(UIScrollBar, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIScrollBarClass, With(Game::DeclareGameClass("UIScrollBar", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIScrollBar)), kFields, kMethods))
}
