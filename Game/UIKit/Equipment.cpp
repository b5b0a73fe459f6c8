/*
 * Keeps a character's equipped items and shows their models on attachment points. Equip and
 * Unequip look up an item's base, which names its slot, and pass that slot to Replace, which swaps
 * the stored item and updates the models of the matching points. EquipItems and EquipRandomItem
 * feed this from the item database, giving each new item a random quality and level. Slots are
 * numbered from 1, with 0 meaning that the base names no slot.
 */
#include "Game/UIKit/Equipment.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/Inventory.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

using KemraEngine::GameObject;
using KemraEngine::Transform;

namespace
{
void Warn(const std::string& text)
{
    KemraEngine::Debug::LogWarningMessage(covane::StringNew(text.c_str()));
}

// Maps slot 1 to index 0. Callers must first make sure that the array exists and the slot is
// within 1 to kSlotCount, since slot 0 would wrap to a huge index. It returns a reference so that
// Replace can store through it.
InventoryGameItem*& Entry(covane::Array* items, int32_t slot)
{
    return *reinterpret_cast<InventoryGameItem**>(
        covane::ArrayElementAddress(items, static_cast<size_t>(slot - 1), sizeof(void*)));
}

// The base must not be null, because its level limits are read here.
InventoryGameItem* NewRandomItem(int32_t id, InventoryBaseItem* base)
{
    InventoryGameItem* item = InventoryGameItem::New(id, base);
    item->quality = UiTools::RandomRange(0, InventoryGameItem::kQualityCount - 1);
    item->itemLevel = UiTools::RandomRange(base->minLevel, base->maxLevel);
    return item;
}
}

GameObject* ItemAttachmentPoint::AttachModel(GameObject* model)
{
    // The same prefab keeps the copy already made, so swapping between items that share a model
    // does not build it again.
    if (model == prefab.Get())
        return child.Get();
    prefab = model;
    if (Game::IsLive(child))
        KemraEngine::Object::DestroyNow(child.Get());
    // Cleared at once so that the early return below leaves no reference to the destroyed copy.
    child = nullptr;
    if (!Game::IsLive(model))
        return nullptr;
    auto* own = static_cast<Transform*>(get_transform());
    auto* copy = static_cast<GameObject*>(
        KemraEngine::Object::InstantiateAt(model, own->get_position(), own->get_rotation()));
    auto* t = static_cast<Transform*>(copy->get_transform());
    t->set_parent(own);
    // The local values are set after parenting because they are relative to the parent; this puts
    // the copy exactly on the attachment point, without offset, turn or scaling.
    t->set_localPosition(KemraEngine::Vector3(0.0f, 0.0f, 0.0f));
    t->set_localRotation(KemraEngine::Quaternion::get_identity());
    t->set_localScale(KemraEngine::Vector3(1.0f, 1.0f, 1.0f));
    child = copy;
    return copy;
}

