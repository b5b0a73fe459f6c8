/*
 * Looks up item kinds by id or name across the scene's databases and works out the stats that one
 * item instance brings. An instance holds only a full id, a quality and a level; its kind is
 * fetched through ItemDatabase on demand and then kept. ComputeStats scales that kind's stats by
 * quality and level into fresh objects, leaving the shared kind untouched. The static lookups all
 * go through GetList, which scans the scene again only while isDirty is set. The tables at the top
 * are indexed directly by stat id, slot or quality, so their order is part of the data's meaning.
 */
#include "Game/UIKit/Inventory.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIWidget.h"
#include "Game/UIKit/UiMath.h"
#include "ScriptAPI/core/GameObject.h"

using KemraEngine::Color;

namespace
{
constexpr const char* kStatList = "System.Collections.Generic.List`1<InventoryStat>";
constexpr const char* kBaseItemList = "System.Collections.Generic.List`1<InventoryBaseItem>";
constexpr const char* kDatabaseList = "System.Collections.Generic.List`1<ItemDatabase>";

// The list hands back the address of a slot, and the slot holds the object pointer, hence the
// double indirection. Callers keep i below Count(list).
template<class T>
T* At(covane::ListObject* list, int32_t i)
{
    return *static_cast<T**>(covane::ListElementAddress(list, i));
}

// Treats a null list as empty, so loops bounded by Count need no null check of their own.
int32_t Count(covane::ListObject* list)
{
    return list != nullptr ? list->_size : 0;
}

// Indexed by InventoryStat::Identifier, as are the descriptions below. A new identifier needs an
// entry in both at the same position, and the bounds checks against Mana have to move with it.
constexpr const char* kStatNames[] = {
    "Strength", "Constitution", "Agility", "Intelligence", "Damage", "Crit", "Armor", "Health", "Mana"};
constexpr const char* kStatDescriptions[] = {
    "Strength increases melee damage",
    "Constitution increases health",
    "Agility increases armor",
    "Intelligence increases mana",
    "Damage adds to the amount of damage done in combat",
    "Crit increases the chance of landing a critical strike",
    "Armor protects from damage",
    "Health prolongs life",
    "Mana increases the number of spells that can be cast",
};
// Nine entries, since 0 stands for no slot and kSlotCount counts just the eight real ones; this is
// why SlotName accepts slot == kSlotCount.
constexpr const char* kSlotNames[] = {
    "None", "Weapon", "Shield", "Body", "Shoulders", "Bracers", "Boots", "Trinket", "Head"};
constexpr const char* kQualityNames[] = {"Broken", "Cursed", "Damaged", "Worn", "Sturdy", "Polished", "Improved",
    "Crafted", "Superior", "Enchanted", "Epic", "Legendary"};
// Parallel to kQualityNames, with kQualityCount entries in each. Quality 0 wipes out all stats,
// while quality 1 turns bonuses into penalties of the same size.
constexpr float kQualityFactors[] = {0.0f, -1.0f, 0.25f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f};
// Covers qualities 5 to 11 only; entry 0 belongs to quality 5. The lower ones are spelled out in
// QualityColor.
constexpr uint32_t kQualityHexColors[] = {
    0xE0FFBEFF, 0x93D749FF, 0x4EFF00FF, 0x00BAFFFF, 0x7376FDFF, 0x9600FFFF, 0xFF9000FF};

bool KnownQuality(int32_t quality)
{
    return quality >= 0 && quality < InventoryGameItem::kQualityCount;
}

// Builds one number whose ascending order is the display order. With Damage first and Armor
// second, an added Damage gives 4 - 10000 = -9996, Armor 6 - 5000 = -4994 and Strength 0. The
// offsets are graded so that rank outweighs sign, sign outweighs modifier and modifier outweighs
// id: a negative Damage (-8996) still comes before Armor, and a percentage Strength (100) comes
// after a plain Mana (8).
int32_t SortKey(InventoryStat* stat, int32_t firstId, int32_t secondId)
{
    int32_t key = stat->id;
    if (stat->id == firstId)
        key -= 10000;
    else if (stat->id == secondId)
        key -= 5000;
    if (stat->amount < 0)
        key += 1000;
    if (stat->modifier == InventoryStat::Percent)
        key += 100;
    return key;
}
}

InventoryStat* InventoryStat::New(int32_t id, int32_t modifier, int32_t amount)
{
    // The class is looked up by name once and kept for later calls.
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* stat = static_cast<InventoryStat*>(covane::NewObject(klass));
    stat->id = id;
    stat->modifier = modifier;
    stat->amount = amount;
    return stat;
}

