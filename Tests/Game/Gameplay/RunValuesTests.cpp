/*
 * Checks what ResetRunValues makes of a profile's upgrade levels, the tutorial flag and the chaser
 * kind. A test writes levels into the profile store, calls the reset and compares the run's fields
 * and the statics of SectionGenerator with a table. Levels are read at the reset, so a change made
 * with Level shows only after the next one. Rows share a single run and store, which is why loops
 * put their level back to 0 before moving on.
 */
#include <string>

#include <gtest/gtest.h>

#include "Game/Gameplay/ChaserEntity.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunFixture.h"
#include "Tests/Support/LogCapture.h"

namespace gameplay
{
namespace
{
// The distance a feature gets when its upgrade does not provide one; so large that a run does not
// reach it.
constexpr float kNever = 1000000000.0f;

// Builds a managed array exactly as long as the list, which matters to the zone test, where the
// array's length limits the level. Plain integers can be written through the element pointer;
// object elements go in with ArraySetObject instead, as for the chaser prefabs.
covane::Array* Ints(std::initializer_list<int32_t> values)
{
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("System.Int32"), values.size());
    int32_t* at = reinterpret_cast<int32_t*>(covane::ArrayElements(array));
    for (int32_t value : values)
        *at++ = value;
    return array;
}
}

// The run values a profile's upgrades give: each test sets the levels it
// names, everything else at 0, and resets the run values.
class RunValuesTest : public RunTest
{
public:
    // The base set-up runs first, as the store's instance is expected to exist after it. If the
    // assertion fails, the test body is not run, so m_Store is not used while null.
    void SetUp() override
    {
        RunTest::SetUp();
        ASSERT_NE(nullptr, ProfileStore::Instance);
        m_Store = ProfileStore::Instance;
        for (int32_t type : {5, 6, 7, 8, 9, 10, 27})
            Level(type, 0);
    }

    // Looks up the current profile on every call, so the level goes to the profile that is
    // selected at that moment.
    void Level(int32_t type, int32_t level)
    {
        m_Store->SetItemCount(ProfileSelection::GetCurrentProfileId(), type, level);
    }

    ProfileStore* m_Store = nullptr;
};

