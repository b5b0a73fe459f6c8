/*
 * Runs the objectives screen on a scene built in code: three levels, three slots, and one panel
 * for each possible number of filled slots. Progress goes into the profile store, and the
 * objectives reached in the current run also go into the run controller. The screen is then opened
 * either from the menu, to browse the levels, or at a run's end, to present what was newly
 * reached. Animations advance only with RunFrames, so a test has to run enough frames before it
 * reads the list, the coins label or the current panel.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/ProfileRecords.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/ObjectiveLevel.h"
#include "Game/Screens/ObjectiveListItem.h"
#include "Game/Screens/ObjectivesScreen.h"
#include "Game/Screens/UiPrefabLoader.h"
#include "Game/Services/AnalyticsHelper.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILoadedElements.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UISprite.h"
#include "Tests/Game/Screens/ScreensFixture.h"
#include "Tests/Support/LogCapture.h"

namespace screens
{
namespace
{
// The panels are indexed by the number of filled slots, 0 to 3, so each set holds one more panel
// than there are slots.
constexpr int kSlotCount = 3;

// The class name sets the element type of the script array; the objects themselves are stored as
// references through the runtime's setter.
covane::Array* ObjectArray(const char* elementClass, const std::vector<covane::Object*>& objects)
{
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName(elementClass), static_cast<int64_t>(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i)
        covane::ArraySetObject(array, i, objects[i]);
    return array;
}

class ObjectivesScreenTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        MakeWith<AudioHelper>("Audio");
        m_Run = MakeWith<RunController>("Run");
        // Switched off so that it takes no part in the frames run here; the tests need only its
        // list of reached objectives.
        m_Run->set_enabled(false);
        m_Store = MakeWith<ProfileStore>("Profile");
        m_Store->analyticsTag = Text("tag");
        AnalyticsHelper::MarkReady();

        m_Prefab = MakeObject("ItemPrefab");
        ObjectiveListItem* item = Add<ObjectiveListItem>(m_Prefab);
        item->icon = MakeWith<UISprite>("Icon", m_Prefab);

        KemraEngine::GameObject* screen = MakeObject("Objectives");
        Add<UIPanel>(screen);
        std::vector<covane::Object*> browse, runEnd, levels, slots;
        for (int i = 0; i <= kSlotCount; ++i)
        {
            browse.push_back(MakePanel("Browse", screen));
            runEnd.push_back(MakePanel("RunEnd", screen));
        }
        // The ids run on from level to level without overlap, so an id belongs to one level only:
        // 5 is in the second, and 40 is in none.
        levels.push_back(MakeLevel({1, 2, 3}, screen));
        levels.push_back(MakeLevel({4, 5, 6}, screen));
        levels.push_back(MakeLevel({7, 8, 9, 10}, screen));
        for (int i = 0; i < kSlotCount; ++i)
        {
            // Its references in place before it wakes, as a scene sets them.
            KemraEngine::GameObject* slot = MakeObject("Slot", screen);
            slot->set_active(false);
            UILoadedLabel* loaded = Add<UILoadedLabel>(slot);
            loaded->label = Add<UILabel>(slot);
            loaded->localize = Add<UILocalize>(slot);
            // The position in the level whose key this slot shows: slot 0 takes "Slot0".
            loaded->index = i;
            slot->set_active(true);
            slots.push_back(loaded);
        }
        m_Next = MakeWith<UISprite>("Next", screen);
        m_Prev = MakeWith<UISprite>("Prev", screen);
        m_Coins = MakeWith<UILabel>("Coins", screen);
        KemraEngine::GameObject* badgeHolder = MakeObject("BadgeHolder", screen);
        UILabel* badge = MakeWith<UILabel>("Badge", badgeHolder);
        KemraEngine::GameObject* levelName = MakeObject("LevelName", screen);
        UILabel* levelNameLabel = Add<UILabel>(levelName);
        Add<UILocalize>(levelName);

        // Awake runs when the component is added: the scene's references
        // are in place before, as the scene loader sets them.
        screen->set_active(false);
        m_Screen = Add<ObjectivesScreen>(screen);
        m_Screen->browsePanels = ObjectArray("UIPanel", browse);
        m_Screen->runEndPanels = ObjectArray("UIPanel", runEnd);
        m_Screen->completedPanel = MakePanel("Completed", screen);
        m_Screen->levels = ObjectArray("ObjectiveLevel", levels);
        // The element type is the common base class although each entry is a UILoadedLabel, so
        // reading the label text needs a cast back.
        m_Screen->slots = ObjectArray("KemraEngine.MonoBehaviour", slots);
        m_Screen->itemPrefab = m_Prefab;
        m_Screen->nextArrow = m_Next;
        m_Screen->prevArrow = m_Prev;
        m_Screen->coinsLabel = m_Coins;
        m_Screen->badgeWidget = badge;
        m_Screen->levelNameLabel = levelNameLabel;
        screen->set_active(true);
        RunFrames(1);
    }

    UIPanel* MakePanel(const char* name, KemraEngine::GameObject* parent)
    {
        KemraEngine::GameObject* object = MakeObject(name, parent);
        MakeObject("Content", object);
        return Add<UIPanel>(object);
    }

    ObjectiveLevel* MakeLevel(std::initializer_list<int32_t> ids, KemraEngine::GameObject* parent)
    {
        ObjectiveLevel* level = MakeWith<ObjectiveLevel>("Level", parent);
        // The slots fetch the level's keys through a loader beside it.
        Add<UiPrefabLoader>(level->get_gameObject());
        // Resizing creates the storage that the raw copy on the next line writes into, so it has
        // to come first.
        level->ResizeIds(static_cast<int32_t>(ids.size()));
        std::copy(ids.begin(), ids.end(), reinterpret_cast<int32_t*>(covane::ArrayElements(level->ids)));
        level->ResizeKeys(static_cast<int32_t>(ids.size()));
        // Keys are numbered by position within the level, not by objective id, so each level
        // starts again at "Slot0".
        for (size_t i = 0; i < ids.size(); ++i)
            covane::ArraySetObject(level->keys, i, Text(("Slot" + std::to_string(i)).c_str()));
        level->metSpriteName = Text("met");
        level->openSpriteName = Text("open");
        return level;
    }

    // Marks objectives as done in the profile only. At a run's end they count as met earlier and
    // aren't presented, unlike those passed to Reach.
    void Meet(std::initializer_list<int32_t> ids)
    {
        for (int32_t id : ids)
            m_Store->SetObjectiveProgress(1, id, 100.0f, true);
    }

    // Enters the objectives in the run's list as well as in the profile, which makes them pending:
    // the run-end screen presents them one level at a time.
    void Reach(std::initializer_list<int32_t> ids)
    {
        for (int32_t id : ids)
            covane::ListAdd(m_Run->reachedObjectives, &id);
        Meet(ids);
    }

    // Sorted from the highest to the lowest, so the top item comes first whatever the order of the
    // children. Heights are negative downwards: -5 comes before -150.
    std::vector<float> ItemHeights()
    {
        std::vector<float> heights;
        KemraEngine::Transform* content = TransformOf(m_Screen->itemParent.Get());
        for (int32_t i = 0; i < content->get_childCount(); ++i)
            heights.push_back(content->GetChild(i)->get_localPosition().y);
        std::sort(heights.rbegin(), heights.rend());
        return heights;
    }

    RunController* m_Run = nullptr;
    ProfileStore* m_Store = nullptr;
    KemraEngine::GameObject* m_Prefab = nullptr;
    ObjectivesScreen* m_Screen = nullptr;
    UISprite* m_Next = nullptr;
    UISprite* m_Prev = nullptr;
    UILabel* m_Coins = nullptr;
};

TEST_F(ObjectivesScreenTests, TheRewardIsAThousandAndTheScreenStartsHidden)
{
    EXPECT_EQ(1000, ObjectivesScreen::levelReward);
    EXPECT_EQ(m_Screen, ObjectivesScreen::Instance);
    EXPECT_FALSE(IsActive(m_Screen->get_gameObject()));
}

TEST_F(ObjectivesScreenTests, BrowsingPlacesAThreeObjectiveLevelsItems145Apart)
{
    Meet({1});
    m_Screen->OpenFromMenu();
    RunFrames(20);
    EXPECT_TRUE(IsActive(m_Screen->get_gameObject()));
    // The first item sits at -5 and each following one 145 lower: -5 - 145 = -150, then -295.
    const std::vector<float> expected = {-5.0f, -150.0f, -295.0f};
    EXPECT_EQ(expected, ItemHeights());
    // One met objective: the list sits in the panel for one filled slot.
    auto slotText = [this](size_t i) {
        return UTF8(static_cast<UILoadedLabel*>(covane::ArrayGetObject(m_Screen->slots, i))->label->GetText());
    };
    EXPECT_EQ("Slot0", slotText(0)) << "the met objective's slot shows the level's first key";
    EXPECT_EQ("", slotText(1));
    // One filled slot picks the panel at index 1; index 0 is the one for none.
    EXPECT_EQ(covane::ArrayGetObject(m_Screen->browsePanels, 1), m_Screen->currentPanel.Get());
}

TEST_F(ObjectivesScreenTests, TheArrowsFollowTheLevelAndHideAtTheRunsEnd)
{
    m_Screen->OpenFromMenu();
    RunFrames(1);
    EXPECT_FALSE(IsActive(m_Prev->get_gameObject()));
    EXPECT_TRUE(IsActive(m_Next->get_gameObject()));
    m_Screen->NextLevel();
    m_Screen->NextLevel();
    // One step more than there are levels: from index 0 the first two calls reach 2, and this one
    // has to stay there.
    m_Screen->NextLevel();
    RunFrames(20);
    EXPECT_EQ(2, m_Screen->levelIndex);
    EXPECT_TRUE(IsActive(m_Prev->get_gameObject()));
    EXPECT_FALSE(IsActive(m_Next->get_gameObject()));
    // Only the third level has four objectives, so the count shows that the list was rebuilt for
    // it and that the old items are gone.
    EXPECT_EQ(4u, ItemHeights().size());
}

TEST_F(ObjectivesScreenTests, ARunWithoutCompletedObjectivesPassesStraightOn)
{
    LogCapture log;
    // Nothing was reached in this run, so there is nothing to present and the screen hands over at
    // once. The fixture has no results screen, which is why the log line is expected.
    m_Screen->Open(true, true);
    EXPECT_FALSE(IsActive(m_Screen->get_gameObject()));
    EXPECT_TRUE(log.Contains("no results screen to hand over to"));
}

TEST_F(ObjectivesScreenTests, CompletingALevelCreditsItsRewardOnceAndCountsTheLabelUp)
{
    // Two of the level's three objectives were met before. The one reached in this run completes
    // it, and that is what earns the reward.
    Meet({1, 2});
    Reach({3});
    const int32_t before = m_Store->GetCoins(1);
    m_Screen->Open(true, true);
    EXPECT_TRUE(IsActive(m_Screen->get_gameObject()));
    EXPECT_FALSE(IsActive(m_Next->get_gameObject())) << "no arrows at the run's end";
    m_Screen->BackKey();
    EXPECT_TRUE(IsActive(m_Screen->get_gameObject())) << "back does nothing at the run's end";
    // Open 0.5 s, fill 1.0 s, slide 0.3 s, the slot's show 2.1 s, the coins 2.0 s.
    RunFrames(64 * 6);
    // The steps add up to 5.9 s, and 64 * 6 frames at 64 a second are 6 s, so the count has just
    // ended. The label already shows the new sum while the store still holds the old one.
    EXPECT_EQ(std::to_string(before + 1000), UTF8(m_Coins->GetText()));
    // The presented objective was inserted first and slid to the top.
    KemraEngine::Transform* content = TransformOf(m_Screen->itemParent.Get());
    ASSERT_EQ(1, content->get_childCount());
    EXPECT_EQ(std::string(ObjectivesScreen::kInsertedItemPrefix) + "3", UTF8(content->GetChild(0)->get_gameObject()->get_name()));
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(0.0f, -5.0f, 0.0f), content->GetChild(0)->get_localPosition(), 1e-3f);
    EXPECT_EQ(before, m_Store->GetCoins(1)) << "credited when the screen closes";
    // Closing is what writes the reward to the store, so the coins must differ by exactly 1000
    // between the check above and the one below.
    m_Screen->Close();
    EXPECT_EQ(before + 1000, m_Store->GetCoins(1));
    EXPECT_FALSE(IsActive(m_Screen->get_gameObject()));
}

TEST_F(ObjectivesScreenTests, TwoLevelsWithPendingObjectivesArePresentedInTurn)
{
    // Objective 2 is in the first level and 5 in the second. Neither level is completed by this,
    // yet both have something to present.
    Reach({2, 5});
    m_Screen->Open(true, true);
    RunFrames(64 * 5);
    EXPECT_EQ(0, m_Screen->levelIndex);
    // With another level pending, Close moves on to that level and keeps the screen open; only the
    // second Close hides it.
    m_Screen->Close();
    EXPECT_EQ(1, m_Screen->levelIndex);
    RunFrames(64 * 5);
    ASSERT_EQ(1u, ItemHeights().size());
    m_Screen->Close();
    EXPECT_FALSE(IsActive(m_Screen->get_gameObject()));
}

TEST_F(ObjectivesScreenTests, InDebugModeEveryObjectiveIsMet)
{
    // No objective is met in the profile here, so the "met" sprites can only come from this flag.
    m_Screen->debugAllComplete = true;
    m_Screen->OpenFromMenu();
    RunFrames(20);
    KemraEngine::Transform* content = TransformOf(m_Screen->itemParent.Get());
    ASSERT_EQ(3, content->get_childCount());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ("met", UTF8(content->GetChild(i)->GetComponent<ObjectiveListItem>()->icon->GetSpriteName()));
}

TEST_F(ObjectivesScreenTests, AnObjectiveInNoLevelGetsTheFirstLevelsSpriteWithAWarning)
{
    LogCapture log;
    // The fixture's ids end at 10, and 40 was never met, so the fallback gives the sprite for an
    // open objective and not the one for a met one.
    EXPECT_EQ("open", UTF8(m_Screen->LevelSpriteFor(40)));
    EXPECT_TRUE(log.Contains("the objective 40 is in no level"));
}
}
}
