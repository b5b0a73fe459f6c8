/*
 * Turns touches, thumb drags, arrow keys and script calls into one slider value and shows it on
 * the foreground, thumb and label. These paths all end in Apply, which clamps and quantises the
 * value, sets the animation targets and sends the change message. Update then moves the foreground
 * towards the targets and, once the countdown runs out, hands over to ShowRestState. Awake has to
 * run before DragToTouch can work, since it finds the collider and the transform.
 */
#include "Game/UIKit/UISlider.h"

#include <cmath>
#include <limits>

#include "Game/GameTime.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIEventListener.h"
#include "Game/UIKit/UIFilledSprite.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Mathf;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

UISlider* UISlider::current = nullptr;

namespace
{
constexpr int32_t kKeyUp = 273;
constexpr int32_t kKeyDown = 274;
constexpr int32_t kKeyRight = 275;
constexpr int32_t kKeyLeft = 276;
// Values below this count as 0, and a rest value above it shows the fill.
constexpr float kSmallestValue = 0.001f;
// Continuous sliders move this much per arrow key.
constexpr float kContinuousKeyStep = 0.125f;

bool IsEmpty(covane::String* text)
{
    return covane::StringLength(text) == 0;
}

// The widget as a filled sprite when it is one (the script "as" cast).
UIFilledSprite* AsFilled(UIWidget* widget)
{
    static covane::Class* klass = covane::ClassFromFullName(UIFilledSprite::kScriptTypeName);
    return widget != nullptr && covane::ObjectIsInstanceOf(widget, klass)
        ? static_cast<UIFilledSprite*>(static_cast<covane::Object*>(widget))
        : nullptr;
}

// `part` of `full` along the fill, measured from the far end when inverted.
float AlongFill(float full, float part, bool invert)
{
    // With a full length of 200 and a part of 50, the result is 50, or 150 when inverted.
    return invert ? full - part : part;
}

// Clears `current` however the send ends.
struct CurrentSliderScope
{
    explicit CurrentSliderScope(UISlider* slider) { UISlider::current = slider; }
    ~CurrentSliderScope() { UISlider::current = nullptr; }
};
}

void UISlider::Construct()
{
    messageName = covane::StringNew(kDefaultMessageName);
    inputValue = 1.0f;
    steppedValue = 1.0f;
}

void UISlider::Apply(float value, bool force)
{
    if (!initDone)
        Init();
    if (!std::isfinite(value))
    {
        KemraEngine::Debug::LogWarningWithContext(
            covane::StringNew("UISlider: ignored a value that is not a number"), this);
        return;
    }
    float v = Mathf::Clamp01(value);
    if (v < kSmallestValue)
        v = 0.0f;
    // Stored before quantising and before the early return, so OnKey and Refresh work from the raw
    // position even if the shown step did not change.
    inputValue = v;
    if (stepCount >= 2)
    {
        // With 5 steps the values are 0, 0.25, 0.5, 0.75 and 1: an input of 0.3 gives 0.3 * 4 =
        // 1.2, rounds to 1 and becomes 0.25. Counts below 2 skip this, which also keeps the
        // divisor from being 0.
        const float last = static_cast<float>(stepCount - 1);
        v = Mathf::Round(v * last) / last;
    }
    // Dragging within one step ends here, so no animation restarts and no message goes out.
    if (!force && v == steppedValue)
        return;
    steppedValue = v;

    // Only the slider's axis shrinks: with a full size of 200 by 20, a horizontal value of 0.25
    // gives 50 by 20.
    Vector3 scale(fullSize.x, fullSize.y, 0.0f);
    if (direction == Horizontal)
        scale.x *= v;
    else
        scale.y *= v;
    if (fgFilled)
    {
        targetFill = v;
        targetScale = scale;
        timeLeft = fillDuration;
        PlaceThumbForFill(v);
    }
    else if (foreground)
    {
        targetScale = scale;
        timeLeft = fillDuration;
        PlaceThumbForScale(scale);
    }
    if (stateLabel)
        stateLabel->get_gameObject()->set_active(false);

    // Sent last, when the value, the targets and the thumb are already updated, so a receiver that
    // reads the slider sees the new state. The message carries the quantised value.
    if (messageTarget && !IsEmpty(messageName) && KemraEngine::Application::get_isPlaying())
    {
        CurrentSliderScope scope(this);
        messageTarget->SendMessage(messageName, Game::Box(v), KemraEngine::SendMessageOptions::ReceiverOptional);
    }
}

