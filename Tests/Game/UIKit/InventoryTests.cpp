// The kit's example inventory: item databases, item stats and colours,
// equipment, storage and the slots that trade the carried item.
#include <string>

#include "Game/UIKit/Equipment.h"
#include "Game/UIKit/Inventory.h"
#include "Game/UIKit/UIItemSlot.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UIWidget.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"

namespace uikit
{
namespace
{
using KemraEngine::Vector3;

// Fixture that resets the two static values the inventory code shares, the databases' dirty flag
// and the carried item, on both sides of a test, since they outlive the scene objects.
class InventoryTest : public UIKitTest
{
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        // Forces the next lookup to collect the databases again; a list kept from an earlier test
        // would hold databases that are gone.
        ItemDatabase::isDirty = true;
        UIItemSlot::carriedItem = nullptr;
    }
    void TearDown() override
    {
        UIItemSlot::carriedItem = nullptr;
        ItemDatabase::isDirty = true;
        UIKitTest::TearDown();
    }

    ItemDatabase* MakeDatabase(int32_t id)
    {
        // The temporary string lives until the end of this statement, so the pointer from c_str()
        // is valid for the whole call.
        auto* database = MakeWith<ItemDatabase>(("Database" + std::to_string(id)).c_str());
        database->databaseId = id;
        return database;
    }

    static InventoryBaseItem* AddItem(ItemDatabase* database, int32_t localId, const char* name, int32_t slot)
    {
        auto* item = static_cast<InventoryBaseItem*>(
            covane::NewObject(covane::ClassFromFullName(InventoryBaseItem::kScriptTypeName)));
        // NewObject only allocates, so Construct has to run before the fields are set and before
        // the item is added to the list.
        item->Construct();
        item->localId = localId;
        item->name = covane::StringNew(name);
        item->slot = slot;
        // The list holds references, so ListAdd is given the address of the pointer, not the item
        // itself.
        covane::ListAdd(database->items, &item);
        return item;
    }

    // Appends in call order; sorting and merging are left to ComputeStats.
    static void AddStat(InventoryBaseItem* item, int32_t id, int32_t modifier, int32_t amount)
    {
        InventoryStat* stat = InventoryStat::New(id, modifier, amount);
        covane::ListAdd(item->stats, &stat);
    }