// Each row raises one upgrade, so a changed column can only come from it; the type 0 row raises
// none and gives the base values. For example, type 6 at level 3 lifts the shield from 15 to 20
// and leaves the rest alone.
TEST_F(RunValuesTest, EachUpgradeLevelGivesItsRunValues)
{
    const struct
    {
        int32_t type;
        int32_t level;
        int32_t bonus;
        float shield;
        float magnet;
        int32_t multiplier;
        float boost;
        float charge;
        int32_t maxCharges;
        float featureA;
        float featureB;
    } rows[] = {
        // Without the magnet the multiplier keeps the 3 set before the call.
        {0, 0, 50, 15.0f, 15.0f, 3, 250.0f, 9.0f, 0, kNever, kNever},
        {7, 2, 75, 15.0f, 15.0f, 3, 250.0f, 9.0f, 0, kNever, kNever},
        {7, 5, 150, 15.0f, 15.0f, 3, 250.0f, 9.0f, 0, kNever, kNever},
        {6, 3, 50, 20.0f, 15.0f, 3, 250.0f, 9.0f, 0, kNever, kNever},
        {5, 1, 50, 15.0f, 15.0f, 1, 250.0f, 9.0f, 0, kNever, kNever},
        {5, 3, 50, 15.0f, 20.0f, 2, 250.0f, 9.0f, 0, kNever, kNever},
        {5, 5, 50, 15.0f, 25.0f, 3, 250.0f, 9.0f, 0, kNever, kNever},
        {10, 3, 50, 15.0f, 15.0f, 3, 500.0f, 9.0f, 0, kNever, kNever},
        {27, 1, 50, 15.0f, 15.0f, 3, 250.0f, 6.0f, 1, kNever, kNever},
        {27, 5, 50, 15.0f, 15.0f, 3, 250.0f, 9.0f, 2, kNever, kNever},
        // Level 1 sets only the first feature distance: the second never comes.
        {8, 1, 50, 15.0f, 15.0f, 3, 250.0f, 9.0f, 0, 1500.0f, kNever},
        {8, 4, 50, 15.0f, 15.0f, 3, 250.0f, 9.0f, 0, 1000.0f, 2500.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("type " + std::to_string(row.type) + " level " + std::to_string(row.level));
        if (row.type != 0)
            Level(row.type, row.level);
        // A marker value. Rows without type 5 must find it untouched, while type 5 at level 1 or 3
        // replaces it with 1 or 2.
        m_Run->coinMultiplier = 3;
        m_Run->ResetRunValues();
        EXPECT_EQ(row.bonus, m_Run->bonusPickupPoints);
        EXPECT_FLOAT_EQ(row.shield, m_Run->shieldDuration);
        EXPECT_FLOAT_EQ(row.magnet, m_Run->magnetDuration);
        EXPECT_EQ(row.multiplier, m_Run->coinMultiplier);
        EXPECT_FLOAT_EQ(row.boost, m_Run->boostDistance);
        EXPECT_FLOAT_EQ(row.charge, m_Run->chargeEffectValue);
        EXPECT_EQ(row.maxCharges, m_Run->maxCharges);
        EXPECT_FLOAT_EQ(row.featureA, m_Run->featureDistanceA);
        EXPECT_FLOAT_EQ(row.featureB, m_Run->featureDistanceB);
        EXPECT_EQ(35, m_Run->altCountdownStart);
        if (row.type != 0)
            Level(row.type, 0);
    }
}

TEST_F(RunValuesTest, AnOwnedUpgradeLetsItsPickupSpawn)
{
    const struct
    {
        int32_t type;
        // Points at the static chance the upgrade controls, so that one loop can check five
        // separate variables.
        float* chance;
    } rows[] = {{7, &SectionGenerator::spawnChanceBonus}, {6, &SectionGenerator::spawnChanceShield},
        {5, &SectionGenerator::spawnChanceMagnet}, {10, &SectionGenerator::spawnChanceBoost},
        {27, &SectionGenerator::spawnChanceCharge}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.type);
        // This first reset runs with the upgrade at 0, so it also has to bring down a chance that
        // an earlier test left in the static.
        m_Run->ResetRunValues();
        EXPECT_FLOAT_EQ(0.0f, *row.chance) << "not owned";
        Level(row.type, 1);
        m_Run->ResetRunValues();
        EXPECT_FLOAT_EQ(0.2f, *row.chance) << "level 1";
        Level(row.type, 0);
    }
}

// The level is used directly as an index: 2 picks the third entries, 30 and 300. A level outside
// the four entries is moved to the nearest end, so 5 reads index 3 and -1 reads index 0, with one
// warning logged.
TEST_F(RunValuesTest, TheZoneUpgradeIndexesTheScenesArraysHeldToTheirLength)
{
    m_Run->targetHitPointsByLevel = Ints({10, 20, 30, 40});
    m_Run->zoneRewardCoinsByLevel = Ints({100, 200, 300, 400});
    const struct
    {
        int32_t level;
        int32_t hitPoints;
        int32_t reward;
        int32_t warnings;
    } rows[] = {{2, 30, 300, 0}, {5, 40, 400, 1}, {-1, 10, 100, 1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.level);
        Level(9, row.level);
        // Made anew for each row and before the reset, so that the count holds only this row's
        // warnings.
        LogCapture log;
        m_Run->ResetRunValues();
        EXPECT_EQ(row.hitPoints, m_Run->targetHitPoints);
        EXPECT_EQ(row.reward, m_Run->zoneRewardCoins);
        EXPECT_EQ(row.warnings, static_cast<int32_t>(log.CountContaining("the zone upgrade's level"))) << "one warning for both arrays";
    }
    // A level beyond the arrays still lets the run start.
    Level(9, 5);
    m_Run->StartRun();
    EXPECT_TRUE(m_Run->running);
}

