#pragma once

#include "Game/GameAssembly.h"

struct InventoryBaseItem;
struct InventoryGameItem;

// Where an equipped item's model shows: the model of the base item of the
// slot, placed under this point.
struct ItemAttachmentPoint : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ItemAttachmentPoint";

    int32_t slot;
    // Not stored.
    KemraEngine::Ref<KemraEngine::GameObject> prefab;
    KemraEngine::Ref<KemraEngine::GameObject> child;

    KemraEngine::GameObject* AttachModel(KemraEngine::GameObject* model);
};

// The eight equipment slots of a character (1 to 8).
struct Equipment : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Equipment";
    static constexpr int32_t kSlotCount = 8;

    // InventoryGameItem[8], made on first use.
    covane::Array* items;
    // ItemAttachmentPoint[]: the points among the children, found on first use.
    covane::Array* attachments;

    // The item that was in the slot; the item itself when no slot takes it
    // (slot 0, a slot outside 1 to 8, or a base item of another slot).
    InventoryGameItem* Replace(int32_t slot, InventoryGameItem* item);
    InventoryGameItem* Equip(InventoryGameItem* item);
    InventoryGameItem* Unequip(InventoryGameItem* item);
    InventoryGameItem* UnequipSlot(int32_t slot) { return Replace(slot, nullptr); }
    bool HasEquipped(InventoryGameItem* item);
    bool HasEquippedSlot(int32_t slot);
    InventoryGameItem* GetItem(int32_t slot);
};

// Equips the listed items at start, then removes itself.
struct EquipItems : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "EquipItems";

    // System.Int32[].
    covane::Array* itemIDs;

    void Start();
};

// Equips a random item of the first database on a click.
struct EquipRandomItem : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "EquipRandomItem";

    KemraEngine::Ref<Equipment> equipment;

    void OnClick();
};