    static InventoryStat* StatAt(InventoryStatList* stats, int32_t i)
    {
        // The element address points at the stored reference, hence the cast to a pointer to a
        // pointer and the extra dereference.
        return *static_cast<InventoryStat**>(covane::ListElementAddress(stats, i));
    }
};

TEST_F(InventoryTest, ItemsAreFoundByTheirFullId)
{
    ItemDatabase* three = MakeDatabase(3);
    ItemDatabase* four = MakeDatabase(4);
    // Both databases use local id 5, so only the database part of the id can tell the two items
    // apart.
    AddItem(four, 5, "Other", 1);
    InventoryBaseItem* wanted = AddItem(three, 5, "Sword", 1);
    EXPECT_EQ(wanted, ItemDatabase::FindById((3 << 16) | 5));
    // The database id sits above the low 16 bits: 3 * 65536 + 5 = 196613.
    EXPECT_EQ(196613, ItemDatabase::GetFullId(wanted));
    // One id names a database that does not exist, the next an item that database 3 does not have;
    // both give null.
    EXPECT_EQ(nullptr, ItemDatabase::FindById((7 << 16) | 5));
    EXPECT_EQ(nullptr, ItemDatabase::FindById((3 << 16) | 6));
    EXPECT_EQ(wanted, ItemDatabase::FindByName(covane::StringNew("Sword")));
    // The list is collected again once a database goes.
    three->get_gameObject()->set_active(false);
    EXPECT_EQ(nullptr, ItemDatabase::FindById(196613));
}

TEST_F(InventoryTest, TheStatFactorFollowsQualityAndLevel)
{
    struct Case
    {
        int32_t quality;
        int32_t level;
        float factor;
    };
    // Quality 4 at level 50 is the neutral factor 1. Half that level gives 0.375 and not 0.5, so
    // the level does not scale in proportion. Quality 1 turns stats negative, and values outside 0
    // to 11 give 0, like quality 0.
    const Case cases[] = {{4, 50, 1.0f}, {4, 25, 0.375f}, {0, 50, 0.0f}, {1, 50, -1.0f}, {11, 50, 3.0f},
        {12, 50, 0.0f}, {-3, 50, 0.0f}};
    for (const Case& c : cases)
    {
        InventoryGameItem* item = InventoryGameItem::New(1);
        item->quality = c.quality;
        item->itemLevel = c.level;
        EXPECT_FLOAT_EQ(c.factor, item->GetStatFactor()) << c.quality << " " << c.level;
    }
}

TEST_F(InventoryTest, QualityColoursComeFromTheTableAndUnknownOnesAreWhite)
{
    // 12 and -3 lie just outside and well outside the table. They share white with quality 4, so
    // the colour alone does not tell an unknown quality from that one.
    const std::pair<int32_t, KemraEngine::Color> cases[] = {
        {0, Game::MakeColor(0.4f, 0.2f, 0.2f, 1.0f)},
        {1, Game::MakeColor(1.0f, 0.0f, 0.0f, 1.0f)},
        {4, Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f)},
        {5, UiMath::HexToColor(0xE0FFBEFF)},
        {11, UiMath::HexToColor(0xFF9000FF)},
        {12, Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f)},
        {-3, Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f)},
    };
    for (const auto& [quality, color] : cases)
    {
        const KemraEngine::Color c = InventoryGameItem::QualityColor(quality);
        EXPECT_FLOAT_EQ(color.r, c.r) << quality;
        EXPECT_FLOAT_EQ(color.g, c.g) << quality;
        EXPECT_FLOAT_EQ(color.b, c.b) << quality;
        EXPECT_FLOAT_EQ(1.0f, c.a) << quality;
    }
}

TEST_F(InventoryTest, ComputedStatsAreRoundedMergedAndSortedDamageFirst)
{
    ItemDatabase* database = MakeDatabase(0);
    InventoryBaseItem* base = AddItem(database, 1, "Axe", 1);
    AddStat(base, InventoryStat::Strength, InventoryStat::Added, 10);
    AddStat(base, InventoryStat::Armor, InventoryStat::Added, 14);
    AddStat(base, InventoryStat::Strength, InventoryStat::Added, 6);
    AddStat(base, InventoryStat::Damage, InventoryStat::Percent, 2);
    AddStat(base, InventoryStat::Health, InventoryStat::Added, 1);
    InventoryGameItem* item = InventoryGameItem::New(1, base);
    // Quality 2 at level 50: factor 0.25. 10 -> 2.5 -> 2, 14 -> 3.5 -> 4,
    // 6 -> 1.5 -> 2 (merged with the first), 2 -> 0.5 -> 0 and 1 -> 0 dropped.
    item->quality = 2;
    item->itemLevel = 50;
    // Halves round to the even neighbour, which 2.5 to 2 and 3.5 to 4 show together. Armour
    // precedes strength although it was added after it.
    InventoryStatList* stats = item->ComputeStats();
    ASSERT_EQ(2, stats->_size);
    EXPECT_EQ(InventoryStat::Armor, StatAt(stats, 0)->id);
    EXPECT_EQ(4, StatAt(stats, 0)->amount);
    EXPECT_EQ(InventoryStat::Strength, StatAt(stats, 1)->id);
    EXPECT_EQ(4, StatAt(stats, 1)->amount);
    // A damage stat comes before armour.
    item->quality = 4;
    // Computed anew from the base item on each call, so a changed quality shows at once. The
    // factor is now 1, so damage 2 and health 1 are no longer rounded away and four stats remain.
    stats = item->ComputeStats();
    ASSERT_EQ(4, stats->_size);
    EXPECT_EQ(InventoryStat::Damage, StatAt(stats, 0)->id);
    EXPECT_EQ(InventoryStat::Armor, StatAt(stats, 1)->id);

    // A factor of 0 makes each amount 0, and stats of 0 are dropped, so the list is empty but not
    // null.
    item->quality = 0;
    EXPECT_EQ(0, item->ComputeStats()->_size);
    item->quality = 1;
    stats = item->ComputeStats();
    ASSERT_EQ(4, stats->_size);
    EXPECT_EQ(InventoryStat::Damage, StatAt(stats, 0)->id);
    EXPECT_EQ(-2, StatAt(stats, 0)->amount);
    EXPECT_EQ(InventoryStat::Armor, StatAt(stats, 1)->id);
    EXPECT_EQ(-14, StatAt(stats, 1)->amount);
    // The two strengths merge with their sign, -10 and -6 to -16. They still come before health at
    // -1, so the amounts do not decide the order.
    EXPECT_EQ(-16, StatAt(stats, 2)->amount);
}