TEST_F(RunValuesTest, ATutorialRunStartsWithTheShorterCoinGap)
{
    const struct
    {
        bool forced;
        int32_t coinGap;
    } rows[] = {{false, 15}, {true, 6}};
    for (const auto& row : rows)
    {
        m_Run->forcedTutorial = row.forced;
        // Everything is set to the opposite of what is expected, so the checks below fail if the
        // reset leaves any of it alone. The theme is 3 for the same reason.
        SectionGenerator::coinsEnabled = SectionGenerator::allowRunStart = SectionGenerator::noVariants = true;
        SectionGenerator::currentTheme = 3;
        m_Run->ResetRunValues();
        EXPECT_EQ(row.forced, m_Run->tutorial);
        EXPECT_EQ(row.coinGap, SectionGenerator::coinGap);
        EXPECT_EQ(5, SectionGenerator::coinBlockLength);
        EXPECT_EQ(6, SectionGenerator::maxStraight);
        EXPECT_FALSE(SectionGenerator::coinsEnabled || SectionGenerator::allowRunStart || SectionGenerator::noVariants);
        EXPECT_EQ(1, SectionGenerator::currentTheme);
        const bool* flags = reinterpret_cast<const bool*>(covane::ArrayElements(SectionGenerator::tutorialFlags));
        EXPECT_TRUE(flags[0] && flags[1] && flags[2]);
    }
}

// Kind 0 builds one chaser with a spacing of 30, and kinds 1 and 3 build eight with 7.5, whatever
// the count was before. Kind 4 keeps the count it finds: 0 builds none and 2 builds two.
TEST_F(RunValuesTest, TheChaserKindChoosesHowManyAreBuiltAndHowFarApart)
{
    KemraEngine::GameObject* prefab = MakeObject("ChaserPrefab");
    prefab->AddComponent<ChaserEntity>();
    m_Run->chaserPrefabs = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.GameObject"), 5);
    // All five slots hold the same prefab, so whichever one the reset picks yields an object with
    // a ChaserEntity.
    for (size_t i = 0; i < 5; ++i)
        covane::ArraySetObject(m_Run->chaserPrefabs, i, prefab);
    const struct
    {
        int32_t kind;
        int32_t countBefore;
        int32_t built;
        float spacing;
    } rows[] = {{0, 8, 1, 30.0f}, {1, 1, 8, 7.5f}, {3, 8, 8, 7.5f}, {4, 0, 0, 7.5f}, {4, 2, 2, 7.5f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.kind);
        // The chasers of the row before were built by the reset and not by the test, so they are
        // handed to Own before the list lets go of them.
        for (int32_t i = 0; i < m_Run->chasers->_size; ++i)
        {
            auto* chaser = *static_cast<ChaserEntity**>(covane::ListElementAddress(m_Run->chasers, i));
            Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(chaser->get_gameObject())));
        }
        // The list has to be empty, because a reset keeps chasers that are already there and would
        // build none for the new kind.
        while (m_Run->chasers->_size > 0)
            covane::ListRemoveAt(m_Run->chasers, 0);
        m_Run->chaserKind = row.kind;
        m_Run->chaserCount = row.countBefore;
        m_Run->ResetRunValues();
        EXPECT_EQ(row.built, m_Run->chasers->_size);
        EXPECT_FLOAT_EQ(row.spacing, m_Run->chaserSpacing);
        // Built once: the next reset keeps them.
        m_Run->ResetRunValues();
        EXPECT_EQ(row.built, m_Run->chasers->_size);
    }
    // Places the chasers left by the last row. The anchor is at z = -12.5, so the first one stands
    // at -12.5 - 17 = -29.5.
    m_Run->ResetPlayer();
    auto* first = *static_cast<ChaserEntity**>(covane::ListElementAddress(m_Run->chasers, 0));
    const KemraEngine::Vector3 at = static_cast<KemraEngine::Transform*>(first->get_transform())->get_position();
    EXPECT_NEAR(-12.5f - 17.0f, at.z, 1e-4f) << "17 units behind the anchor";
}
}
