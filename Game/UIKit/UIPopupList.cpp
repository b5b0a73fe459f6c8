/*
 * Runs a drop-down list through its life, with a live `child` as the sign that a list is open.
 * OnClick calls Open, or else OnSelect(false), which ends in Close. Open fills `labels` and hangs
 * the raw item on each label's listener; hover ends in Highlight, while presses and arrow keys end
 * in Select, which passes that item to SetSelection. Inside the list y starts at 0 and falls with
 * each row, so row heights are negative. While open, the control handles keys itself by disabling
 * the object's UIButtonKeys, and Close enables it again.
 */
#include "Game/UIKit/UIPopupList.h"

#include <algorithm>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/TweenColor.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/TweenScale.h"
#include "Game/UIKit/UIButtonKeys.h"
#include "Game/UIKit/UIButtonMessage.h"
#include "Game/UIKit/UIButtonSound.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIEventListener.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UIUpdateManager.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/physics/Physics.h"

using KemraEngine::Color;
using KemraEngine::Transform;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyUp = 273;
constexpr int32_t kKeyDown = 274;

Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<Transform*>(component->get_transform());
}

// Hands the tween back, so it can wrap a Begin call; a tween that is not live passes through
// untouched.
template<class T>
T* EaseOut(T* tween)
{
    if (Game::IsLive(tween))
        tween->easing = UITweener::kEaseOut;
    return tween;
}

// Fades `widget` in from alpha 0 to its own colour.
void FadeIn(UIWidget* widget)
{
    // Read before SetAlpha, because this colour is the tween's target; read afterwards, it would
    // have alpha 0 and the widget would stay invisible.
    const Color own = widget->GetColor();
    widget->SetAlpha(0.0f);
    EaseOut(TweenColor::Begin(widget->get_gameObject(), UIPopupList::kAnimationSeconds, own));
}

// Moves `widget` in to where it is from height `fromY` of the list.
void MoveIn(UIWidget* widget, float fromY)
{
    Transform* t = TransformOf(widget);
    // The current position is the end of the move, so the widget must already stand at its final
    // place when this is called.
    const Vector3 own = t->get_localPosition();
    t->set_localPosition(Vector3(own.x, fromY, own.z));
    EaseOut(TweenPosition::Begin(widget->get_gameObject(), UIPopupList::kAnimationSeconds, own));
}
}

void UIPopupList::Construct()
{
    // Both lists exist from construction on, so Open can clear and fill `labels` without creating
    // it.
    items = static_cast<ItemList*>(covane::ListNew(covane::ClassFromFullName(ItemList::kScriptTypeName)));
    labels = static_cast<LabelList*>(covane::ListNew(covane::ClassFromFullName(LabelList::kScriptTypeName)));
    margin = Vector2(4.0f, 4.0f);
    textScale = 1.0f;
    textColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    backgroundColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    highlightColor = Color{152.0f / 255.0f, 1.0f, 0.2f, 1.0f};
    isAnimated = true;
    functionName = covane::StringNew(kSelectionMessage);
}

bool UIPopupList::GetIsOpen()
{
    return Game::IsLive(child);
}

// The backing array can be longer than the list, so callers keep `i` below ItemCount(), not below
// the array's length.
covane::String* UIPopupList::ItemAt(int32_t i)
{
    return static_cast<covane::String*>(covane::ArrayGetObject(items->_items, static_cast<size_t>(i)));
}

UILabel* UIPopupList::LabelAt(int32_t i)
{
    return static_cast<UILabel*>(covane::ArrayGetObject(labels->_items, static_cast<size_t>(i)));
}

// Only the text on screen is translated; mSelection, the listener parameters and the message sent
// keep the raw item.
covane::String* UIPopupList::Shown(covane::String* item)
{
    Localization* localization = Localization::s_Instance;
    return isLocalized && Game::IsLive(localization) ? localization->Get(item) : item;
}

void UIPopupList::SetSelection(covane::String* value)
{
    // The null test makes a step between null and a non-null string count as a change, whatever
    // StringEquals says of the pair.
    if (covane::StringEquals(mSelection, value) && (mSelection == nullptr) == (value == nullptr))
        return;
    // Stored before the message goes out, so a receiver that reads the selection back gets the new
    // value.
    mSelection = value;
    if (Game::IsLive(textLabel))
        textLabel->SetText(Shown(value));
    // Outside play mode the label still changes but nothing is sent. A receiver without the named
    // method is allowed.
    if (Game::IsLive(eventReceiver) && covane::StringLength(functionName) > 0 &&
        KemraEngine::Application::get_isPlaying())
        eventReceiver->SendMessage(functionName, value, KemraEngine::SendMessageOptions::ReceiverOptional);
}

