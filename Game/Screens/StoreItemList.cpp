/*
 * Keeps a list's rows in step with arrays of item types, one row per type. Nothing caches the
 * rows: lookups walk the active StoreItem children each time, so a row added or removed early in a
 * call already counts for the next type in that call. Adding and removing only raise
 * repositionNow, and the layout itself happens when LateUpdate runs RepositionIfRequested.
 * LateUpdate then refits the clip area of the list's panel to the drag camera, whose height
 * AddItems sets.
 */
#include "Game/Screens/StoreItemList.h"

#include <cstdio>

#include "Game/ScriptCalls.h"
#include "Game/Screens/StoreItem.h"
#include "Game/UIKit/UICheckbox.h"
#include "Game/UIKit/UIDraggableCamera.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/rendering/Camera.h"

namespace
{
using KemraEngine::Transform;
using KemraEngine::Vector3;

// Reads the array's storage directly as 32-bit integers, with no type or bounds check, so callers
// must pass an Int32 array and an index below its length.
int32_t TypeAt(covane::Array* types, size_t index)
{
    return reinterpret_cast<int32_t*>(covane::ArrayElements(types))[index];
}

// The store items among the active descendants, in hierarchy order.
covane::Array* ActiveItems(StoreItemList* list)
{
    return list->GetComponentsInChildren<StoreItem>(false);
}

StoreItem* ItemAt(covane::Array* items, size_t index)
{
    return static_cast<StoreItem*>(covane::ArrayGetObject(items, index));
}

// A row without a live checkbox counts as not selected.
bool IsSelected(StoreItem* item)
{
    UICheckbox* checkbox = item->GetComponent<UICheckbox>();
    return Game::IsLive(checkbox) && checkbox->IsChecked();
}
}

// Rows that are inactive are not found, and with several rows of one type the first in hierarchy
// order wins.
StoreItem* StoreItemList::FindItem(int32_t type)
{
    covane::Array* items = ActiveItems(this);
    for (size_t i = 0; i < covane::ArrayLength(items); ++i)
        if (ItemAt(items, i)->GetItemType() == type)
            return ItemAt(items, i);
    return nullptr;
}

bool StoreItemList::Contains(int32_t type)
{
    return FindItem(type) != nullptr;
}

void StoreItemList::AddItems(covane::Array* types, KemraEngine::GameObject* prefab)
{
    auto* own = static_cast<Transform*>(get_transform());
    for (size_t i = 0; i < covane::ArrayLength(types); ++i)
    {
        const int32_t type = TypeAt(types, i);
        // A type already listed ends the whole call instead of being skipped, and rows made before
        // it stay. Because each row gets its type before the next turn, a type repeated within the
        // array stops the loop too.
        if (Contains(type))
            return;
        auto* made = KemraEngine::Object::Instantiate<KemraEngine::GameObject>(prefab);
        StoreItem* item = made->GetComponent<StoreItem>();
        if (!Game::IsLive(item))
        {
            Game::LogDebug("StoreItemList: the row prefab has no store item");
            // The copy is not yet under the list, so it never affects the child count used for row
            // numbers.
            KemraEngine::Object::DestroyNow(made);
            continue;
        }
        item->SetDragCamera(dragCamera.Get());
        // Every row's checkbox gets the list's own transform as its radio root, so all rows share
        // one root.
        if (UICheckbox* checkbox = made->GetComponent<UICheckbox>(); Game::IsLive(checkbox))
            checkbox->radioButtonRoot = own;
        char name[96];
        // The count is read before the new row is parented: with 4 children the row becomes
        // Item005 plus the type's name. The zero padding keeps text order equal to number order up
        // to 999, and snprintf cuts a name that would overflow the buffer.
        std::snprintf(name, sizeof name, "%s%03d%s", kRowPrefix, own->get_childCount() + 1, StoreItem::TypeName(type));
        made->set_name(covane::StringNew(name));
        // The row keeps the prefab's local place and size under the list
        // (parenting alone would keep its world size under the scaled root).
        auto* rowTransform = static_cast<Transform*>(made->get_transform());
        const Vector3 position = rowTransform->get_localPosition();
        const Vector3 scale = rowTransform->get_localScale();
        rowTransform->set_parent(own);
        rowTransform->set_localPosition(position);
        rowTransform->set_localScale(scale);
        // The type must be set before CallIsAvailable, so that the answer is about this type. An
        // unavailable row is destroyed at once, and the next row can take its number.
        item->SetItemType(type);
        if (!item->CallIsAvailable())
            KemraEngine::Object::DestroyImmediateNow(made);
    }
    repositionNow = true;
    if (!dragCamera)
        return;
    auto* cameraTransform = static_cast<Transform*>(dragCamera->get_transform());
    KemraEngine::Camera* camera = dragCamera->GetComponent<KemraEngine::Camera>();
    Vector3 position = cameraTransform->get_localPosition();
    // An orthographic camera sees its size above and below its centre, so a size of 2 gives y = -2
    // and puts the top of the view at local 0. Without a live camera y stays as it was.
    position.y = Game::IsLive(camera) ? -camera->get_orthographicSize() : position.y;
    cameraTransform->set_localPosition(position);
}