// Start calls this directly even if Apply already did. The second run matters for a slider without
// a foreground: an Apply before Awake finds no hitBox yet, and Start's call can then measure the
// box.
void UISlider::Init()
{
    initDone = true;
    if (foreground)
    {
        fgWidget = foreground->GetComponent<UIWidget>();
        fgFilled = AsFilled(fgWidget.Get());
        fgTrans = static_cast<KemraEngine::Transform*>(foreground->get_transform());
        // A size set beforehand wins. This also keeps a second run from measuring a foreground
        // that the animation has already shrunk.
        if (fullSize == Vector2(0.0f, 0.0f))
        {
            const Vector3 scale = fgTrans->get_localScale();
            fullSize = Vector2(scale.x, scale.y);
        }
    }
    else if (hitBox)
    {
        if (fullSize == Vector2(0.0f, 0.0f))
        {
            const Vector3 size = hitBox->get_size();
            fullSize = Vector2(size.x, size.y);
        }
    }
    else
    {
        KemraEngine::Debug::LogWarningWithContext(
            covane::StringNew("UISlider: found neither a foreground nor a box collider, so it has no size"), this);
    }
}

void UISlider::Awake()
{
    trans = static_cast<KemraEngine::Transform*>(get_transform());
    static covane::Class* boxClass = covane::ClassFromFullName(KemraEngine::BoxCollider::kScriptTypeName);
    KemraEngine::Collider* collider = get_gameObject()->GetComponent<KemraEngine::Collider>();
    hitBox = Game::IsLive(collider) && covane::ObjectIsInstanceOf(collider, boxClass)
        ? static_cast<KemraEngine::BoxCollider*>(collider)
        : nullptr;
}

void UISlider::Start()
{
    Init();
    // The thumb is a separate object, so its presses and drags arrive through a listener, attached
    // only when the thumb has a collider.
    if (KemraEngine::Application::get_isPlaying() && thumb &&
        Game::IsLive(thumb->GetComponent<KemraEngine::Collider>()))
    {
        using L = UIEventListener;
        L* listener = L::Get(thumb->get_gameObject());
        listener->onPress = L::Add(listener->onPress, L::Handler<L::BoolHandler>(this, "ThumbPressed"));
        listener->onDrag = L::Add(listener->onDrag, L::Handler<L::VectorHandler>(this, "ThumbDragged"));
    }
    // Forced, because an inputValue of 1 equals the steppedValue set by Construct and would
    // otherwise return before showing or sending anything.
    Apply(inputValue, true);
}

void UISlider::Update()
{
    if (timeLeft == 0.0f)
        return;
    timeLeft -= Game::GameTime::GetDeltaTime();
    if (timeLeft <= 0.0f)
    {
        // The countdown stays below 0, so this repeats until the next change.
        // A duration of whole frames lands on exactly 0, which reads as idle:
        // it is moved below, or the foreground would stop short of its value.
        if (timeLeft == 0.0f)
            timeLeft = -std::numeric_limits<float>::min();
        if (fgFilled)
        {
            // Snaps to the exact target, since the interpolation below only closes part of the
            // remaining distance each frame.
            fgFilled->SetFillAmount(targetFill);
            PlaceThumbForFill(fgFilled->GetFillAmount());
        }
        else if (fgTrans)
        {
            fgTrans->set_localScale(targetScale);
            PlaceThumbForScale(targetScale);
        }
        ShowRestState(steppedValue);
        return;
    }
    // The elapsed time is the factor, from where the foreground is now.
    const float t = fillDuration - timeLeft;
    // With a duration of 0.2 and frames of 0.05, the factors are 0.05, 0.1 and 0.15, each applied
    // to the distance still left: from 0 towards 1 the fill goes to 0.05, 0.145 and about 0.27,
    // and the last frame jumps to 1.
    if (fgFilled)
    {
        fgFilled->SetFillAmount(Mathf::Lerp(fgFilled->GetFillAmount(), targetFill, t));
        // A rest at 0 switches the widget off, so it is shown again while the fill moves.
        fgWidget->set_enabled(true);
        fgWidget->CallMarkAsChanged();
        PlaceThumbForFill(fgFilled->GetFillAmount());
    }
    else if (fgTrans)
    {
        const Vector3 now = fgTrans->get_localScale();
        const Vector3 scale(Mathf::Lerp(now.x, targetScale.x, t), Mathf::Lerp(now.y, targetScale.y, t),
            Mathf::Lerp(now.z, targetScale.z, t));
        fgTrans->set_localScale(scale);
        if (fgWidget)
        {
            fgWidget->set_enabled(true);
            fgWidget->CallMarkAsChanged();
        }
        PlaceThumbForScale(scale);
    }
}

