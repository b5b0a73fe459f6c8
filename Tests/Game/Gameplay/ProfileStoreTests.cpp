/*
 * Checks the profile store's starting values, prices, balances, objectives, run results and file
 * handling through its public calls and record fields. Most tests take a started store and work on
 * profile 1, changing it through the setters or straight through the record pointer. Run and
 * player objects are made just where a result depends on them, because the store and its static
 * price lookup pick up their state without being handed either one. Starting a store does not
 * write the profile file, so tests that carry state into a second store, or reload it, must cause
 * a save first.
 */
#include <limits>

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Services/GameCenterController.h"
#include "Libraries/Plugins/iOS/PluginBridges.h"
#include "Tests/Game/Gameplay/GameplayFixture.h"
#include "Tests/Support/LogCapture.h"

namespace gameplay
{
namespace
{
// The helpers hand back the managed script behind the native behaviour, so a test can set its
// fields directly. A test that needs the run's settings at start-up must call Run() before
// StartedStore().
class ProfileStoreTest : public GameplayTest
{
protected:
    RunController* Run()
    {
        // The run's state only: its loop stays off.
        ::MonoBehaviour& native = AddScript(NewGameObject("Run"), "RunController", false);
        return static_cast<RunController*>(native.GetInstance());
    }
    PlayerCharacter* Player()
    {
        ::MonoBehaviour& native = AddScript(NewGameObject("Player"), "PlayerCharacter");
        return static_cast<PlayerCharacter*>(native.GetInstance());
    }
};

covane::String* Text(const char* text)
{
    return covane::StringNew(text);
}
}

TEST_F(ProfileStoreTest, AFreshProfileHoldsItsCreationValues)
{
    ProfileStore* store = StartedStore();
    ProfileRecord* r = store->FindProfile(1);
    ASSERT_NE(nullptr, r);
    EXPECT_FALSE(r->firstStart);  // cleared by the first start
    EXPECT_TRUE(r->startNoticeShown);
    EXPECT_EQ(1.0f, r->bestScoreFactor);
    EXPECT_TRUE(r->dirty);
    // The position in the array is the setting number, so entry 12 expects 250 and entry 22
    // expects 5000. Reordering the settings breaks this table even when the values stay the same.
    const int32_t defaults[36] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 100, 250, 0, 0, 0, 0, 0, 0, 0, 1, 50, 5000, 0, 2500,
        0, 0, 0, 0, 0, 0, 0, 0, 100, 1, 0};
    for (int32_t i = 0; i < 36; ++i)
        EXPECT_EQ(defaults[i], store->GetProfileSetting(1, i)) << i;
    // Item 16 is owned from the start, and one is its limit, so CanBuyMore already refuses it at a
    // count of 1.
    EXPECT_EQ(1, store->GetItemCount(1, 16));
    EXPECT_FALSE(ProfileStore::CanBuyMore(16, 1));
    // With nothing completed the level is 10. Completed objectives add to that base, as the
    // objectives test shows with 13 after three.
    EXPECT_EQ(10, store->GetObjectiveLevel(1));
    EXPECT_EQ(41, store->objectives->_size);
    EXPECT_EQ(0, store->GetNextObjective(1)->objectiveId);
    // The start does not write the file.
    EXPECT_FALSE(Exists(ProfilePath()));
}

