/*
 * Lays out the children of its transform in a grid by setting their local positions. Start and
 * Update both lead to Reposition, which collects the children, sorts them if asked, gives each a
 * cell and lastly syncs the bars of an enclosing draggable panel. Setting repositionNow defers the
 * work to the next Update, while calling Reposition after Start does it at once.
 */
#include "Game/UIKit/UIGrid.h"

#include <algorithm>
#include <vector>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIDraggablePanel.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/GameObject.h"

using KemraEngine::Transform;
using KemraEngine::Vector3;

void UIGrid::Construct()
{
    cellWidth = 200.0f;
    cellHeight = 200.0f;
    hideInactive = true;
}

void UIGrid::Start()
{
    // Set before the call, since Reposition only leaves a request while this is false.
    started = true;
    Reposition();
}

void UIGrid::Update()
{
    if (!repositionNow)
        return;
    // Cleared first, so a request made while the layout runs is kept for the next frame.
    repositionNow = false;
    Reposition();
}

int32_t UIGrid::SortByName(Transform* a, Transform* b)
{
    if (!Game::IsLive(a) || !Game::IsLive(b))
        Game::RaiseNullReference();
    return covane::StringCompareInvariant(a->get_name(), b->get_name());
}

void UIGrid::Reposition()
{
    if (!started)
    {
        repositionNow = true;
        return;
    }
    auto* own = static_cast<Transform*>(get_transform());
    const int32_t count = own->get_childCount();
    std::vector<Transform*> list;
    list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = own->GetChild(i);
        // Sorting reads names, so children that are not live are left out here; unsorted, they
        // stay in the list and raise in the loop below.
        if (!sorted || Game::IsLive(child))
            list.push_back(child);
    }
    // Children with equal names may end up in any order among themselves, as std::sort is not
    // stable.
    if (sorted)
        std::sort(list.begin(), list.end(), [](Transform* a, Transform* b) { return SortByName(a, b) < 0; });
    // `p` is the place within a line and `q` the line. With maxPerLine 3 and cells of 200 x 200 in
    // rows, the fifth child has p = 1 and q = 1 and goes to (200, -200).
    int32_t p = 0, q = 0;
    for (Transform* child : list)
    {
        if (!Game::IsLive(child))
            Game::RaiseNullReference();
        // Skipped before `p` advances, so a hidden child takes no cell and keeps its old position.
        if (hideInactive && !child->get_gameObject()->get_active())
            continue;
        // The child's depth is preserved; only x and y belong to the grid.
        const float z = child->get_localPosition().z;
        const bool rows = arrangement == kHorizontal;
        const float x = rows ? cellWidth * static_cast<float>(p) : cellWidth * static_cast<float>(q);
        const float y = rows ? -cellHeight * static_cast<float>(q) : -cellHeight * static_cast<float>(p);
        child->set_localPosition(Vector3(x, y, z));
        // With maxPerLine at 0 or below the line never wraps and `q` stays 0.
        if (++p >= maxPerLine && maxPerLine > 0)
        {
            p = 0;
            ++q;
        }
    }
    UIDraggablePanel* drag = UiTools::FindInParents<UIDraggablePanel>(get_gameObject());
    if (Game::IsLive(drag))
        drag->SyncBars(true);
}

namespace
{
using namespace covane;

// `started` is not serialized, so a loaded grid waits for its own Start before it arranges
// anything.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIGrid, arrangement, kFieldPublic),
    COVANE_FIELD(UIGrid, maxPerLine, kFieldPublic),
    COVANE_FIELD(UIGrid, cellWidth, kFieldPublic),
    COVANE_FIELD(UIGrid, cellHeight, kFieldPublic),
    COVANE_FIELD(UIGrid, repositionNow, kFieldPublic),
    COVANE_FIELD(UIGrid, sorted, kFieldPublic),
    COVANE_FIELD(UIGrid, hideInactive, kFieldPublic),
    COVANE_FIELD(UIGrid, started, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIGrid::Construct, kMethodPublic),
    COVANE_METHOD(UIGrid, Start, kMethodPrivate),
    COVANE_METHOD(UIGrid, Update, kMethodPrivate),
    COVANE_METHOD(UIGrid, Reposition, kMethodPublic),
    COVANE_METHOD(UIGrid, SortByName, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(UIGridClass, With(Game::DeclareGameClass("UIGrid", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIGrid)), kFields, kMethods))
}