// Types with no row are skipped, and the rest are still handled.
void StoreItemList::RemoveItems(covane::Array* types)
{
    for (size_t i = 0; i < covane::ArrayLength(types); ++i)
    {
        StoreItem* item = FindItem(TypeAt(types, i));
        if (item == nullptr)
            continue;
        KemraEngine::GameObject* object = item->get_gameObject();
        // Detaching first takes the row out of the list's children before it is destroyed, so
        // neither the next FindItem nor the layout meets it.
        static_cast<Transform*>(object->get_transform())->set_parent(nullptr);
        KemraEngine::Object::DestroyImmediateNow(object);
    }
    repositionNow = true;
}

// Returns the first checked row in hierarchy order, or null when none is checked.
StoreItem* StoreItemList::GetSelectedItem()
{
    covane::Array* items = ActiveItems(this);
    for (size_t i = 0; i < covane::ArrayLength(items); ++i)
        if (IsSelected(ItemAt(items, i)))
            return ItemAt(items, i);
    return nullptr;
}

void StoreItemList::SelectItem(int32_t type)
{
    StoreItem* item = FindItem(type);
    if (item == nullptr)
        return;
    if (UICheckbox* checkbox = item->GetComponent<UICheckbox>(); Game::IsLive(checkbox))
        checkbox->Set(true);
}

void StoreItemList::LateUpdate()
{
    RepositionIfRequested();
    // The table keeps its panel only to hold its rows inside it; the clip
    // fit needs the list panel either way.
    UIPanel* clip = panel ? panel.Get() : UiTools::FindInParents<UIPanel>(get_gameObject());
    if (!dragCamera || !Game::IsLive(clip))
        return;
    KemraEngine::Camera* camera = dragCamera->GetComponent<KemraEngine::Camera>();
    if (!Game::IsLive(camera))
        return;
    KemraEngine::Vector4 range = clip->GetClipRange();
    range.y = static_cast<Transform*>(dragCamera->get_transform())->get_localPosition().y;
    // The height is twice the camera's size, centred on its y: size 1.5 at y = -1.5 clips from -3
    // to 0. The range's x and z keep the panel's own values.
    range.w = 2.0f * camera->get_orthographicSize();
    clip->SetClipRange(range);
}

void StoreItemList::Clear()
{
    auto* own = static_cast<Transform*>(get_transform());
    // Walking from the last child down keeps the remaining indexes valid as children go. Every
    // direct child is destroyed, whether or not it is a store item.
    for (int32_t i = own->get_childCount() - 1; i >= 0; --i)
        KemraEngine::Object::DestroyNow(own->GetChild(i)->get_gameObject());
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {COVANE_FIELD(StoreItemList, dragCamera, kFieldPublic)};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(StoreItemList, AddItems, kMethodPublic),
    COVANE_METHOD(StoreItemList, RemoveItems, kMethodPublic),
    COVANE_METHOD(StoreItemList, Contains, kMethodPublic),
    COVANE_METHOD(StoreItemList, GetSelectedItem, kMethodPublic),
    COVANE_METHOD(StoreItemList, SelectItem, kMethodPublic),
    COVANE_METHOD(StoreItemList, LateUpdate, kMethodPrivate),
    COVANE_METHOD(StoreItemList, Clear, kMethodPublic),
};
// The size comes from sizeof and follows the struct, but the field and method tables are kept by
// hand: a member renamed in the header must be renamed there too.
KEMRA_GAME_CLASS(StoreItemListClass, With(Game::DeclareGameClass("StoreItemList", "UITable",
    kTypePublic | kTypeSerializable, sizeof(StoreItemList)), kFields, kMethods))
KEMRA_GAME_CLASS(CategorizedStoreGUIClass, Game::DeclareGameClass("CategorizedStoreGUI", "UITable",
    kTypePublic | kTypeSerializable, sizeof(CategorizedStoreGUI)))
}