bool UIPopupList::GetHandleEvents()
{
    // The answer is the reverse of the UIButtonKeys state; with no such component the control
    // handles keys at all times, and SetHandleEvents changes nothing.
    UIButtonKeys* keys = get_gameObject()->GetComponent<UIButtonKeys>();
    return !Game::IsLive(keys) || !keys->get_enabled();
}

void UIPopupList::SetHandleEvents(bool value)
{
    UIButtonKeys* keys = get_gameObject()->GetComponent<UIButtonKeys>();
    if (Game::IsLive(keys))
        keys->set_enabled(!value);
}

void UIPopupList::Start()
{
    if (covane::StringLength(mSelection) > 0)
    {
        covane::String* kept = mSelection;
        // Cleared first, or SetSelection would see an equal value and return without filling the
        // label or sending the message. With no selection the first item is taken, and with no
        // items nothing is sent.
        mSelection = nullptr;
        SetSelection(kept);
    }
    else if (ItemCount() > 0)
        SetSelection(ItemAt(0));
}

// Sets the text directly instead of through SetSelection, since the selection is unchanged and no
// message should go out.
void UIPopupList::OnLocalize(Localization* localization)
{
    if (isLocalized && Game::IsLive(textLabel) && Game::IsLive(localization))
        textLabel->SetText(localization->Get(mSelection));
}

void UIPopupList::OnClick()
{
    // A list opens only with at least two items and a live atlas and font. A click in any other
    // state, such as on an open list, goes to OnSelect(false), which closes a live list and
    // otherwise does nothing.
    if (get_enabled() && !Game::IsLive(child) && Game::IsLive(atlas) && Game::IsLive(font) && ItemCount() > 1)
        Open();
    else
        OnSelect(false);
}

// Reads `highlight` unchecked, so it may be called only while that sprite exists.
Vector2 UIPopupList::HighlightPadding()
{
    const KemraEngine::Vector4 border = highlight->CallBorder();
    return Vector2(border.x, border.y);
}