const char* InventoryStat::GetName(int32_t id)
{
    // Mana is the highest identifier and so the last valid index.
    return id >= 0 && id <= Mana ? kStatNames[id] : "Unknown";
}

covane::String* InventoryStat::GetDescription(int32_t id)
{
    return id >= 0 && id <= Mana ? covane::StringNew(kStatDescriptions[id]) : nullptr;
}

int32_t InventoryStat::CompareStat6First(InventoryStat* a, InventoryStat* b)
{
    const int32_t ka = SortKey(a, Armor, Damage), kb = SortKey(b, Armor, Damage);
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

int32_t InventoryStat::CompareStat4First(InventoryStat* a, InventoryStat* b)
{
    const int32_t ka = SortKey(a, Damage, Armor), kb = SortKey(b, Damage, Armor);
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

void InventoryBaseItem::Construct()
{
    minLevel = 1;
    maxLevel = 50;
    // The list exists from construction on, so stats can be added to a new kind straight away.
    stats = covane::ListNew(covane::ClassFromFullName(kStatList));
    color = Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f);
    iconSprite = covane::StringNew("");
}

const char* InventoryBaseItem::SlotName(int32_t slot)
{
    return slot >= 0 && slot <= kSlotCount ? kSlotNames[slot] : "Unknown";
}

InventoryGameItem* InventoryGameItem::New(int32_t id, InventoryBaseItem* base)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* item = static_cast<InventoryGameItem*>(covane::NewObject(klass));
    // Construct is called by hand here and sets quality 4 and level 1; a caller wanting other
    // values assigns them afterwards. With a null base the kind is looked up on the first
    // GetBaseItem.
    item->Construct();
    item->id = id;
    item->baseItem = base;
    return item;
}

// A kind once found is kept, so id has to be final before the first call. A failed lookup is not
// remembered and is tried again on the next call, which lets an item resolve after its database
// appears.
InventoryBaseItem* InventoryGameItem::GetBaseItem()
{
    if (baseItem == nullptr)
        baseItem = ItemDatabase::FindById(id);
    return baseItem;
}

// Puts the quality before the kind's name, for example "Epic" and "Sword" give "Epic Sword".
// Answers null when the kind can't be found.
covane::String* InventoryGameItem::GetName()
{
    InventoryBaseItem* base = GetBaseItem();
    if (base == nullptr)
        return nullptr;
    const std::string name = std::string(QualityName(quality)) + " " + covane::StringToUTF8(base->name);
    return covane::StringNew(name.c_str());
}

const char* InventoryGameItem::QualityName(int32_t quality)
{
    return KnownQuality(quality) ? kQualityNames[quality] : "Unknown";
}

// An unknown quality answers 0, which makes ComputeStats drop every stat.
float InventoryGameItem::QualityFactor(int32_t quality)
{
    return KnownQuality(quality) ? kQualityFactors[quality] : 0.0f;
}

Color InventoryGameItem::QualityColor(int32_t quality)
{
    switch (quality)
    {
    case 0: return Game::MakeColor(0.4f, 0.2f, 0.2f, 1.0f);
    case 1: return Game::MakeColor(1.0f, 0.0f, 0.0f, 1.0f);
    case 2: return Game::MakeColor(0.4f, 0.4f, 0.4f, 1.0f);
    case 3: return Game::MakeColor(0.7f, 0.7f, 0.7f, 1.0f);
    default: break;
    }
    // Quality 4 has no case and fails this test too, so it ends up white like an unknown quality.
    if (quality >= 5 && quality < kQualityCount)
        return UiMath::HexToColor(kQualityHexColors[quality - 5]);
    return Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f);
}

float InventoryGameItem::GetStatFactor()
{
    const float l = static_cast<float>(itemLevel) / 50.0f;
    // The level part is the average of l and l squared, so it grows slowly at first and reaches
    // exactly 1 at level 50. Level 25 gives 0.5 + (0.25 - 0.5) * 0.5 = 0.375, and level 100 gives
    // 3.
    return QualityFactor(quality) * (l + (l * l - l) * 0.5f);
}

Color InventoryGameItem::GetColor()
{
    return QualityColor(quality);
}