TEST_F(ProfileStoreTest, PricesFollowTheItemTables)
{
    // Prices depend on type and level together: type 5 costs 250 at level 0, 7500 at level 4 and 0
    // at level 5, past its last priced step. Unknown types such as 40 and -1 also cost 0, so a
    // zero price alone does not tell a finished item from an invalid one.
    const struct
    {
        int32_t type, level, price;
    } cases[] = {
        {9, 0, 250}, {5, 5, 0}, {27, 2, 5000}, {5, 4, 7500}, {27, 4, 12500}, {0, 3, 500}, {2, 0, 10000},
        {19, 0, 25000}, {26, 0, 500000}, {30, 0, 0}, {40, 0, 0}, {-1, 0, 0},
        {5, -3, 250}, {27, -1, 1000},  // a negative level prices as level 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.price, ProfileStore::GetItemPrice(c.type, c.level)) << c.type << "/" << c.level;
    // The controller is made after the ordinary prices have been checked. Its flag then replaces
    // the table price: type 26 drops from 500000 to 10.
    RunController* run = Run();
    run->debugPricing = true;
    EXPECT_EQ(10, ProfileStore::GetItemPrice(26, 0));
}

TEST_F(ProfileStoreTest, AffordableCountsOfAThousandCoins)
{
    RunController* run = Run();
    ProfileStore* store = StartedStore();
    // The counts depend on both the balance and the price tables, so a changed price can move
    // them. Debug pricing raises the item count from 8 to 18 with the same 1000 coins.
    store->SetCoins(1, 1000);
    EXPECT_EQ(8, store->CountAffordableItems());
    EXPECT_EQ(6, store->CountAffordableUpgrades(1));
    run->debugPricing = true;
    EXPECT_EQ(18, store->CountAffordableItems());
}

TEST_F(ProfileStoreTest, TheWallpaperEntryOfAListAnswersNinetyNineOrZero)
{
    ProfileStore* store = StartedStore();
    store->SetCoins(1, 1000);
    // Type 28 takes over the whole answer: 99 while storeTabSeen is false, 0 afterwards. Types 0
    // and 5 are affordable but are not added in either case.
    const int32_t list[] = {0, 5, 28};
    EXPECT_EQ(99, store->CountAffordableInList(list, 3));
    store->FindProfile(1)->storeTabSeen = true;
    EXPECT_EQ(0, store->CountAffordableInList(list, 3));
    // Without type 28 the call really counts. Type 2 costs 10000 at level 0, above the 1000 coins
    // held, which leaves types 0 and 5.
    const int32_t plain[] = {0, 5, 2};
    EXPECT_EQ(2, store->CountAffordableInList(plain, 3));
}

TEST_F(ProfileStoreTest, ObjectivesCompleteOnceAndTheNextOneFollowsTheCatalogue)
{
    ProfileStore* store = StartedStore();
    EXPECT_TRUE(store->SetObjectiveProgress(1, 0, 100.0f, true));
    // A lower value after completion still returns true, but the stored progress stays at 100.
    // Callers cannot read the result as "the value changed".
    EXPECT_TRUE(store->SetObjectiveProgress(1, 0, 50.0f, true));
    EXPECT_EQ(100.0f, store->FindObjectiveProgress(1, 0)->progress);
    store->SetObjectiveProgress(1, 5, 100.0f, true);
    // Objectives 0 and 5 are done, yet the next one is 15 and not 1, so the order is the
    // catalogue's and not that of the ids.
    EXPECT_EQ(15, store->GetNextObjective(1)->objectiveId);
    // Progress above 100 counts as complete too, which makes three completions and a level of 10 +
    // 3 = 13.
    store->SetObjectiveProgress(1, 15, 120.0f, true);
    EXPECT_EQ(13, store->GetObjectiveLevel(1));
    store->objectiveMode = 2;
    EXPECT_EQ(nullptr, store->GetNextObjective(1));
    // Mode 1 offers objective 0 although it is already complete, while mode 2 offers none, so
    // callers must handle null.
    store->objectiveMode = 1;
    EXPECT_EQ(0, store->GetNextObjective(1)->objectiveId);
}

TEST_F(ProfileStoreTest, AchievementIdsMapToObjectivesAndShortIdsAreErrors)
{
    ProfileStore* store = StartedStore();
    for (int32_t id : {0, 17, 40})
        EXPECT_EQ(id, store->ParseAchievementId(store->GetObjectiveAchievementId(id)));
    // Each text gets its own capture, so the expected count is one message per text. The answer 41
    // equals the number of objectives, one past the last valid id of 40.
    for (const char* bad : {"", "kemra", "kemra.run.Nothing", "xxxxxxxxxxFirstRunx"})
    {
        LogCapture log;
        EXPECT_EQ(41, store->ParseAchievementId(Text(bad))) << bad;
        EXPECT_EQ(1u, log.CountContaining("Unknown achievement id")) << bad;
    }
}

TEST_F(ProfileStoreTest, OutOfRangeTypesAndSettingsReadZeroAndChangeNothing)
{
    ProfileStore* store = StartedStore();
    // The first invalid numbers are tested on both sides: item types end at 33 and settings at 35.
    EXPECT_EQ(0, store->GetItemCount(1, -1));
    EXPECT_EQ(0, store->GetItemCount(1, 34));
    EXPECT_EQ(0, store->GetItemCount(2, 0));
    EXPECT_EQ(0, store->GetProfileSetting(1, -1));
    EXPECT_EQ(0, store->GetProfileSetting(1, 36));
    // Capturing starts after the reads, so the counts below cover the four writes alone.
    LogCapture log;
    store->SetProfileSetting(1, 36, 5);
    store->SetProfileSetting(1, -1, 5);
    store->SetItemCount(1, 34, 5);
    store->AddItemCount(1, -2, 5);
    EXPECT_EQ(2u, log.CountContaining("Unknown profile setting"));
    EXPECT_EQ(2u, log.CountContaining("Unknown item type"));
    // Item 16 is still owned here, so HasAnyItems does not count it.
    EXPECT_FALSE(store->HasAnyItems(1));
}

TEST_F(ProfileStoreTest, BalancesSaturateAtTheThirtyTwoBitLimits)
{
    ProfileStore* store = StartedStore();
    // 2147483000 + 1000 would be 353 above the largest 32-bit value, so the balance stops at
    // 2147483647 instead of wrapping to a negative one. The lower end mirrors this: five above the
    // minimum, minus ten, stops at the minimum.
    store->SetCoins(1, 2147483000);
    store->AddCoins(1, 1000);
    EXPECT_EQ(2147483647, store->GetCoins(1));
    store->SetCoins(1, std::numeric_limits<int32_t>::min() + 5);
    store->AddCoins(1, -10);
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), store->GetCoins(1));
}