void UISlider::OnPress(bool pressed)
{
    if (pressed)
        DragToTouch();
}

// The drag distance is unused: the value comes from the touch's current position.
void UISlider::OnDrag(Vector2)
{
    DragToTouch();
}

void UISlider::ThumbPressed(KemraEngine::GameObject*, bool pressed)
{
    if (pressed)
        DragToTouch();
}

void UISlider::ThumbDragged(KemraEngine::GameObject*, Vector2)
{
    DragToTouch();
}

void UISlider::OnKey(int32_t key)
{
    // One key press moves one step: with 5 steps that is 0.25, so an inputValue of 0.3 (shown as
    // 0.25) becomes 0.55 and lands on 0.5. Results beyond 0 or 1 are left for Apply to clamp.
    const float step = stepCount > 1 ? 1.0f / static_cast<float>(stepCount - 1) : kContinuousKeyStep;
    float value;
    if (direction == Vertical && key == kKeyUp)
        value = inputValue + step;
    else if (direction == Vertical && key == kKeyDown)
        value = inputValue - step;
    else if (direction == Horizontal && key == kKeyRight)
        value = inputValue + step;
    else if (direction == Horizontal && key == kKeyLeft)
        value = inputValue - step;
    else
        return;
    Apply(value, false);
}

void UISlider::DragToTouch()
{
    KemraEngine::Camera* camera = UICamera::currentCamera;
    UICamera::TouchState* touch = UICamera::currentTouch;
    if (!hitBox || !Game::IsLive(camera) || touch == nullptr)
        return;
    const Vector3 size = hitBox->get_size();
    // A box without extent along the axis has no place for a value.
    const float axisSize = direction == Horizontal ? size.x : size.y;
    if (axisSize == 0.0f)
        return;
    touch->clickNotification = UICamera::None;

    const KemraEngine::Ray ray = camera->ScreenPointToRay(touch->pos);
    const KemraEngine::Plane plane =
        KemraEngine::Plane::Make(trans->get_rotation() * Vector3(0.0f, 0.0f, -1.0f), trans->get_position());
    float distance = 0.0f;
    if (!plane.Raycast(ray, &distance))
        return;
    // The box's size and centre are in local space, so the touch point is brought there before
    // they are compared.
    const Vector3 p = trans->InverseTransformPoint(ray.GetPoint(distance));
    const Vector3 centre = hitBox->get_center();
    // The minimum corner is centre - size / 2, and this is p minus that corner. With size 200 and
    // centre 100, p.x = 50 gives 50 + (100 - 100) = 50 and a value of 0.25; with centre 0 the same
    // p.x gives 150 and 0.75. Touches past an end fall outside 0 to 1 and Apply clamps them.
    const Vector3 offset = p + (size * 0.5f - centre);
    Apply(direction == Horizontal ? offset.x / size.x : offset.y / size.y, false);
}

// Called with a filled foreground only: its fill places the thumb where the
// same fraction of the full size would.
void UISlider::PlaceThumbForFill(float fill)
{
    PlaceThumbForScale(Vector3(fullSize.x * fill, fullSize.y * fill, 0.0f));
}

void UISlider::PlaceThumbForScale(Vector3 scale)
{
    if (!thumb)
        return;
    auto* thumbTransform = static_cast<KemraEngine::Transform*>(thumb->get_transform());
    Vector3 p = thumbTransform->get_localPosition();
    if (fgFilled)
    {
        // The filled sprite's own direction decides the axis here, not the slider's. A direction
        // that is neither vertical nor horizontal leaves the thumb where it is.
        const bool invert = fgFilled->GetInvert();
        if (fgFilled->GetFillDirection() == UIFilledSprite::Vertical)
            p.y = AlongFill(fullSize.y, scale.y, invert);
        else if (fgFilled->GetFillDirection() == UIFilledSprite::Horizontal)
            p.x = AlongFill(fullSize.x, scale.x, invert);
    }
    else if (direction == Horizontal)
        p.x = scale.x;
    else
        p.y = scale.y;
    thumbTransform->set_localPosition(p);
    // A panel of static widgets looks at no transform: a thumb that is a
    // widget is told it moved, as the foreground is.
    if (auto* widget = thumb->GetComponent<UIWidget>(); Game::IsLive(widget))
        widget->CallMarkAsChanged();
}

