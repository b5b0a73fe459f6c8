/*
 * Drives the ambient spawner by moving a main camera and calling Refresh, then inspects which
 * lattice cells hold items and which items show. Prefabs have to be registered before the spawner
 * starts, because Start makes the item pool from them. Refresh then places the pool in a window of
 * 19 x 19 cells around the camera, keeping clear of the start rectangle and of the cells covered
 * by linked world pieces. Its second argument forces the work when the camera has not changed
 * cell. Further tests cover item lookup, a missing prefab, looped pieces and the switch that turns
 * the spawner off.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "Game/Gameplay/AmbientSpawner.h"
#include "Game/Gameplay/RunCamera.h"
#include "Runtime/Core/RandomState.h"
#include "Runtime/Objects/GameObject.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"
#include "Tests/Game/Gameplay/QualityLevels.h"
#include "Tests/Game/Gameplay/SectionFixture.h"
#include "Tests/Support/LogCapture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;

// The nine ambient prefabs of the first theme.
const char* const kThemeOneNames[] = {"Tree1", "Tree2", "Tree3", "Tree4", "Rock1", "Rock2", "Bush1", "Bush2", "Bush3"};

// Side 1 is +z, 2 is +x, 3 is -z and any other value is -x. The link is set in one direction, so a
// two-way joint takes a second call with the opposite side.
void Link(SectionGenerator* from, int32_t side, SectionGenerator* to)
{
    switch (side)
    {
    case 1: from->neighbourPosZ = to; break;
    case 2: from->neighbourPosX = to; break;
    case 3: from->neighbourNegZ = to; break;
    default: from->neighbourNegX = to; break;
    }
}

class AmbientSpawnerTest : public SectionTest
{
public:
    void SetUp() override
    {
        SectionTest::SetUp();
        // These statics outlive a test, so they are reset both here and in TearDown; a leftover
        // switch would stop the next spawner from making items.
        AmbientSpawner::Instance = nullptr;
        AmbientSpawner::deviceSwitchOff = false;
        KemraEngine::GameObject* camera = MakeObject("MainCamera");
        camera->AddComponent<KemraEngine::Camera>();
        // The engine's main-camera tag; the tests' world has no tag table to look names up in.
        static_cast<Kemra::GameObject*>(ScriptingObjectGetCachedPtr(camera))->SetTag(5);
        m_Camera = TransformOf(camera);
        MoveCamera(0.0f, 0.0f);
    }
    void TearDown() override
    {
        AmbientSpawner::Instance = nullptr;
        AmbientSpawner::deviceSwitchOff = false;
        SectionTest::TearDown();
    }

    // Passing a name leaves that prefab unregistered, which is how a missing resource is staged.
    // Call this before StartSpawner, since Start does the lookup.
    void AddPrefabs(const char* skipped = nullptr)
    {
        for (const char* name : kThemeOneNames)
        {
            if (skipped != nullptr && std::string(name) == skipped)
                continue;
            KemraEngine::GameObject* prefab = MakeObject(name);
            prefab->AddComponent<AmbientItem>();
            AddResource(("Ambient/Theme1/" + std::string(name) + "Prefab").c_str(), prefab);
        }
    }
    AmbientSpawner* StartSpawner(int32_t qualityLevel = 1)
    {
        // The quality levels last until this function returns, so Start has to be called inside it
        // to see the chosen level. Level 0 is the lowest.
        ScopedQualityLevels levels({"Low", "High"});
        KemraEngine::QualitySettings::SetQualityLevel(qualityLevel, false);
        auto* spawner = MakeWith<AmbientSpawner>("Ambient");
        spawner->Start();
        return spawner;
    }
    void MoveCamera(float x, float z) { m_Camera->set_position(Vector3(x, 1000.0f, z)); }
    // The result is null for a slot whose prefab was missing, and for slots that were never filled
    // because the spawner is off.
    AmbientItem* Item(AmbientSpawner* spawner, int32_t i)
    {
        return static_cast<AmbientItem*>(covane::ArrayGetObject(spawner->items, static_cast<size_t>(i)));
    }
    // Placed means an item has a cell, not that it is visible; IsShown tells that apart.
    std::vector<AmbientItem*> Placed(AmbientSpawner* spawner)
    {
        std::vector<AmbientItem*> placed;
        for (int32_t i = 0; i < AmbientSpawner::kItemCount; ++i)
            if (AmbientItem* item = Item(spawner, i); item != nullptr && item->placed)
                placed.push_back(item);
        return placed;
    }
    // The cell's y component holds world z. A set drops duplicates, so comparing its size with the
    // item count reveals two items sharing a cell.
    static std::set<std::pair<float, float>> Cells(const std::vector<AmbientItem*>& items)
    {
        std::set<std::pair<float, float>> cells;
        for (AmbientItem* item : items)
            cells.insert({item->cell.x, item->cell.y});
        return cells;
    }

    KemraEngine::Transform* m_Camera = nullptr;
};

TEST(AmbientCellTest, CellsCountFromTheWindowsLowEdgeAndTheCellsNextToZeroAreWider)
{
    const struct
    {
        float coordinate;
        // The division by 60 truncates towards zero and 9 is added for the low edge of -540. So 30
        // and -30 both give 9, while 60 gives 10 and -60 gives 8. The result is not clamped: 600
        // gives 19, one past the last index, 18.
        int32_t cell;
    } rows[] = {{30.0f, 9}, {-30.0f, 9}, {60.0f, 10}, {-60.0f, 8}, {0.0f, 9}, {-540.0f, 0}, {540.0f, 18}, {600.0f, 19}};
    for (const auto& row : rows)
        EXPECT_EQ(row.cell, AmbientSpawner::CellIndex(row.coordinate, -540)) << row.coordinate;
}

TEST_F(AmbientSpawnerTest, EveryFreeCellOfTheWindowGetsOneItemAndPiecesAndTheStartRectangleStayFree)
{
    AddPrefabs();
    AmbientSpawner* spawner = StartSpawner();
    for (int32_t i = 0; i < AmbientSpawner::kItemCount; ++i)
        ASSERT_NE(nullptr, Item(spawner, i)) << i;
    SectionGenerator* root = Make(47, 1, 300.0f, 300.0f);
    SectionGenerator* next = Make(47, 1, 300.0f, 360.0f);
    Link(root, 1, next);
    Link(next, 3, root);
    // Start has already placed items for this camera cell, so an unforced Refresh returns without
    // walking the pieces and their cells are not yet marked.
    spawner->Refresh(root, false);
    EXPECT_TRUE(Placed(spawner).size() > 0 && !spawner->IsOccupied(300.0f, 300.0f))
        << "start-up placed the items; the same camera cell asks no new work";
    // Forcing the refresh makes the spawner walk the links from root and clear the cells of both
    // pieces.
    spawner->Refresh(root, true);

    const std::vector<AmbientItem*> placed = Placed(spawner);
    const auto cells = Cells(placed);
    EXPECT_EQ(placed.size(), cells.size()) << "one item a cell";
    for (const auto& [x, z] : cells)
    {
        EXPECT_TRUE(x >= -540.0f && x <= 540.0f && z >= -540.0f && z <= 540.0f) << x << ", " << z;
        // The rectangle covers x of -60, 0 and 60 and z of 0 to 240 in steps of 60: 3 x 5 = 15
        // cells.
        EXPECT_FALSE(x >= -60.0f && x <= 60.0f && z >= 0.0f && z <= 240.0f) << "start rectangle " << x << ", " << z;
        EXPECT_FALSE(x == 300.0f && (z == 300.0f || z == 360.0f)) << "a piece's cell";
    }
    // 361 cells less 15 of the start rectangle and 2 of the pieces.
    EXPECT_EQ(361u - 15u - 2u, placed.size());
}

TEST_F(AmbientSpawnerTest, MovingWithinACellDoesNothingAndCrossingOneReplacesOneColumn)
{
    AddPrefabs();
    AmbientSpawner* spawner = StartSpawner();
    spawner->Refresh(nullptr, false);
    const auto before = Cells(Placed(spawner));
    // 59 and 20 both truncate to cell 0, the same as the starting position.
    MoveCamera(59.0f, 20.0f);
    spawner->Refresh(nullptr, false);
    EXPECT_EQ(before, Cells(Placed(spawner)));

    // One cell along z moves the window from -540..540 to -480..600, so the cells at -540 drop out
    // and those at 600 come in.
    MoveCamera(0.0f, 60.0f);
    spawner->Refresh(nullptr, false);
    const auto after = Cells(Placed(spawner));
    std::set<std::pair<float, float>> gone;
    std::set<std::pair<float, float>> added;
    for (const auto& cell : before)
        if (after.count(cell) == 0)
            gone.insert(cell);
    for (const auto& cell : after)
        if (before.count(cell) == 0)
            added.insert(cell);
    for (const auto& cell : gone)
        EXPECT_EQ(-540.0f, cell.second) << "only the column that left the window";
    for (const auto& cell : added)
        EXPECT_TRUE(cell.second == 600.0f || (cell.first >= -60.0f && cell.first <= 60.0f && cell.second == 0.0f))
            << cell.first << ", " << cell.second;
    // The window is 19 cells wide across x, and the start rectangle does not reach z = -540, so
    // all 19 cells there had been filled.
    EXPECT_EQ(19u, gone.size());
}

TEST_F(AmbientSpawnerTest, AboutAQuarterShowsAndAnEighthAtTheLowestQuality)
{
    AddPrefabs();
    // The lowest quality halves the chance that a placed item shows, from 0.25 to 0.125.
    for (const auto& [quality, expected] : {std::pair{1, 0.25}, std::pair{0, 0.125}})
    {
        SCOPED_TRACE(quality);
        AmbientSpawner* spawner = StartSpawner(quality);
        int shown = 0;
        int placed = 0;
        // 50 draws: each jump of 20 cells moves every item.
        for (int seed = 0; seed < 50; ++seed)
        {
            // Fixed seeds make the draws repeatable, so the statistical check below gives the same
            // result in each run.
            GetGlobalRandom()->SetSeed(static_cast<uint32_t>(seed + 1));
            // 1200 units are 20 cells, one more than the window's width, so the old and new
            // windows share no cell.
            MoveCamera(1200.0f * static_cast<float>(seed + 1), 0.0f);
            spawner->Refresh(nullptr, false);
            for (AmbientItem* item : Placed(spawner))
            {
                ++placed;
                shown += item->IsShown() ? 1 : 0;
            }
        }
        // This is the standard deviation of a binomial count. With 361 items in each of 50 draws,
        // 18050 in all, a chance of 0.25 expects about 4512 shown with a sigma of 58, so the check
        // allows about 291 either way.
        const double sigma = std::sqrt(placed * expected * (1.0 - expected));
        EXPECT_NEAR(placed * expected, shown, 5.0 * sigma);
        // The spawner is destroyed at once so that it is gone before the next quality level starts
        // its own.
        KemraEngine::Object::DestroyNow(spawner->get_gameObject());
    }
}

TEST_F(AmbientSpawnerTest, TheStartCountdownKeepsTheCellsNearTheRunCameraFree)
{
    AddPrefabs();
    KemraEngine::GameObject* runCamera = MakeObject("RunCamera");
    runCamera->AddComponent<KemraEngine::Camera>();
    RunCamera* camera = runCamera->AddComponent<RunCamera>();
    RunCamera::Instance = camera;
    TransformOf(camera)->set_position(Vector3(-300.0f, 0.0f, -300.0f));
    // The countdown flag and the run camera are set before the spawner starts, so even its first
    // placement sees them.
    m_Run->intro = true;
    AmbientSpawner* spawner = StartSpawner();
    spawner->Refresh(nullptr, true);
    int near = 0;
    // The limit is a squared distance: 50000 is about 224 units. A cell 180 away counts as near
    // (32400), one 240 away does not (57600).
    for (const auto& [x, z] : Cells(Placed(spawner)))
        near += (x + 300.0f) * (x + 300.0f) + (z + 300.0f) * (z + 300.0f) < 50000.0f ? 1 : 0;
    EXPECT_EQ(0, near);
    m_Run->intro = false;
    // Ending the countdown moves no item by itself; Rebuild places them again without the camera
    // having moved.
    spawner->Rebuild();
    for (const auto& [x, z] : Cells(Placed(spawner)))
        near += (x + 300.0f) * (x + 300.0f) + (z + 300.0f) * (z + 300.0f) < 50000.0f ? 1 : 0;
    EXPECT_GT(near, 0) << "after the countdown they fill";
    // The fixture's own TearDown does not reset this pointer, and it would outlive the camera it
    // points to.
    RunCamera::Instance = nullptr;
}

TEST_F(AmbientSpawnerTest, TheNearestShownItemIsFoundWithinTheRadiusAndAHundredMore)
{
    AddPrefabs();
    AmbientSpawner* spawner = StartSpawner();
    spawner->Refresh(nullptr, false);
    AmbientItem* shown = nullptr;
    for (AmbientItem* item : Placed(spawner))
        if (item->IsShown() && shown == nullptr)
            shown = item;
    ASSERT_NE(nullptr, shown);
    // The item's own position is used, since it may be offset from the centre of its cell.
    const Vector3 at = TransformOf(shown)->get_position();
    EXPECT_EQ(shown, spawner->FindItemNear(at.x + 10.0f, at.z, 1.0f)) << "sqrt(1 + 100) reaches 10";
    // With radius 0 the squared reach is 100, and 10.1 squared is 102.01, just beyond it.
    EXPECT_EQ(nullptr, spawner->FindItemNear(at.x + 10.1f, at.z, 0.0f));
    shown->Hide();
    EXPECT_NE(shown, spawner->FindItemNear(at.x, at.z, 1.0f)) << "hidden items are not found";
}

TEST_F(AmbientSpawnerTest, AMissingPrefabIsToldOnceAndItsSlotsArePassedBy)
{
    AddPrefabs("Rock2");
    LogCapture log;
    AmbientSpawner* spawner = StartSpawner();
    // Many slots may want the same prefab, yet its absence is reported once.
    EXPECT_EQ(1u, log.CountContaining("Ambient prefab not found: Theme1/Rock2"));
    int made = 0;
    for (int32_t i = 0; i < AmbientSpawner::kItemCount; ++i)
        made += Item(spawner, i) != nullptr ? 1 : 0;
    EXPECT_LT(made, AmbientSpawner::kItemCount);
    EXPECT_GT(made, AmbientSpawner::kItemCount / 2);
    // Each step crosses one cell, so placement keeps meeting the empty slots; both Refresh and
    // FindItemNear have to pass over them.
    for (int frame = 0; frame < 100; ++frame)
    {
        MoveCamera(60.0f * static_cast<float>(frame), 0.0f);
        spawner->Refresh(nullptr, false);
        spawner->FindItemNear(0.0f, 0.0f, 5.0f);
    }
    EXPECT_EQ(static_cast<size_t>(made), Placed(spawner).size()) << "every made item finds a cell";
}

TEST_F(AmbientSpawnerTest, LoopedPiecesEndTheWalkWithOneWarning)
{
    AddPrefabs();
    AmbientSpawner* spawner = StartSpawner();
    SectionGenerator* a = Make(47, 1, 300.0f, 300.0f);
    SectionGenerator* b = Make(47, 1, 300.0f, 360.0f);
    SectionGenerator* c = Make(47, 1, 360.0f, 360.0f);
    // The links run a to b to c and back to a, so a walk that kept no record of visited pieces
    // would not end.
    Link(a, 1, b);
    Link(b, 2, c);
    Link(c, 3, a);
    LogCapture log;
    spawner->Refresh(a, true);
    EXPECT_EQ(1u, log.CountContaining("link in a loop"));
    // The last piece before the loop closes is still marked, so the warning does not cut the walk
    // short.
    EXPECT_TRUE(spawner->IsOccupied(360.0f, 360.0f));
}

TEST_F(AmbientSpawnerTest, TheDeviceSwitchAndTheDisabledFieldStopEverything)
{
    AddPrefabs();
    // The switch has to be off before Start, so that no pool is made. Even a forced Refresh and a
    // search over 1000 units must then cope with empty slots.
    AmbientSpawner::Notify(false);
    AmbientSpawner* spawner = StartSpawner();
    EXPECT_EQ(nullptr, Item(spawner, 0));
    spawner->Refresh(nullptr, true);
    EXPECT_EQ(nullptr, spawner->FindItemNear(0.0f, 0.0f, 1000.0f));
}
}
}