TEST_F(ProfileStoreTest, CoinsFromTextAddAndSaveOnlyForAWholeNumber)
{
    ProfileStore* store = StartedStore();
    // The two long numbers lie one step outside the 32-bit range on either side. "0" is a valid
    // number but adds nothing, and it must not cause a save either.
    for (const char* bad : {"", "abc", "12x", " 5", "2147483648", "-2147483649", "0"})
        store->AddCoinsFromText(Text(bad));
    EXPECT_EQ(0, store->GetCoins(1));
    EXPECT_FALSE(Exists(ProfilePath()));
    // A negative amount is accepted and takes the balance to -20; adding 150 then gives 130.
    store->AddCoinsFromText(Text("-20"));
    store->AddCoinsFromText(Text("150"));
    EXPECT_EQ(130, store->GetCoins(1));
    EXPECT_TRUE(Exists(ProfilePath()));
    // A second store reads the file back, which proves that the final balance was written and not
    // just kept in memory.
    ProfileStore* loaded = NewStore();
    loaded->ReadFile();
    EXPECT_EQ(130, loaded->GetCoins(1));
}

TEST_F(ProfileStoreTest, ARunResultAddsUpInOrderWithStrictBests)
{
    ProfileStore* store = StartedStore();
    PlayerCharacter* player = Player();
    player->statScore = 500;
    player->statScoreMultiplier = 2.0f;
    player->statEarnedScore = 40;
    // Collected and held coins differ on purpose: the run totals take the 12 collected, while the
    // spendable balance takes the 9 held.
    player->statCoinsCollected = 12;
    player->statCoinsHeld = 9;
    player->statZoneTargetHits = 3;
    player->statPlainPoints = 7;
    player->statThrows = 1;
    ProfileRecord* r = store->RecordRunResult(250, true);
    EXPECT_EQ(1, r->runsPlayed);
    EXPECT_EQ(40, r->coinMirror);
    EXPECT_EQ(250, r->totalDistance);
    EXPECT_EQ(12, r->totalRunCoins);
    EXPECT_EQ(12, r->totalRunCoinsB);
    EXPECT_EQ(500, r->bestScore);
    EXPECT_EQ(2.0f, r->bestScoreFactor);
    EXPECT_EQ(9, r->coins);
    EXPECT_EQ(7, r->totalValueI);
    EXPECT_EQ(0, r->charTotalG);
    EXPECT_TRUE(store->newBestScore && store->newBestPoints && store->newBestDistance && store->newBestValueD);
    // The same run again is no new best: the comparisons are strict.
    player->statScoreMultiplier = 3.0f;
    // Passing false leaves runsPlayed at 1. The score ties at 500, so the multiplier of 3 is not
    // stored: bestScoreFactor belongs to the best score and changes along with it.
    store->RecordRunResult(250, false);
    EXPECT_FALSE(store->newBestScore || store->newBestPoints || store->newBestDistance || store->newBestValueD);
    EXPECT_EQ(1, r->runsPlayed);
    EXPECT_EQ(2.0f, r->bestScoreFactor);
    // The character totals start moving once character 5 is selected. charTotalDistance is then
    // 100, from this run alone, without the earlier runs of 250.
    r->selectedCharacter = 5;
    store->RecordRunResult(100, true);
    EXPECT_EQ(1, r->charTotalG);
    EXPECT_EQ(100, r->charTotalDistance);
}

TEST_F(ProfileStoreTest, TheFirstStartGivesTheGiftOnceAndRaisesTheStartNotice)
{
    RunController* run = Run();
    // The gift must be set before the store starts, because the start is what pays it out.
    run->startingGift = 300;
    ProfileStore* store = StartedStore();
    EXPECT_EQ(300, store->GetCoins(1));
    EXPECT_TRUE(run->giftGranted);
    EXPECT_TRUE(run->startNotice);
    // This save carries the used-up first start to the next store. The flags are then cleared so
    // that a second grant would show, and the balance must stay 300 rather than reach 600.
    ASSERT_TRUE(store->Save());
    run->giftGranted = run->startNotice = false;
    ProfileStore* again = StartedStore();
    EXPECT_EQ(300, again->GetCoins(1));
    EXPECT_FALSE(run->giftGranted);
    EXPECT_FALSE(run->startNotice);
}
}

