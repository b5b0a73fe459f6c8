/*
 * Arranges the child objects of a transform in a grid whose columns and rows fit their largest
 * contents. Reposition is the centre: it empties the cached child list, lets GetChildren fill it
 * again, has LayOut measure and place the children, and finally brings the surrounding panel up to
 * date. Until Start has run, Reposition only records a request in `repositionNow`;
 * RepositionIfRequested later serves such requests and is the one path that fires `onReposition`.
 */
#include "Game/UIKit/UITable.h"

#include <algorithm>
#include <vector>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIDraggablePanel.h"
#include "Game/UIKit/UIEventListener.h"
#include "Game/UIKit/UIGrid.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/GameObject.h"

using KemraEngine::Bounds;
using KemraEngine::Transform;
using KemraEngine::Vector3;

namespace
{
UITable::ChildList* NewChildList()
{
    static covane::Class* klass = covane::ClassFromFullName(UITable::ChildList::kScriptTypeName);
    return static_cast<UITable::ChildList*>(covane::ListNew(klass));
}

// The empty box at the origin grown to take `b` in.
void Grow(Bounds& box, const Bounds& b)
{
    // Taking in two opposite corners is enough to cover an axis-aligned box.
    box.Encapsulate(b.get_min());
    box.Encapsulate(b.get_max());
}
}

void UITable::Construct()
{
    hideInactive = true;
    children = NewChildList();
}

void UITable::Start()
{
    // Has to be set before the call below, which would otherwise only leave a request.
    started = true;
    // Without this option both references stay as they are, and Reposition skips the panel work
    // for those that are null.
    if (keepWithinPanel)
    {
        panel = UiTools::FindInParents<UIPanel>(get_gameObject());
        dragPanel = UiTools::FindInParents<UIDraggablePanel>(get_gameObject());
    }
    Reposition();
}

void UITable::RepositionIfRequested()
{
    if (!repositionNow)
        return;
    // Cleared before the work, so a request made during the layout or by a handler survives for
    // the next check.
    repositionNow = false;
    Reposition();
    if (onReposition != nullptr)
        UIEventListener::FireChain(onReposition, nullptr, 0);
}

Transform* UITable::ChildAt(int32_t index)
{
    return *static_cast<Transform**>(covane::ListElementAddress(children, index));
}

UITable::ChildList* UITable::GetChildren()
{
    if (children == nullptr)
        children = NewChildList();
    // A filled list is returned as it is, even if children were added or removed since; Reposition
    // empties it to force a new scan. An empty list is scanned again at each call. Callers get the
    // table's own list, not a copy.
    if (children->_size > 0)
        return children;
    auto* own = static_cast<Transform*>(get_transform());
    std::vector<Transform*> found;
    const int32_t count = own->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = own->GetChild(i);
        if (!Game::IsLive(child))
            continue;
        // Inactive children get no cell, so the others close up over them.
        if (hideInactive && !child->get_gameObject()->get_active())
            continue;
        found.push_back(child);
    }
    // Unsorted children keep the order they have under the transform.
    if (sorted)
        std::sort(found.begin(), found.end(),
            [](Transform* a, Transform* b) { return UIGrid::SortByName(a, b) < 0; });
    for (Transform* child : found)
        covane::ListAdd(children, &child);
    return children;
}