TEST_F(InventoryTest, EquipmentTakesAnItemOnlyInItsOwnSlot)
{
    ItemDatabase* database = MakeDatabase(0);
    InventoryBaseItem* sword = AddItem(database, 1, "Sword", 1);
    InventoryBaseItem* ring = AddItem(database, 2, "Ring", 7);
    auto* equipment = MakeWith<Equipment>("Hero");
    InventoryGameItem* first = InventoryGameItem::New(1, sword);
    InventoryGameItem* second = InventoryGameItem::New(1, sword);
    InventoryGameItem* jewel = InventoryGameItem::New(2, ring);
    // Replace returns what the caller is left holding: null when the slot was empty, the former
    // item after a swap, or the passed item itself when it is refused.
    EXPECT_EQ(nullptr, equipment->Replace(1, first));
    EXPECT_EQ(first, equipment->Replace(1, second));
    // The ring belongs in slot 7, so slot 1 hands it back and keeps the second sword.
    EXPECT_EQ(jewel, equipment->Replace(1, jewel));
    EXPECT_EQ(second, equipment->GetItem(1));
    EXPECT_TRUE(equipment->HasEquipped(second));
    EXPECT_TRUE(equipment->HasEquippedSlot(1));
    EXPECT_FALSE(equipment->HasEquippedSlot(7));
    // Equip takes the slot from the base item, here 7, and Unequip empties that same slot.
    EXPECT_EQ(nullptr, equipment->Equip(jewel));
    EXPECT_EQ(jewel, equipment->Unequip(jewel));
    EXPECT_EQ(nullptr, equipment->GetItem(7));

    // Slots from scene data outside 1 to 8 take nothing; slot 0 warns.
    for (int32_t slot : {9, -1, 100})
    {
        InventoryGameItem* loose = InventoryGameItem::New(5);
        EXPECT_EQ(loose, equipment->Replace(slot, loose)) << slot;
        EXPECT_EQ(nullptr, equipment->GetItem(slot)) << slot;
    }
    // Capture starts after the loop above, so the single message counted belongs to slot 0 alone.
    LogCapture log;
    EXPECT_EQ(first, equipment->Replace(0, first));
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(second, equipment->GetItem(1));
}