namespace gameplay
{
TEST_F(ProfileStoreTest, ObjectiveProgressIsReportedOnlyWhenRisingForASignedInPlayer)
{
    ProfileStore* store = StartedStore();
    store->SetObjectiveProgress(1, 5, 10.0f, false);  // no game-service controller: nothing to report to
    // A static initialiser runs once per process, so repeating this test does not register the
    // bridges again.
    static const bool s_Bridges = (RegisterPluginBridges(), true);
    ASSERT_TRUE(s_Bridges);
    KemraEngine::GameObject* holder = KemraEngine::GameObject::New(covane::StringNew("GameCenter"));
    GameCenterController* service = holder->AddComponent<GameCenterController>();
    ASSERT_NE(nullptr, service);
    covane::String* id = store->GetObjectiveAchievementId(5);
    // Progress rises at every call up to 100, so when nothing is pending the cause is the missing
    // sign-in or the quiet argument, not an unchanged value. A result of -1 means no report is
    // waiting.
    store->SetObjectiveProgress(1, 5, 20.0f, false);
    EXPECT_FLOAT_EQ(-1.0f, service->PendingPercent(id));  // nobody signed in
    service->playerAuthenticated = true;
    store->SetObjectiveProgress(1, 5, 40.0f, true);
    EXPECT_FLOAT_EQ(-1.0f, service->PendingPercent(id));  // quiet
    store->SetObjectiveProgress(1, 5, 60.0f, false);
    EXPECT_FLOAT_EQ(60.0f, service->PendingPercent(id));
    GameCenterController::ReportScore(id, 50.0f);
    EXPECT_FLOAT_EQ(60.0f, service->PendingPercent(id));  // a lower report keeps the higher one
    store->SetObjectiveProgress(1, 5, 100.0f, false);
    store->SetObjectiveProgress(1, 5, 90.0f, false);  // complete: never changes again
    EXPECT_FLOAT_EQ(100.0f, service->PendingPercent(id));
    KemraEngine::Object::DestroyImmediate(holder, false);
    EXPECT_FALSE(GameCenterController::HasInstance());
    // The static pointer outlives the test, so it is cleared to keep a destroyed controller from
    // reaching later ones.
    GameCenterController::instance = nullptr;
}
}

namespace gameplay
{
TEST_F(ProfileStoreTest, ReloadingKeepsTheBalanceTakesTheFileAndEmptiesTheItems)
{
    ProfileStore* store = StartedStore();
    ProfileRecord* saved = store->GetOrCreateProfile(1);
    saved->coins = 500;
    saved->coinMirror = 500;
    saved->runsPlayed = 3;
    saved->totalDistance = 900;
    store->SetItemCount(1, 5, 2);
    ASSERT_TRUE(store->Save());
    // What the file does not know: more coins and runs, another item.
    ProfileRecord* live = store->GetOrCreateProfile(1);
    // Coins and mirror get different values, 800 and 810, so that mixing them up in the reload
    // would show.
    live->coins = 800;
    live->coinMirror = 810;
    live->runsPlayed = 7;
    live->totalDistance = 2000;
    store->SetItemCount(1, 9, 4);
    const std::vector<uint8_t> fileBefore = ReadAll(ProfilePath());

    LogCapture log;
    store->ReloadAndClearItems();
    // The record is fetched again, so the checks do not rely on an earlier pointer surviving the
    // reload.
    ProfileRecord* after = store->GetOrCreateProfile(1);
    EXPECT_EQ(800, after->coins);
    EXPECT_EQ(810, after->coinMirror);
    EXPECT_EQ(3, after->runsPlayed);      // from the file
    EXPECT_EQ(900, after->totalDistance);  // from the file
    for (int32_t type = 0; type < ProfileStore::kItemTypeCount; ++type)
        EXPECT_EQ(type == 16 ? 1 : 0, store->GetItemCount(1, type)) << type;
    EXPECT_EQ(1u, log.CountContaining("runsPlayed: 7 -> 3"));
    // The log gives the file's value of 500 even though the balance is kept at 800.
    EXPECT_EQ(1u, log.CountContaining("coins: 800 -> 500"));
    EXPECT_EQ(1u, log.CountContaining("item 5: 2"));
    EXPECT_EQ(fileBefore, ReadAll(ProfilePath()));  // not saved
}
}