InventoryStatList* InventoryGameItem::ComputeStats()
{
    auto* result = static_cast<InventoryStatList*>(covane::ListNew(covane::ClassFromFullName(kStatList)));
    InventoryBaseItem* base = GetBaseItem();
    // An unresolved kind yields an empty list, not null, so callers can iterate the result
    // directly.
    if (base == nullptr)
        return result;
    const float factor = GetStatFactor();
    std::vector<InventoryStat*> merged;
    for (int32_t i = 0; i < Count(base->stats); ++i)
    {
        InventoryStat* stat = At<InventoryStat>(base->stats, i);
        // Rounds to the nearest integer, with ties going to the even one in the default rounding
        // mode. At quality 4 and level 25 an amount of 10 becomes 3.75 and then 4, while an amount
        // of 1 becomes 0.375, rounds to 0 and is left out.
        const int32_t amount = static_cast<int32_t>(std::nearbyint(factor * static_cast<float>(stat->amount)));
        if (amount == 0)
            continue;
        // Added and percentage amounts of the same stat stay separate entries. Each amount is
        // rounded before it is summed, and a sum that cancels to 0 stays in the result.
        auto same = std::find_if(merged.begin(), merged.end(),
            [&](InventoryStat* s) { return s->id == stat->id && s->modifier == stat->modifier; });
        if (same != merged.end())
            (*same)->amount += amount;
        else
            merged.push_back(InventoryStat::New(stat->id, stat->modifier, amount));
    }
    // Sorted only after merging, because the key depends on the sign of the final amount.
    std::stable_sort(merged.begin(), merged.end(),
        [](InventoryStat* a, InventoryStat* b) { return InventoryStat::CompareStat4First(a, b) < 0; });
    for (InventoryStat* stat : merged)
        covane::ListAdd(result, &stat);
    return result;
}

covane::ListObject* ItemDatabase::list = nullptr;
// Starts true so that the first GetList scans the scene.
bool ItemDatabase::isDirty = true;

void ItemDatabase::Construct()
{
    items = covane::ListNew(covane::ClassFromFullName(kBaseItemList));
}

// Entries may be null and are skipped; with duplicate local ids the first one wins.
InventoryBaseItem* ItemDatabase::GetItem(int32_t localId)
{
    for (int32_t i = 0; i < Count(items); ++i)
    {
        InventoryBaseItem* item = At<InventoryBaseItem>(items, i);
        if (item != nullptr && item->localId == localId)
            return item;
    }
    return nullptr;
}

// Refills the same list object in place, so the returned list is shared and its contents change on
// a later call after a database was enabled or disabled. Callers should not keep indices into it.
covane::ListObject* ItemDatabase::GetList()
{
    if (list == nullptr)
        list = covane::ListNew(covane::ClassFromFullName(kDatabaseList));
    if (isDirty)
    {
        isDirty = false;
        covane::ListClear(list);
        covane::Array* found = KemraEngine::Object::FindObjectsOfType(KemraEngine::TypeOf<ItemDatabase>());
        for (size_t i = 0; i < covane::ArrayLength(found); ++i)
        {
            covane::Object* database = covane::ArrayGetObject(found, i);
            covane::ListAdd(list, &database);
        }
    }
    return list;
}

ItemDatabase* ItemDatabase::GetDatabase(int32_t databaseId)
{
    covane::ListObject* all = GetList();
    for (int32_t i = 0; i < Count(all); ++i)
    {
        ItemDatabase* database = At<ItemDatabase>(all, i);
        // An entry may have been destroyed since the scan, so it is tested before its fields are
        // read.
        if (Game::IsLive(database) && database->databaseId == databaseId)
            return database;
    }
    return nullptr;
}

InventoryBaseItem* ItemDatabase::FindById(int32_t id)
{
    // Splits the full id: 196615 is 0x00030007, which asks database 3 for local id 7.
    ItemDatabase* database = GetDatabase(id >> 16);
    return database != nullptr ? database->GetItem(id & 0xFFFF) : nullptr;
}

InventoryBaseItem* ItemDatabase::FindByName(covane::String* name)
{
    covane::ListObject* all = GetList();
    for (int32_t d = 0; d < Count(all); ++d)
    {
        ItemDatabase* database = At<ItemDatabase>(all, d);
        // The liveness test sits in the loop condition so that a dead database is passed over
        // before its items are read. The first match wins, in list order.
        for (int32_t i = 0; Game::IsLive(database) && i < Count(database->items); ++i)
        {
            InventoryBaseItem* item = At<InventoryBaseItem>(database->items, i);
            if (item != nullptr && covane::StringEquals(item->name, name))
                return item;
        }
    }
    return nullptr;
}

int32_t ItemDatabase::GetFullId(InventoryBaseItem* item)
{
    covane::ListObject* all = GetList();
    for (int32_t d = 0; d < Count(all); ++d)
    {
        ItemDatabase* database = At<ItemDatabase>(all, d);
        // The reverse of FindById: database 3 and local id 7 give 196615. The local id has to lie
        // within 0 to 65535, or it would spill into the database half. An item held by no live
        // database gives -1.
        if (Game::IsLive(database) && covane::ListIndexOf(database->items, &item) >= 0)
            return (database->databaseId << 16) | item->localId;
    }
    return -1;
}