// Works in two passes, because a cell's place depends on the largest box in its whole column and
// row, which is known only after every child is measured. Both passes walk the cells in the same
// order and must wrap alike, or a child would be placed by another cell's boxes.
void UITable::LayOut()
{
    const int32_t n = children->_size;
    const int32_t c = columns;
    // The extra row takes an incomplete last one: 7 children in 3 columns give 7 / 3 + 1 = 3 rows.
    // With `columns` below 1 everything goes in one row with a column per child.
    const int32_t rows = c >= 1 ? n / c + 1 : 1;
    const int32_t cols = c >= 1 ? c : n;
    std::vector<Bounds> boxes(static_cast<size_t>(n), Bounds{});
    // Column and row boxes start at the origin and so always contain it: a child reaching from 10
    // to 30 gives a column from 0 to 30.
    const Bounds empty{Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)};
    std::vector<Bounds> columnBoxes(static_cast<size_t>(cols), empty), rowBoxes(static_cast<size_t>(rows), empty);
    int32_t row = 0, col = 0;
    for (int32_t k = 0; k < n; ++k)
    {
        Transform* child = ChildAt(k);
        Bounds b = UiMath::RelativeWidgetBoundsOf(child);
        const Vector3 scale = child->get_localScale();
        // The child's own scale is applied here, since the positions set below are in the parent's
        // units.
        b.SetMinMax(Vector3::Scale(b.get_min(), scale), Vector3::Scale(b.get_max(), scale));
        boxes[static_cast<size_t>(k)] = b;
        Grow(columnBoxes[static_cast<size_t>(col)], b);
        Grow(rowBoxes[static_cast<size_t>(row)], b);
        // The test on `c` keeps `row` at 0 when there is no column limit; `++col >= c` alone would
        // be true at once.
        if (++col >= c && c > 0)
        {
            col = 0;
            ++row;
        }
    }
    float xOffset = 0.0f, yOffset = 0.0f;
    row = 0;
    col = 0;
    for (int32_t k = 0; k < n; ++k)
    {
        Transform* child = ChildAt(k);
        const Bounds& b = boxes[static_cast<size_t>(k)];
        const Bounds& cb = columnBoxes[static_cast<size_t>(col)];
        const Bounds& rb = rowBoxes[static_cast<size_t>(row)];
        const Vector3 extents = b.get_extents(), centre = b.get_center(), size = b.get_size();
        // The child's own terms cancel out, leaving xOffset - cb.min.x + padding, so the origins
        // of a column's children line up. With a column from -30 to 30 and padding 2, each gets x
        // = 32 in the first column.
        const float x = xOffset + extents.x - centre.x + (b.get_min().x - cb.get_min().x) + cellPadding.x;
        // Zero for the tallest child and negative for the others. A child 20 high in a row of 40
        // gives -10, which centres it in the row when the direction is down.
        const float lowered = (size.y - rb.get_size().y) * 0.5f;
        const float y = direction == kDown ? -yOffset - extents.y - centre.y + lowered - cellPadding.y
                                           : yOffset + extents.y - centre.y + lowered - cellPadding.y;
        // The depth is kept, so the layout does not disturb the order along z.
        child->set_localPosition(Vector3(x, y, child->get_localPosition().z));
        // Padding counts on both sides of a cell: a column 60 wide with padding 2 moves the next
        // one by 64.
        xOffset += cb.get_size().x + 2.0f * cellPadding.x;
        if (++col >= c && c > 0)
        {
            col = 0;
            xOffset = 0.0f;
            yOffset += rb.get_size().y + 2.0f * cellPadding.y;
            ++row;
        }
    }
    if (!centerHorizontally && !centerVertically)
        return;
    auto* own = static_cast<Transform*>(get_transform());
    // Measured after the placing, because the extents depend on the new positions. A content of
    // 200 by 100 has extents of 100 and 50, so the shift is -100 in x and +50 in y.
    const Vector3 e = UiMath::RelativeWidgetBoundsOf(own).get_extents();
    const Vector3 d(centerHorizontally ? -e.x : 0.0f, centerVertically ? e.y : 0.0f, 0.0f);
    const int32_t all = own->get_childCount();
    for (int32_t i = 0; i < all; ++i)
    {
        Transform* child = own->GetChild(i);
        child->set_localPosition(child->get_localPosition() + d);
    }
}

void UITable::Reposition()
{
    if (!started)
    {
        // The request is kept until RepositionIfRequested runs; Start also does a layout of its
        // own.
        repositionNow = true;
        return;
    }
    if (children == nullptr)
        children = NewChildList();
    // Removing from the end empties the list in place, so the same list object stays in use.
    while (children->_size > 0)
        covane::ListRemoveAt(children, children->_size - 1);
    GetChildren();
    if (children->_size > 0)
        LayOut();
    // Runs after the layout, even with no children left. A draggable panel takes precedence: its
    // bars are synced and the plain panel is not asked to constrain.
    if (panel && !dragPanel)
        panel->ConstrainTargetToWidgets(static_cast<Transform*>(get_transform()), true);
    if (dragPanel)
        dragPanel->SyncBars(true);
}

namespace
{
using namespace covane;

// The handler takes no arguments, which matches the null and 0 that RepositionIfRequested passes
// to FireChain.
constexpr MethodDef kHandlerMethods[] = {
    COVANE_METHOD_RAW0("Invoke", UIEventListener::InvokeChain<0>, "System.Void", kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(RepositionHandlerClass, WithMethods(Game::DeclareGameClass(UITable::RepositionHandler::kScriptTypeName,
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(UITable::RepositionHandler)), kHandlerMethods))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UITable, columns, kFieldPublic),
    COVANE_FIELD(UITable, direction, kFieldPublic),
    COVANE_FIELD(UITable, cellPadding, kFieldPublic),
    COVANE_FIELD(UITable, sorted, kFieldPublic),
    COVANE_FIELD(UITable, hideInactive, kFieldPublic),
    COVANE_FIELD(UITable, repositionNow, kFieldPublic),
    COVANE_FIELD(UITable, keepWithinPanel, kFieldPublic),
    COVANE_FIELD(UITable, centerHorizontally, kFieldPublic),
    COVANE_FIELD(UITable, centerVertically, kFieldPublic),
    COVANE_FIELD(UITable, onReposition, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UITable, panel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UITable, dragPanel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UITable, started, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UITable, children, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UITable::Construct, kMethodPublic),
    COVANE_METHOD(UITable, Start, kMethodPrivate),
    COVANE_METHOD(UITable, LateUpdate, kMethodPrivate),
    COVANE_METHOD(UITable, RepositionIfRequested, kMethodPublic),
    COVANE_METHOD(UITable, Reposition, kMethodPublic),
    COVANE_METHOD(UITable, GetChildren, kMethodPublic),
};
KEMRA_GAME_CLASS(UITableClass, With(Game::DeclareGameClass("UITable", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UITable)), kFields, kMethods))
}
