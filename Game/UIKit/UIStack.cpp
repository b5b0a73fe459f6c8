/*
 * Places the children of one transform along a line with a running cursor. Reposition gathers them
 * by name, sorts them, measures a widget for each and advances the cursor by gap, size and
 * spacing. It runs at Start, on a direct call, or from Update once `repositionNow` is set.
 * UIStackItem only carries data that Reposition reads from a child.
 */
#include "Game/UIKit/UIStack.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIGrid.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/GameObject.h"

#include <algorithm>
#include <vector>

using KemraEngine::Transform;
using KemraEngine::Vector3;

namespace
{
covane::Class* NameMapClass()
{
    // The static keeps the class after the first call, so the lookup by name runs once.
    static covane::Class* klass =
        covane::ClassFromFullName("System.Collections.Generic.Dictionary`2<System.String,KemraEngine.Transform>");
    return klass;
}
}

void UIStack::Update()
{
    if (!repositionNow)
        return;
    // Cleared first, so an arrangement that fails on a duplicate name is not tried again at every
    // update.
    repositionNow = false;
    Reposition();
}

void UIStack::Reposition()
{
    auto* own = static_cast<Transform*>(get_transform());
    // The map by name refuses a second child of a name before anything moves.
    auto* byName = static_cast<covane::DictionaryObject*>(covane::NewObject(NameMapClass()));
    const int32_t count = own->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = own->GetChild(i);
        covane::String* name = child->get_name();
        covane::DictionaryAdd(byName, &name, &child);
    }
    std::vector<Transform*> order;
    // The map is new and nothing was removed from it, so its values fill the slots from 0 to
    // `_count` - 1.
    for (int32_t i = 0; i < byName->_count; ++i)
        order.push_back(static_cast<Transform*>(covane::ArrayGetObject(byName->_values, static_cast<size_t>(i))));
    std::sort(order.begin(), order.end(), [](Transform* a, Transform* b) { return UIGrid::SortByName(a, b) < 0; });

    float x = 0.0f, y = 0.0f;
    for (Transform* child : order)
    {
        UIWidget* measure = nullptr;
        float gap = 0.0f;
        UIStackItem* item = child->GetComponent<UIStackItem>();
        // A disabled item gives neither widget nor gap. An enabled item without a live widget
        // still gives its gap, and the search below finds the widget.
        if (Game::IsLive(item) && item->get_enabled())
        {
            measure = item->widget.Get();
            gap = item->gap;
        }
        if (!Game::IsLive(measure))
            measure = child->GetComponentInChildren<UIWidget>(false);
        if (!Game::IsLive(measure))
        {
            // With nothing to measure, the child sits at the cursor and takes no room: neither gap
            // nor spacing is added.
            child->set_localPosition(Vector3(x, y, 0.0f));
            continue;
        }
        const KemraEngine::Vector2 size = measure->CallRelativeSize();
        const Vector3 scale = measure->GetCachedTransform()->get_localScale();
        // The relative size is a factor on the widget's scale: 1 by 1 at a scale of 120 by 40
        // measures 120 by 40.
        const float w = size.x * scale.x, h = size.y * scale.y;
        float cx = x, cy = y;
        if (vertical == 0)
        {
            cx = x + gap;
            // With spacing 5, a first child 100 wide without a gap sits at 0 and moves the cursor
            // to 105. A second, 50 wide with a gap of 10, sits at 115 and moves it to 170.
            x += gap + w + spacing;
        }
        else
        {
            cy = y - gap;
            y -= gap + h + spacing;
        }
        // A centred widget reaches half its height above its position, so it is lowered by that
        // half to keep its top on the line: a height of 40 at 0 goes to -20.
        if (measure->GetPivot() == UIWidget::Center)
            cy -= h * 0.5f;
        child->set_localPosition(Vector3(cx, cy, 0.0f));
    }
}

namespace
{
using namespace covane;

// The request flag is not stored; Start arranges the children without it.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIStack, vertical, kFieldPublic),
    COVANE_FIELD(UIStack, spacing, kFieldPublic),
    COVANE_FIELD(UIStack, repositionNow, kFieldPublic | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UIStack, Start, kMethodPrivate),
    COVANE_METHOD(UIStack, Update, kMethodPrivate),
    COVANE_METHOD(UIStack, Reposition, kMethodPublic),
};
KEMRA_GAME_CLASS(UIStackClass, With(Game::DeclareGameClass("UIStack", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIStack)), kFields, kMethods))

constexpr FieldDef kItemFields[] = {
    COVANE_FIELD(UIStackItem, widget, kFieldPublic),
    COVANE_FIELD(UIStackItem, gap, kFieldPublic),
};
KEMRA_GAME_CLASS(UIStackItemClass, WithFields(Game::DeclareGameClass("UIStackItem", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIStackItem)), kItemFields))
}