// Returns whatever ends up not equipped. If slot 3 holds A, passing B whose base names slot 3
// returns A; if B's base names slot 5, B itself comes back and A stays. Null means that the slot
// was empty or that there was nothing to place. A null item empties the slot.
InventoryGameItem* Equipment::Replace(int32_t slot, InventoryGameItem* item)
{
    InventoryBaseItem* base = item != nullptr ? item->GetBaseItem() : nullptr;
    if (slot == 0)
    {
        if (item != nullptr)
            Warn("Can't equip \"" + covane::StringToUTF8(item->GetName()) + "\" because it doesn't specify an item slot");
        return item;
    }
    // A slot from scene data outside the eight is taken by none.
    if (slot < 1 || slot > kSlotCount)
        return item;
    // A null base passes this check, which is what lets a null item through to empty the slot.
    if (base != nullptr && base->slot != slot)
        return item;
    // The array is made on the first accepted change, so the readers below have to allow for null.
    if (items == nullptr)
        items = covane::ArrayNew(covane::ClassFromFullName(InventoryGameItem::kScriptTypeName), kSlotCount);
    InventoryGameItem* previous = Entry(items, slot);
    Entry(items, slot) = item;
    // Gathered on the first swap and reused by later ones. A point may have been destroyed since
    // then, hence the live check in the loop.
    if (attachments == nullptr)
        attachments = get_gameObject()->GetComponentsInChildren<ItemAttachmentPoint>(false);
    for (size_t i = 0; i < covane::ArrayLength(attachments); ++i)
    {
        auto* point = static_cast<ItemAttachmentPoint*>(covane::ArrayGetObject(attachments, i));
        // Several points may share a slot, and each live one gets its own copy of the model.
        if (!Game::IsLive(point) || point->slot != slot)
            continue;
        // Without a base the point is given null, which removes its current model.
        GameObject* model = point->AttachModel(base != nullptr ? base->attachment.Get() : nullptr);
        auto* renderer = Game::IsLive(model) ? model->GetComponent<KemraEngine::Renderer>() : nullptr;
        // The colour is set even when the model was kept, since two bases can share a model and
        // differ in colour.
        if (Game::IsLive(renderer) && base != nullptr)
            renderer->get_material()->set_color(base->color);
    }
    return previous;
}

// Gives back what the caller is left holding: the item that was replaced, or the same item if it
// was refused or its base cannot be resolved.
InventoryGameItem* Equipment::Equip(InventoryGameItem* item)
{
    if (item == nullptr)
        return nullptr;
    InventoryBaseItem* base = item->GetBaseItem();
    if (base != nullptr)
        return Replace(base->slot, item);
    Warn("Can't resolve the base item of " + std::to_string(item->id));
    return item;
}

// The item only supplies the slot number; the result is what that slot held. An item whose base
// cannot be resolved is returned unchanged.
InventoryGameItem* Equipment::Unequip(InventoryGameItem* item)
{
    if (item == nullptr)
        return nullptr;
    InventoryBaseItem* base = item->GetBaseItem();
    return base != nullptr ? Replace(base->slot, nullptr) : item;
}

// Compares by pointer, so another item made from the same base does not count.
bool Equipment::HasEquipped(InventoryGameItem* item)
{
    for (int32_t slot = 1; items != nullptr && slot <= kSlotCount; ++slot)
        if (Entry(items, slot) == item)
            return true;
    return false;
}

// Judges by the slot named in each held item's base, not by the position in the array, so an item
// whose base cannot be resolved is passed over.
bool Equipment::HasEquippedSlot(int32_t slot)
{
    for (int32_t s = 1; items != nullptr && s <= kSlotCount; ++s)
    {
        InventoryGameItem* held = Entry(items, s);
        InventoryBaseItem* base = held != nullptr ? held->GetBaseItem() : nullptr;
        if (base != nullptr && base->slot == slot)
            return true;
    }
    return false;
}

// Gives null for a slot out of range, for an empty slot and before anything has been equipped.
InventoryGameItem* Equipment::GetItem(int32_t slot)
{
    if (slot < 1 || slot > kSlotCount || items == nullptr)
        return nullptr;
    return Entry(items, slot);
}

void EquipItems::Start()
{
    // The Equipment component is added only when there is something to equip.
    if (covane::ArrayLength(itemIDs) > 0)
    {
        Equipment* equipment = UiTools::GetOrAddComponent<Equipment>(get_gameObject());
        for (size_t i = 0; i < covane::ArrayLength(itemIDs); ++i)
        {
            const int32_t id = *reinterpret_cast<int32_t*>(covane::ArrayElementAddress(itemIDs, i, sizeof(int32_t)));
            InventoryBaseItem* base = ItemDatabase::FindById(id);
            // Ids are handled in array order, so of two that share a slot the later one stays and
            // the earlier is dropped. An unknown id is reported and the rest go on.
            if (base != nullptr)
                equipment->Equip(NewRandomItem(id, base));
            else
                Warn("Can't resolve the item ID of " + std::to_string(id));
        }
    }
    // The component has done its work after one start, so it removes itself.
    KemraEngine::Object::DestroyNow(this);
}