namespace
{
using namespace covane;

constexpr FieldDef kStatFields[] = {
    COVANE_FIELD(InventoryStat, id, kFieldPublic),
    COVANE_FIELD(InventoryStat, modifier, kFieldPublic),
    COVANE_FIELD(InventoryStat, amount, kFieldPublic),
};
constexpr MethodDef kStatMethods[] = {
    COVANE_METHOD(InventoryStat, GetDescription, kMethodPublic | kMethodStatic),
    COVANE_METHOD(InventoryStat, CompareStat6First, kMethodPublic | kMethodStatic),
    COVANE_METHOD(InventoryStat, CompareStat4First, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(InventoryStatClass, With(Game::DeclareGameClass("InventoryStat", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(InventoryStat)), kStatFields, kStatMethods))

constexpr FieldDef kBaseFields[] = {
    COVANE_FIELD(InventoryBaseItem, localId, kFieldPublic),
    COVANE_FIELD(InventoryBaseItem, name, kFieldPublic),
    COVANE_FIELD(InventoryBaseItem, description, kFieldPublic),
    COVANE_FIELD(InventoryBaseItem, slot, kFieldPublic),
    COVANE_FIELD(InventoryBaseItem, minLevel, kFieldPublic),
    COVANE_FIELD(InventoryBaseItem, maxLevel, kFieldPublic),
    COVANE_FIELD_TYPED(InventoryBaseItem, stats, kStatList, kFieldPublic),
    COVANE_FIELD(InventoryBaseItem, attachment, kFieldPublic),
    COVANE_FIELD(InventoryBaseItem, color, kFieldPublic),
    COVANE_FIELD(InventoryBaseItem, iconAtlas, kFieldPublic),
    COVANE_FIELD(InventoryBaseItem, iconSprite, kFieldPublic),
};
// Registering Construct as the constructor gives objects created from script the same defaults.
constexpr MethodDef kBaseMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &InventoryBaseItem::Construct, kMethodPublic),
};
KEMRA_GAME_CLASS(InventoryBaseItemClass, With(Game::DeclareGameClass("InventoryBaseItem", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(InventoryBaseItem)), kBaseFields, kBaseMethods))

constexpr FieldDef kGameItemFields[] = {
    COVANE_FIELD(InventoryGameItem, id, kFieldPublic),
    COVANE_FIELD(InventoryGameItem, quality, kFieldPublic),
    COVANE_FIELD(InventoryGameItem, itemLevel, kFieldPublic),
    COVANE_FIELD(InventoryGameItem, baseItem, kFieldPrivate | kFieldNotSerialized),
};
// Most getters are registered under property-style names, and GetStatFactor goes by
// get_statMultiplier, so renaming the C++ method leaves the script name alone.
constexpr MethodDef kGameItemMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &InventoryGameItem::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_baseItem", &InventoryGameItem::GetBaseItem, kMethodPublic),
    COVANE_METHOD_NAMED("get_name", &InventoryGameItem::GetName, kMethodPublic),
    COVANE_METHOD_NAMED("get_statMultiplier", &InventoryGameItem::GetStatFactor, kMethodPublic),
    COVANE_METHOD_NAMED("get_color", &InventoryGameItem::GetColor, kMethodPublic),
    COVANE_METHOD(InventoryGameItem, ComputeStats, kMethodPublic),
};
KEMRA_GAME_CLASS(InventoryGameItemClass, With(Game::DeclareGameClass("InventoryGameItem", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(InventoryGameItem)), kGameItemFields, kGameItemMethods))

constexpr FieldDef kDatabaseFields[] = {
    FieldDef{"list", kDatabaseList, 0, kFieldPrivate | kFieldStatic, &ItemDatabase::list, nullptr},
    COVANE_STATIC_FIELD(ItemDatabase, isDirty, kFieldPrivate),
    COVANE_FIELD(ItemDatabase, databaseId, kFieldPublic),
    COVANE_FIELD_TYPED(ItemDatabase, items, kBaseItemList, kFieldPublic),
};
// OnEnable and OnDisable are listed beside the lookups because they are what marks the shared
// database list for a new scan.
constexpr MethodDef kDatabaseMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ItemDatabase::Construct, kMethodPublic),
    COVANE_METHOD(ItemDatabase, OnEnable, kMethodPrivate),
    COVANE_METHOD(ItemDatabase, OnDisable, kMethodPrivate),
    COVANE_METHOD(ItemDatabase, GetItem, kMethodPublic),
    COVANE_METHOD(ItemDatabase, FindById, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ItemDatabase, FindByName, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ItemDatabase, GetFullId, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(ItemDatabaseClass, With(Game::DeclareGameClass("ItemDatabase", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ItemDatabase)), kDatabaseFields, kDatabaseMethods))
}
