#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/UIAtlas.h"

// The kit's example inventory: kinds of items kept in item databases, item
// instances with a quality and a level, and the stats they bring.
struct InventoryStat : covane::Object
{
    static constexpr const char* kScriptTypeName = "InventoryStat";

    enum Identifier : int32_t
    {
        Strength = 0,
        Constitution = 1,
        Agility = 2,
        Intelligence = 3,
        Damage = 4,
        Crit = 5,
        Armor = 6,
        Health = 7,
        Mana = 8,
    };
    enum Modifier : int32_t
    {
        Added = 0,
        Percent = 1,
    };

    int32_t id;
    int32_t modifier;
    int32_t amount;

    static InventoryStat* New(int32_t id, int32_t modifier, int32_t amount);
    static const char* GetName(int32_t id);
    static covane::String* GetDescription(int32_t id);
    // Ascending by a key that puts armour (6), then damage (4), first; the
    // other order puts damage first. Negative amounts and percentages last.
    static int32_t CompareStat6First(InventoryStat* a, InventoryStat* b);
    static int32_t CompareStat4First(InventoryStat* a, InventoryStat* b);
};

struct InventoryStatList : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<InventoryStat>";
};

// One kind of item.
struct InventoryBaseItem : covane::Object
{
    static constexpr const char* kScriptTypeName = "InventoryBaseItem";
    static constexpr int32_t kSlotCount = 8;

    int32_t localId;
    covane::String* name;
    covane::String* description;
    // 0 none, 1 to 8 the equipment slots.
    int32_t slot;
    int32_t minLevel;
    int32_t maxLevel;
    // List`1<InventoryStat>.
    covane::ListObject* stats;
    KemraEngine::Ref<KemraEngine::GameObject> attachment;
    KemraEngine::Color color;
    KemraEngine::Ref<UIAtlas> iconAtlas;
    covane::String* iconSprite;

    void Construct();
    static const char* SlotName(int32_t slot);
};

// One item: its kind by full id (database in the upper 16 bits), quality
// 0 to 11 and level.
struct InventoryGameItem : covane::Object
{
    static constexpr const char* kScriptTypeName = "InventoryGameItem";
    static constexpr int32_t kQualityCount = 12;

    int32_t id;
    int32_t quality;
    int32_t itemLevel;
    // Not stored: found on first use.
    InventoryBaseItem* baseItem;

    static InventoryGameItem* New(int32_t id, InventoryBaseItem* base = nullptr);
    void Construct() { quality = 4, itemLevel = 1; }
    InventoryBaseItem* GetBaseItem();
    covane::String* GetName();
    float GetStatFactor();
    KemraEngine::Color GetColor();
    // The base stats scaled, merged and sorted.
    InventoryStatList* ComputeStats();

    // The factor and colour of a quality; an unknown quality has factor 0
    // and colour white.
    static float QualityFactor(int32_t quality);
    static KemraEngine::Color QualityColor(int32_t quality);
    static const char* QualityName(int32_t quality);
};

// A scene's item kinds under one database id.
struct ItemDatabase : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ItemDatabase";

    int32_t databaseId;
    // List`1<InventoryBaseItem>.
    covane::ListObject* items;

    // List`1<ItemDatabase>: every database of the scene, collected again
    // after one is enabled or disabled.
    static covane::ListObject* list;
    static bool isDirty;

    void Construct();
    void OnEnable() { isDirty = true; }
    void OnDisable() { isDirty = true; }
    InventoryBaseItem* GetItem(int32_t localId);
    static covane::ListObject* GetList();
    static ItemDatabase* GetDatabase(int32_t databaseId);
    static InventoryBaseItem* FindById(int32_t id);
    static InventoryBaseItem* FindByName(covane::String* name);
    static int32_t GetFullId(InventoryBaseItem* item);
};