// The order matters: sprites first, so that Highlight has something to place; then the labels,
// which give the widest row; then the sizes that depend on that width; then the tweens, which take
// the finished layout as their target.
void UIPopupList::Open()
{
    covane::ListClear(labels);
    SetHandleEvents(true);
    Transform* own = TransformOf(this);
    if (!Game::IsLive(panel))
        panel = UIPanel::Find(own);
    Transform* parent = own->get_parent();
    // Measured in the parent's space, where the list object is placed too, so the lower corner can
    // serve directly as its local position and the list hangs below the control.
    const KemraEngine::Bounds bounds = UiMath::RelativeWidgetBounds(parent, own);

    KemraEngine::GameObject* list = KemraEngine::GameObject::New(covane::StringNew(kListName));
    list->set_layer(get_gameObject()->get_layer());
    child = list;
    Transform* listTransform = static_cast<Transform*>(list->get_transform());
    listTransform->set_parent(parent);
    listTransform->set_localPosition(bounds.get_min());
    listTransform->set_localRotation(KemraEngine::Quaternion::get_identity());
    listTransform->set_localScale(Vector3(1.0f, 1.0f, 1.0f));

    background = UiTools::AddSprite(list, atlas.Get(), backgroundSprite);
    background->SetPivot(UIWidget::TopLeft);
    background->SetDepth(UiTools::CalculateNextDepth(panel->get_gameObject()));
    background->SetColor(backgroundColor);
    const KemraEngine::Vector4 border = background->CallBorder();
    const float bx = border.x;
    const float by = border.y;
    bgBorder = by;
    // Raised by the border, so that the area inside it begins at y = 0.
    TransformOf(background.Get())->set_localPosition(Vector3(0.0f, by, 0.0f));

    highlight = UiTools::AddSprite(list, atlas.Get(), highlightSprite);
    highlight->SetPivot(UIWidget::TopLeft);
    highlight->SetColor(highlightColor);
    const Vector2 padding = HighlightPadding();

    // One row's height. With a font size of 20, textScale 1 and margin.y 4, y starts at -4 and
    // drops 24 per item, reaching -76 after three.
    const float line = static_cast<float>(font->GetSize()) * textScale;
    float x = 0.0f;
    float y = -margin.y;
    for (int32_t i = 0; i < ItemCount(); ++i)
    {
        covane::String* item = ItemAt(i);
        UILabel* label = UiTools::AddWidget<UILabel>(list);
        label->SetPivot(UIWidget::TopLeft);
        label->SetFont(font.Get());
        label->SetText(Shown(item));
        label->SetColor(textColor);
        Transform* t = TransformOf(label);
        t->set_localPosition(Vector3(bx, y, 0.0f));
        label->MakePixelPerfect();
        // Multiplies whatever scale MakePixelPerfect leaves, so it has to come after that call.
        if (textScale != 1.0f)
            t->set_localScale(t->get_localScale() * textScale);
        y -= line;
        // The relative width is in units of the row height: 5 with a row of 20 is 100.
        x = std::max(x, label->get_relativeSize().x * line);
        y -= margin.y;

        using L = UIEventListener;
        L* listener = L::Get(label->get_gameObject());
        listener->onHover = L::Add(listener->onHover, L::Handler<L::BoolHandler>(this, "OnItemHover"));
        listener->onPress = L::Add(listener->onPress, L::Handler<L::BoolHandler>(this, "OnItemPress"));
        listener->parameter = item;
        // Done before the opening tweens start, since Highlight refuses a label whose position
        // tween is enabled. If several items equal the selection, the last one keeps the
        // highlight.
        if (covane::StringEquals(item, mSelection))
            Highlight(label, true);
        covane::ListAdd(labels, &label);
    }
    // At least the control's own width less both side borders: a width of 200 and a border of 6
    // give 188, and the background adds the 12 back.
    x = std::max(x, bounds.get_size().x - 2.0f * bx);

    // A second pass, because every collider gets the width of the widest row, known only now.
    for (int32_t i = 0; i < LabelCount(); ++i)
    {
        KemraEngine::BoxCollider* box = UiTools::FitWidgetCollider(LabelAt(i)->get_gameObject());
        if (!Game::IsLive(box))
            continue;
        const Vector3 centre = box->get_center();
        // Collider units are scaled by the row height, hence the divisions. With x 188, row 20 and
        // margin 4 the box is 9.4 by 1.2; the extra 0.2 covers the margin, so neighbouring rows
        // leave no dead gap.
        box->set_center(Vector3(x * 0.5f / line, centre.y, centre.z));
        box->set_size(Vector3(x / line, (line + margin.y) / line, 1.0f / line));
    }
    // Since y is negative, subtracting it adds the content's height: y = -76 and a border of 6
    // give 88, reaching from 6 down to -82.
    TransformOf(background.Get())->set_localScale(Vector3(x + 2.0f * bx, 2.0f * by - y, 1.0f));
    TransformOf(highlight.Get())->set_localScale(Vector3(x + 2.0f * padding.x, line + 2.0f * padding.y, 1.0f));

    bool above = position == Above;
    if (position == Auto)
    {
        // Auto opens upward when the control is in the lower half of the view; without a live
        // camera it opens downward.
        UICamera* camera = UICamera::FindCameraForLayer(get_gameObject()->get_layer());
        if (Game::IsLive(camera))
            above = camera->GetCachedCamera()->WorldToViewportPoint(own->get_position()).y < 0.5f;
    }

    if (isAnimated)
    {
        const float bottom = y - by + line;
        // Rows slide out from the end nearest the control: the list's bottom when it opens upward,
        // its top otherwise.
        const float fromY = above ? bottom : 0.0f;
        FadeIn(highlight.Get());
        MoveIn(highlight.Get(), fromY);
        for (int32_t i = 0; i < LabelCount(); ++i)
        {
            FadeIn(LabelAt(i));
            MoveIn(LabelAt(i), fromY);
        }
        FadeIn(background.Get());
        Transform* bg = TransformOf(background.Get());
        // The full size set above becomes the tween's target; the background starts one row high,
        // 32 in the example of a border of 6 and a row of 20.
        const Vector3 scale = bg->get_localScale();
        const float startHeight = 2.0f * bgBorder + line;
        bg->set_localScale(Vector3(scale.x, startHeight, scale.z));
        EaseOut(TweenScale::Begin(background->get_gameObject(), kAnimationSeconds, scale));
        if (above)
        {
            // The sprite hangs from its top edge, so growing upward needs a move as well. From 6 -
            // 88 + 32 = -50 its lower edge is at -82, the same as at the end, so that edge starts
            // and ends in place.
            const Vector3 at = bg->get_localPosition();
            bg->set_localPosition(Vector3(at.x, at.y - scale.y + startHeight, at.z));
            EaseOut(TweenPosition::Begin(background->get_gameObject(), kAnimationSeconds, at));
        }
    }
    // Lifts the whole list until its last row ends at the control's top edge. The running tweens
    // are local to the list, so this does not disturb them.
    if (above)
        listTransform->set_localPosition(Vector3(bounds.get_min().x, bounds.get_max().y - y, bounds.get_min().z));
}