void EquipRandomItem::OnClick()
{
    if (!Game::IsLive(equipment))
        return;
    covane::ListObject* databases = ItemDatabase::GetList();
    if (databases->_size == 0)
        return;
    auto* database = *static_cast<ItemDatabase**>(covane::ListElementAddress(databases, 0));
    // An empty list has to stop here, because the range below would otherwise end at -1. With 5
    // items it runs from 0 to 4.
    if (!Game::IsLive(database) || database->items->_size == 0)
        return;
    const int32_t index = UiTools::RandomRange(0, database->items->_size - 1);
    auto* base = *static_cast<InventoryBaseItem**>(covane::ListElementAddress(database->items, index));
    equipment->Equip(NewRandomItem(index, base));
}

namespace
{
using namespace covane;

// The prefab and its copy are not serialized, so they are built up again at run time by
// AttachModel.
constexpr FieldDef kPointFields[] = {
    COVANE_FIELD(ItemAttachmentPoint, slot, kFieldPublic),
    COVANE_FIELD(ItemAttachmentPoint, prefab, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ItemAttachmentPoint, child, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kPointMethods[] = {COVANE_METHOD(ItemAttachmentPoint, AttachModel, kMethodPublic)};
KEMRA_GAME_CLASS(ItemAttachmentPointClass, With(Game::DeclareGameClass("ItemAttachmentPoint",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(ItemAttachmentPoint)), kPointFields,
    kPointMethods))

constexpr FieldDef kEquipmentFields[] = {
    COVANE_FIELD_TYPED(Equipment, items, "InventoryGameItem[]", kFieldPrivate),
    COVANE_FIELD_TYPED(Equipment, attachments, "ItemAttachmentPoint[]", kFieldPrivate | kFieldNotSerialized),
};
// Scripts see Unequip and HasEquipped as overloads taking an item or a slot, while the C++ methods
// have separate names; the named rows join the two.
constexpr MethodDef kEquipmentMethods[] = {
    COVANE_METHOD(Equipment, Replace, kMethodPublic),
    COVANE_METHOD(Equipment, Equip, kMethodPublic),
    COVANE_METHOD(Equipment, Unequip, kMethodPublic),
    COVANE_METHOD_NAMED("Unequip", &Equipment::UnequipSlot, kMethodPublic),
    COVANE_METHOD(Equipment, HasEquipped, kMethodPublic),
    COVANE_METHOD_NAMED("HasEquipped", &Equipment::HasEquippedSlot, kMethodPublic),
    COVANE_METHOD(Equipment, GetItem, kMethodPublic),
};
KEMRA_GAME_CLASS(EquipmentClass, With(Game::DeclareGameClass("Equipment", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(Equipment)), kEquipmentFields, kEquipmentMethods))

constexpr FieldDef kEquipItemsFields[] = {COVANE_FIELD_TYPED(EquipItems, itemIDs, "System.Int32[]", kFieldPublic)};
constexpr MethodDef kEquipItemsMethods[] = {COVANE_METHOD(EquipItems, Start, kMethodPrivate)};
KEMRA_GAME_CLASS(EquipItemsClass, With(Game::DeclareGameClass("EquipItems", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(EquipItems)), kEquipItemsFields, kEquipItemsMethods))

constexpr FieldDef kRandomFields[] = {COVANE_FIELD(EquipRandomItem, equipment, kFieldPublic)};
constexpr MethodDef kRandomMethods[] = {COVANE_METHOD(EquipRandomItem, OnClick, kMethodPrivate)};
KEMRA_GAME_CLASS(EquipRandomItemClass, With(Game::DeclareGameClass("EquipRandomItem", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(EquipRandomItem)), kRandomFields, kRandomMethods))
}
