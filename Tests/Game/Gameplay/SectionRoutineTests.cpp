/*
 * Drives the section generator's tutorial and intro routines by hand, without a scheduler, and
 * checks the path they lay. A test makes an owner section, starts a routine on it and collects
 * what it yields, then compares kinds, flags and neighbour links by position in that list. The
 * routines also read or change shared state, namely the static coin values and the fields of
 * m_Run, so the tests set or save those before the routine starts.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/SectionData.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunFixture.h"

namespace gameplay
{
// The routines laid from a lone kind-5 section at the origin.
class SectionRoutineTest : public RunTest
{
public:
    // A straight entered from `entrySide`: along x for sides 2 and 4.
    SectionGenerator* Owner(int32_t entrySide = 3)
    {
        SectionGenerator* owner =
            SectionGenerator::CreateSectionComponent(entrySide == 2 || entrySide == 4 ? 6 : 5, 1);
        EXPECT_NE(nullptr, owner);
        owner->entrySide = entrySide;
        // Placed at z 5000, far from the released sections that the step three test lays from z
        // -3000 down to -3660.
        static_cast<KemraEngine::Transform*>(owner->get_transform())->set_position(KemraEngine::Vector3(0, 0, 5000));
        return owner;
    }
    // Every section the routine yields, at most `limit`.
    std::vector<SectionGenerator*> Drain(covane::CoroutineEnumerator* routine, int32_t limit = 200)
    {
        std::vector<SectionGenerator*> laid;
        // The size is tested before MoveNext, so a drain that reaches its limit leaves the routine
        // suspended at the last section collected, and the caller can step it further. A null
        // routine gives an empty list, the same as one that yields nothing.
        while (static_cast<int32_t>(laid.size()) < limit && routine != nullptr && routine->MoveNext())
            laid.push_back(static_cast<SectionGenerator*>(routine->get_Current()));
        return laid;
    }
    // Degrees about y. The same heading can come out as -90 or 270, so the intro test adds 360 and
    // takes the remainder by 360 before comparing.
    static float Yaw(SectionGenerator* section)
    {
        return static_cast<KemraEngine::Transform*>(section->get_transform())->get_eulerAngles().y;
    }
};

TEST_F(SectionRoutineTest, StepZeroTurnsRightTwiceThenLeftTwiceAndEndsHeadingForward)
{
    const std::vector<SectionGenerator*> laid = Drain(Owner()->StartTutorialRoutine(0));
    // The sum follows the path: straights in runs of 6, 6, 4, 2 and 1 with one turn between runs,
    // 23 sections in all. The total is checked here and the order of the turns below; the length
    // of a single run is not.
    ASSERT_EQ(6u + 1 + 6 + 1 + 4 + 1 + 2 + 1 + 1, laid.size());
    std::vector<int32_t> turns;
    for (SectionGenerator* section : laid)
        if (section->kind != 5 && section->kind != 6)
            turns.push_back(section->kind);
    // Two right turns and then two left ones cancel out, which is why the last section is entered
    // from the same side as the owner.
    EXPECT_EQ((std::vector<int32_t>{8, 7, 10, 9}), turns);
    SectionGenerator* last = laid.back();
    EXPECT_EQ(5, last->kind);
    EXPECT_TRUE(last->tutorialCheckpoint);
    // Entered from -z: the path heads +z again.
    EXPECT_EQ(3, last->entrySide);
    // Each section's content was prepared from the side the path came from.
    EXPECT_TRUE(laid[laid.size() - 2]->prepared);
}

TEST_F(SectionRoutineTest, StepFourPractisesCoinsAndRestoresTheCoinValues)
{
    // Saved before the routine starts, because it overwrites these statics while it runs and the
    // end of the test compares against them.
    const int32_t gap = SectionGenerator::coinGap;
    const int32_t block = SectionGenerator::coinBlockLength;
    covane::CoroutineEnumerator* routine = Owner()->StartTutorialRoutine(4);
    ASSERT_TRUE(routine->MoveNext());
    EXPECT_EQ(2, SectionGenerator::coinGap);
    EXPECT_EQ(3, SectionGenerator::coinBlockLength);
    EXPECT_TRUE(SectionGenerator::coinsEnabled);
    // The routine has to run to its end here, since the old coin values are expected back only
    // after its last step.
    const std::vector<SectionGenerator*> rest = Drain(routine);
    ASSERT_FALSE(rest.empty());
    EXPECT_TRUE(rest.back()->tutorialCheckpoint);
    EXPECT_EQ(gap, SectionGenerator::coinGap);
    EXPECT_EQ(block, SectionGenerator::coinBlockLength);
    EXPECT_FALSE(SectionGenerator::coinsEnabled);
}

TEST_F(SectionRoutineTest, StepThreesTargetsStandOnTheFirstFourthAndSeventhOfTheNine)
{
    // The zone target's pooled prefab, with its anchor and effect.
    KemraEngine::GameObject* prefab = MakeObject("TargetPrefab");
    auto* entity = prefab->AddComponent<EffectEntity>();
    entity->anchor = static_cast<KemraEngine::Transform*>(MakeObject("Anchor", prefab)->get_transform());
    KemraEngine::GameObject* sparks = MakeObject("Sparks");
    sparks->AddComponent<SectionData>();
    entity->effectPrefab = sparks;
    SectionPieces::AddResource(EffectEntity::kPrefabPath, prefab);
    PrefabLoader* pool = PrefabLoader::ForPool(covane::StringNew(PrefabLoader::kPooledEntityPool));
    for (int i = 0; i < 64; ++i)
        pool->ForgetPrefab(nullptr);
    // Sections taken back from their pool still hold the content of the
    // place they stood before: lay some far away and give them back first.
    for (int i = 0; i < 12; ++i)
    {
        SectionGenerator* old = SectionGenerator::CreateSectionComponent(5, 1);
        static_cast<KemraEngine::Transform*>(old->get_transform())
            ->set_position(KemraEngine::Vector3(0, 0, -3000.0f - 60.0f * static_cast<float>(i)));
        old->LoadContent();
        old->CallRelease();
    }
    m_Run->targets = covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<GameEntity>"));
    // The run teaches: the zone's own placement places nothing.
    m_Run->tutorial = true;
    const std::vector<SectionGenerator*> laid = Drain(Owner()->StartTutorialRoutine(3));
    // Fifteen sections lead in, nine carry the targets and five follow, 29 in all. Index 14 is
    // thus the last of the lead-in, the one that holds, and the target zone starts at index 15.
    ASSERT_EQ(15u + 9 + 5, laid.size());
    EXPECT_TRUE(laid[14]->tutorialHold);
    ASSERT_EQ(3, m_Run->targets->_size);
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        auto* target = *static_cast<EffectEntity**>(covane::ListElementAddress(m_Run->targets, i));
        // Targets stand three sections apart: i of 0, 1 and 2 gives indices 15, 18 and 21, the
        // first, fourth and seventh of the nine.
        SectionGenerator* own = laid[15 + 3 * i];
        EXPECT_EQ(i, target->targetIndex);
        EXPECT_EQ(target, own->linkedEntity.Get());
        // On its own section's ground, which is 60 units long.
        const float z = static_cast<KemraEngine::Transform*>(target->get_transform())->get_position().z;
        const float centre = static_cast<KemraEngine::Transform*>(own->get_transform())->get_position().z;
        // Half of the 60 units lies on either side of the centre, so a target more than 30 away
        // would be on a neighbour's ground.
        EXPECT_LE(std::fabs(z - centre), 30.0f);
    }
    EXPECT_TRUE(laid.back()->tutorialCheckpoint);
}

TEST_F(SectionRoutineTest, StepsSixToEightBuildNothing)
{
    for (int32_t step : {6, 7, 8})
    {
        SectionGenerator* owner = Owner();
        EXPECT_TRUE(Drain(owner->StartTutorialRoutine(step)).empty()) << step;
        // The empty list shows that nothing was yielded; this shows that nothing was attached on
        // side 1 without being yielded.
        EXPECT_EQ(nullptr, owner->GetNeighbour(1)) << step;
    }
}

TEST_F(SectionRoutineTest, APathThatIsNotStraightEndsTheRoutineAtOnce)
{
    SectionGenerator* owner = Owner();
    SectionGenerator* corner = SectionGenerator::CreateSectionComponent(8, 1);
    // Fatal on failure, because without the corner the owner would be a lone straight and the test
    // would not cover a bent path.
    ASSERT_TRUE(owner->Attach(corner, 1));
    EXPECT_TRUE(Drain(owner->StartTutorialRoutine(1)).empty());
    EXPECT_EQ(nullptr, corner->GetNeighbour(1));
}

TEST_F(SectionRoutineTest, TheIntroAlongXLaysSixAndTwoAndTurnsItsPieceAQuarter)
{
    for (int32_t entry : {2, 4})
    {
        SectionGenerator* owner = Owner(entry);
        // Set before the routine starts, so that it is still waiting on the transition when the
        // drain stops.
        m_Run->transitionStarted = true;
        covane::CoroutineEnumerator* routine = owner->StartIntroRoutine();
        // The limit matches the part being checked: eight of kind 6, the piece of kind 46, five of
        // kind 2 and one more of kind 6. A higher limit would collect the last section again and
        // again, as the routine keeps yielding it during the transition.
        const std::vector<SectionGenerator*> laid = Drain(routine, 15);
        ASSERT_EQ(15u, laid.size()) << entry;
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(6, laid[static_cast<size_t>(i)]->kind) << entry;
        EXPECT_EQ(46, laid[8]->kind);
        for (int32_t i = 9; i < 14; ++i)
            EXPECT_EQ(2, laid[static_cast<size_t>(i)]->kind) << entry;
        EXPECT_EQ(6, laid[14]->kind);
        EXPECT_TRUE(laid[9]->routineBuilt);
        EXPECT_FALSE(laid[14]->routineBuilt);

        // Turned from its own pose by the entry side, so its exits run along x.
        EXPECT_NEAR(entry == 2 ? 90.0f : 270.0f, std::fmod(Yaw(laid[8]) + 360.0f, 360.0f), 0.01f) << entry;
        EXPECT_TRUE(laid[8]->HasExit(SectionGenerator::OppositeSide(entry)));

        // It holds on its last section while the transition runs.
        ASSERT_TRUE(routine->MoveNext());
        EXPECT_EQ(laid[14], routine->get_Current());
        m_Run->transitionStarted = false;
        EXPECT_FALSE(routine->MoveNext());
        int32_t after = 0;
        // The sections laid behind the last one are not in the drained list, so they are counted
        // along the neighbour links. The walk starts one past laid[14], which is why the count is
        // 10 and not 11.
        for (SectionGenerator* s = laid[14]->GetNeighbour(SectionGenerator::OppositeSide(entry)); s != nullptr;
             s = s->GetNeighbour(SectionGenerator::OppositeSide(entry)))
            ++after;
        EXPECT_EQ(10, after) << entry;
    }
}

TEST_F(SectionRoutineTest, TheIntroAlongZLaysFiveAndOne)
{
    const std::vector<SectionGenerator*> laid = Drain(Owner(3)->StartIntroRoutine(), 15);
    ASSERT_EQ(15u, laid.size());
    EXPECT_EQ(5, laid[0]->kind);
    // Index 9 is the first section after the turned piece at index 8, so kinds 5 and 1 take the
    // places that 6 and 2 have along x.
    EXPECT_EQ(1, laid[9]->kind);
}
}