void UIPopupList::Highlight(UILabel* label, bool instant)
{
    if (!Game::IsLive(highlight) || !Game::IsLive(label))
        return;
    TweenPosition* moving = label->get_gameObject()->GetComponent<TweenPosition>();
    // A label still sliding in would give a passing position as target. Returning here also leaves
    // highlightedLabel as it was.
    if (Game::IsLive(moving) && moving->get_enabled())
        return;
    highlightedLabel = label;
    const Vector2 padding = HighlightPadding();
    // Shifted up and left by the padding, so the highlight's inner area lies over the label: a
    // label at (6, -28) with padding (2, 3) gives (4, -25).
    const Vector3 target = TransformOf(label)->get_localPosition() + Vector3(-padding.x, padding.y, 0.0f);
    if (instant || !isAnimated)
        TransformOf(highlight.Get())->set_localPosition(target);
    else
        EaseOut(TweenPosition::Begin(highlight->get_gameObject(), kHighlightSeconds, target));
}

// Needs a live label. The selection changes even if Highlight refuses the label, and the list
// stays open: closing is left to OnSelect, OnClick and OnKey.
void UIPopupList::Select(UILabel* label, bool instant)
{
    Highlight(label, instant);
    UIEventListener* listener = label->get_gameObject()->GetComponent<UIEventListener>();
    if (Game::IsLive(listener))
        SetSelection(static_cast<covane::String*>(listener->parameter));
    // The sounds come from the control, not from the label, and only those set to play on a click
    // are used.
    covane::Array* sounds = get_gameObject()->GetComponents<UIButtonSound>();
    for (size_t i = 0; i < covane::ArrayLength(sounds); ++i)
    {
        auto* sound = static_cast<UIButtonSound*>(covane::ArrayGetObject(sounds, i));
        if (sound->trigger == UIButtonMessage::Click)
            UiTools::PlaySound(sound->audioClip.Get(), sound->volume, 1.0f);
    }
}

void UIPopupList::OnItemHover(KemraEngine::GameObject* go, bool isOver)
{
    // Leaving a row is ignored, so the highlight stays on the last one hovered.
    if (isOver)
        Highlight(go->GetComponent<UILabel>(), false);
}

void UIPopupList::OnItemPress(KemraEngine::GameObject* go, bool isPressed)
{
    // The choice is made when the press begins; the release does nothing.
    if (isPressed)
        Select(go->GetComponent<UILabel>(), true);
}

void UIPopupList::OnKey(int32_t key)
{
    if (!get_enabled() || !get_gameObject()->get_active() || !GetHandleEvents())
        return;
    // Stays -1 if no label is highlighted; Down then picks the first row and Up does nothing. With
    // no list open there are no labels, so the arrows have no effect.
    int32_t index = -1;
    for (int32_t i = 0; i < LabelCount(); ++i)
        if (LabelAt(i) == highlightedLabel.Get())
            index = i;
    if (key == kKeyEscape)
        Close();
    else if (key == kKeyDown && index + 1 < LabelCount())
        Select(LabelAt(index + 1), false);
    else if (key == kKeyUp && index > 0)
        Select(LabelAt(index - 1), false);
}

void UIPopupList::OnSelect(bool isSelected)
{
    if (!isSelected && Game::IsLive(child))
        Close();
}