void UISlider::ShowRestState(float value)
{
    if (!fgWidget)
        return;
    if (value > kSmallestValue)
    {
        fgWidget->set_enabled(true);
        fgWidget->CallMarkAsChanged();
    }
    else
        fgWidget->set_enabled(false);
    if (!stateLabel)
        return;
    stateLabel->get_gameObject()->set_active(true);
    // The exact comparison works because a full value is exactly 1: clamping yields 1 and
    // quantising gives last / last. Other values, 0 included, take partKey.
    stateLabel->key = value == 1.0f ? fullKey : partKey;
    stateLabel->CallLocalize(Localization::get_Instance());
    if (!fgFilled)
        return;
    // With a labelOffset of 30 and a fill that is not inverted, the label sits at 30 when full and
    // at -30 otherwise; an inverted fill swaps the two signs.
    float offset = labelOffset;
    if (fgFilled->GetInvert())
        offset = -offset;
    if (value != 1.0f)
        offset = -offset;
    auto* labelTransform = static_cast<KemraEngine::Transform*>(stateLabel->get_transform());
    Vector3 p = labelTransform->get_localPosition();
    if (direction == Horizontal)
        p.x = offset;
    else
        p.y = offset;
    labelTransform->set_localPosition(p);
}

namespace
{
using namespace covane;

// inputValue is private but serialized, so Start can apply the saved value; steppedValue is not,
// and is worked out again from it.
constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(UISlider, current, kFieldPublic),
    COVANE_FIELD(UISlider, stateLabel, kFieldPublic),
    COVANE_FIELD(UISlider, fullKey, kFieldPublic),
    COVANE_FIELD(UISlider, partKey, kFieldPublic),
    COVANE_FIELD(UISlider, labelOffset, kFieldPublic),
    COVANE_FIELD(UISlider, foreground, kFieldPublic),
    COVANE_FIELD(UISlider, thumb, kFieldPublic),
    COVANE_FIELD(UISlider, direction, kFieldPublic),
    COVANE_FIELD(UISlider, fullSize, kFieldPublic),
    COVANE_FIELD(UISlider, messageTarget, kFieldPublic),
    COVANE_FIELD(UISlider, messageName, kFieldPublic),
    COVANE_FIELD(UISlider, stepCount, kFieldPublic),
    COVANE_FIELD(UISlider, inputValue, kFieldPrivate),
    COVANE_FIELD(UISlider, steppedValue, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISlider, hitBox, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISlider, trans, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISlider, fgTrans, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISlider, fgWidget, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISlider, fgFilled, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISlider, initDone, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISlider, targetFill, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISlider, targetScale, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISlider, timeLeft, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISlider, fillDuration, kFieldPublic),
};
// Start refers to ThumbPressed and ThumbDragged by name, so renaming either means changing both
// places.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UISlider::Construct, kMethodPublic),
    COVANE_METHOD(UISlider, GetValue, kMethodPublic),
    COVANE_METHOD(UISlider, SetValue, kMethodPublic),
    COVANE_METHOD(UISlider, Refresh, kMethodPublic),
    COVANE_METHOD(UISlider, Apply, kMethodPublic),
    COVANE_METHOD(UISlider, Init, kMethodPublic),
    COVANE_METHOD(UISlider, Awake, kMethodPrivate),
    COVANE_METHOD(UISlider, Start, kMethodPrivate),
    COVANE_METHOD(UISlider, Update, kMethodPrivate),
    COVANE_METHOD(UISlider, OnPress, kMethodPrivate),
    COVANE_METHOD(UISlider, OnDrag, kMethodPrivate),
    COVANE_METHOD(UISlider, OnKey, kMethodPrivate),
    COVANE_METHOD(UISlider, ThumbPressed, kMethodPrivate),
    COVANE_METHOD(UISlider, ThumbDragged, kMethodPrivate),
    COVANE_METHOD(UISlider, DragToTouch, kMethodPrivate),
    COVANE_METHOD(UISlider, PlaceThumbForFill, kMethodPrivate),
    COVANE_METHOD(UISlider, PlaceThumbForScale, kMethodPrivate),
    COVANE_METHOD(UISlider, ShowRestState, kMethodPrivate),
};
KEMRA_GAME_CLASS(UISliderClass, With(Game::DeclareGameClass("UISlider", "IgnoreTimeScale",
    kTypePublic | kTypeSerializable, sizeof(UISlider)), kFields, kMethods))
}
