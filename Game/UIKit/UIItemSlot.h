#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/AudioClip.h"

struct Equipment;
struct InventoryGameItem;
struct UIItemStorage;
struct UILabel;
struct UISprite;
struct UIWidget;

// A slot of the example inventory: shows the item it observes (icon, name,
// background tinted by quality) and trades it with the one item carried on
// the cursor, by click or by drag and drop. Its virtual slots
// GetObservedItem and Replace are the subclass's.
struct UIItemSlot : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIItemSlot";

    KemraEngine::Ref<UISprite> icon;
    KemraEngine::Ref<UIWidget> background;
    KemraEngine::Ref<UILabel> label;
    KemraEngine::Ref<KemraEngine::AudioClip> grabSound;
    KemraEngine::Ref<KemraEngine::AudioClip> placeSound;
    KemraEngine::Ref<KemraEngine::AudioClip> errorSound;
    // Not stored.
    InventoryGameItem* item;
    covane::String* text;

    // The item on the cursor, shared by every slot.
    static InventoryGameItem* carriedItem;

    void Construct() { text = covane::StringNew(""); }
    InventoryGameItem* CallGetObservedItem();
    InventoryGameItem* CallReplace(InventoryGameItem* replacement);

    void Update();
    void OnClick();
    void OnDrag(KemraEngine::Vector2 delta);
    void OnDrop(KemraEngine::GameObject* dropped);
    void OnTooltip(bool show);

    static void UpdateCursor();

private:
    void Drop();
};

struct UIEquipmentSlot : UIItemSlot
{
    static constexpr const char* kScriptTypeName = "UIEquipmentSlot";

    KemraEngine::Ref<Equipment> equipment;
    int32_t slot;

    InventoryGameItem* GetObservedItem();
    InventoryGameItem* Replace(InventoryGameItem* replacement);
};

struct UIStorageSlot : UIItemSlot
{
    static constexpr const char* kScriptTypeName = "UIStorageSlot";

    KemraEngine::Ref<UIItemStorage> storage;
    int32_t slot;

    InventoryGameItem* GetObservedItem();
    InventoryGameItem* Replace(InventoryGameItem* replacement);
};

struct InventoryGameItemList : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<InventoryGameItem>";
};

// A grid of storage cells made from a template at start, `maxItemCount`
// of them at most, with a background sized to the cells.
struct UIItemStorage : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIItemStorage";

    int32_t maxItemCount;
    int32_t maxRows;
    int32_t maxColumns;
    KemraEngine::Ref<KemraEngine::GameObject> cellTemplate;
    KemraEngine::Ref<UIWidget> background;
    int32_t spacing;
    int32_t padding;
    InventoryGameItemList* items;

    void Construct();
    void Start();
    InventoryGameItemList* GetItems();
    // Null for an index outside the list (negative included).
    InventoryGameItem* GetItem(int32_t index);
    // The previous item; the given one back for an index outside 0 to
    // maxItemCount - 1.
    InventoryGameItem* Replace(int32_t index, InventoryGameItem* replacement);
};