void UIPopupList::Close()
{
    if (!Game::IsLive(child))
        return;
    // Emptied at once, so the arrow keys cannot reach the labels of a list that is fading out.
    covane::ListClear(labels);
    SetHandleEvents(false);
    if (isAnimated)
    {
        covane::Array* widgets = child->GetComponentsInChildren<UIWidget>(false);
        for (size_t i = 0; i < covane::ArrayLength(widgets); ++i)
        {
            auto* widget = static_cast<UIWidget*>(covane::ArrayGetObject(widgets, i));
            Color faded = widget->GetColor();
            faded.a = 0.0f;
            EaseOut(TweenColor::Begin(widget->get_gameObject(), kAnimationSeconds, faded));
        }
        // Colliders go off straight away, so the fading rows take no more presses.
        covane::Array* colliders = child->GetComponentsInChildren<KemraEngine::Collider>(false);
        for (size_t i = 0; i < covane::ArrayLength(colliders); ++i)
            static_cast<KemraEngine::Collider*>(covane::ArrayGetObject(colliders, i))->set_enabled(false);
        // The delay equals the fade time, so the object goes when its fade is due to end.
        UIUpdateManager::AddDestroy(child.Get(), kAnimationSeconds);
    }
    else
        UiTools::Destroy(child.Get());
    // Dropped now rather than after the fade, so the control counts as closed and a new click can
    // build a fresh list while the old one fades.
    child = nullptr;
    background = nullptr;
    highlight = nullptr;
}

namespace
{
using namespace covane;

// Among the private fields, mSelection alone lacks kFieldNotSerialized, which fits Start finding a
// selection already set.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIPopupList, atlas, kFieldPublic),
    COVANE_FIELD(UIPopupList, font, kFieldPublic),
    COVANE_FIELD(UIPopupList, textLabel, kFieldPublic),
    COVANE_FIELD(UIPopupList, backgroundSprite, kFieldPublic),
    COVANE_FIELD(UIPopupList, highlightSprite, kFieldPublic),
    COVANE_FIELD(UIPopupList, position, kFieldPublic),
    COVANE_FIELD(UIPopupList, items, kFieldPublic),
    COVANE_FIELD(UIPopupList, margin, kFieldPublic),
    COVANE_FIELD(UIPopupList, textScale, kFieldPublic),
    COVANE_FIELD(UIPopupList, textColor, kFieldPublic),
    COVANE_FIELD(UIPopupList, backgroundColor, kFieldPublic),
    COVANE_FIELD(UIPopupList, highlightColor, kFieldPublic),
    COVANE_FIELD(UIPopupList, isAnimated, kFieldPublic),
    COVANE_FIELD(UIPopupList, isLocalized, kFieldPublic),
    COVANE_FIELD(UIPopupList, eventReceiver, kFieldPublic),
    COVANE_FIELD(UIPopupList, functionName, kFieldPublic),
    COVANE_FIELD(UIPopupList, mSelection, kFieldPrivate),
    COVANE_FIELD(UIPopupList, panel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPopupList, child, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPopupList, background, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPopupList, highlight, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPopupList, highlightedLabel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPopupList, labels, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIPopupList, bgBorder, kFieldPrivate | kFieldNotSerialized),
};
// OnItemHover and OnItemPress are bound by name in Open, so a rename has to be made in both
// places.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIPopupList::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_isOpen", &UIPopupList::GetIsOpen, kMethodPublic),
    COVANE_METHOD_NAMED("get_selection", &UIPopupList::GetSelection, kMethodPublic),
    COVANE_METHOD_NAMED("set_selection", &UIPopupList::SetSelection, kMethodPublic),
    COVANE_METHOD_NAMED("get_handleEvents", &UIPopupList::GetHandleEvents, kMethodPublic),
    COVANE_METHOD_NAMED("set_handleEvents", &UIPopupList::SetHandleEvents, kMethodPublic),
    COVANE_METHOD(UIPopupList, Start, kMethodPrivate),
    COVANE_METHOD(UIPopupList, OnClick, kMethodPrivate),
    COVANE_METHOD(UIPopupList, OnSelect, kMethodPrivate),
    COVANE_METHOD(UIPopupList, OnKey, kMethodPrivate),
    COVANE_METHOD(UIPopupList, OnLocalize, kMethodPrivate),
    COVANE_METHOD(UIPopupList, Close, kMethodPublic),
    COVANE_METHOD(UIPopupList, OnItemHover, kMethodPrivate),
    COVANE_METHOD(UIPopupList, OnItemPress, kMethodPrivate),
    COVANE_METHOD(UIPopupList, Highlight, kMethodPrivate),
    COVANE_METHOD(UIPopupList, Select, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIPopupListClass, With(Game::DeclareGameClass("UIPopupList", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIPopupList)), kFields, kMethods))

}