TEST_F(InventoryTest, StorageBuildsItsCellsAndSizesTheBackground)
{
    KemraEngine::GameObject* cell = MakeObject("Cell");
    cell->AddComponent<UIStorageSlot>();
    auto* storage = MakeWith<UIItemStorage>("Storage");
    // Template and background must be set before the first frame, which builds the cells. The
    // template stays outside the storage and is not counted among its children.
    storage->cellTemplate = cell;
    QuadWidget* background = MakeWith<QuadWidget>("Background", storage->get_gameObject());
    storage->background = background;
    RunFrames(1);
    // Two rows of four of 128 with padding 10.
    auto* own = TransformOf(storage);
    // The background is child 0 and the eight cells follow, so slot 7 is child 8.
    ASSERT_EQ(9, own->get_childCount());
    const Vector3 scale = TransformOf(background)->get_localScale();
    // Four columns give 4 * 128 + 2 * 10 = 532, two rows give 2 * 128 + 2 * 10 = 276.
    EXPECT_FLOAT_EQ(532.0f, scale.x);
    EXPECT_FLOAT_EQ(276.0f, scale.y);
    auto* last = own->GetChild(8)->get_gameObject()->GetComponent<UIStorageSlot>();
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(7, last->slot);
    EXPECT_EQ(storage, last->storage.Get());
    const Vector3 at = own->GetChild(8)->get_localPosition();
    // Slot 7 is column 3, row 1, and a cell is placed by its centre: x is 10 + 448 = 458. Rows run
    // downwards, so y is -10 - 192 = -202.
    EXPECT_FLOAT_EQ(10.0f + 3.5f * 128.0f, at.x);
    EXPECT_FLOAT_EQ(-10.0f - 1.5f * 128.0f, at.y);
}

TEST_F(InventoryTest, StorageIndexesOutsideItsCellsTakeNothing)
{
    auto* storage = MakeWith<UIItemStorage>("Storage");
    InventoryGameItem* item = InventoryGameItem::New(1);
    // No frame has run and no cell exists yet; the items are kept apart from the cell objects.
    // Valid indexes are 0 to 7, and a refused item is handed back.
    EXPECT_EQ(nullptr, storage->GetItem(-1));
    EXPECT_EQ(item, storage->Replace(-1, item));
    EXPECT_EQ(item, storage->Replace(8, item));
    EXPECT_EQ(nullptr, storage->Replace(3, item));
    EXPECT_EQ(item, storage->GetItem(3));
    // The list covers all eight places, although only index 3 holds an item.
    EXPECT_EQ(8, storage->GetItems()->_size);
}

TEST_F(InventoryTest, ACarriedItemSwapsWithTheOneItIsDroppedOn)
{
    ItemDatabase* database = MakeDatabase(0);
    InventoryBaseItem* sword = AddItem(database, 1, "Sword", 1);
    auto* storage = MakeWith<UIItemStorage>("Storage");
    auto* equipment = MakeWith<Equipment>("Hero");
    auto* cell = MakeWith<UIStorageSlot>("Cell");
    cell->storage = storage;
    cell->slot = 0;
    auto* hand = MakeWith<UIEquipmentSlot>("Hand");
    hand->equipment = equipment;
    hand->slot = 1;
    InventoryGameItem* stored = InventoryGameItem::New(1, sword);
    InventoryGameItem* held = InventoryGameItem::New(1, sword);
    storage->Replace(0, stored);
    equipment->Replace(1, held);

    // With nothing carried, a click picks up the cell's item and leaves the cell empty.
    cell->OnClick();
    EXPECT_EQ(stored, UIItemSlot::carriedItem);
    EXPECT_EQ(nullptr, storage->GetItem(0));
    // The dropped item is taken from `carriedItem`, so the argument may be null. The sword fits
    // slot 1, and the one it displaces becomes the carried item.
    hand->OnDrop(nullptr);
    EXPECT_EQ(held, UIItemSlot::carriedItem);
    EXPECT_EQ(stored, equipment->GetItem(1));
    // Cell 0 was emptied by the click, so nothing comes back and the cursor ends up empty.
    cell->OnDrop(nullptr);
    EXPECT_EQ(nullptr, UIItemSlot::carriedItem);
    EXPECT_EQ(held, storage->GetItem(0));

    // An item that does not fit stays on the cursor.
    InventoryBaseItem* ring = AddItem(database, 2, "Ring", 7);
    UIItemSlot::carriedItem = InventoryGameItem::New(2, ring);
    InventoryGameItem* ringItem = UIItemSlot::carriedItem;
    // The hand is slot 1 and the ring needs slot 7. Replace hands the ring back, so it stays
    // carried and is not lost.
    hand->OnClick();
    EXPECT_EQ(ringItem, UIItemSlot::carriedItem);
    EXPECT_EQ(stored, equipment->GetItem(1));
}
}
}
