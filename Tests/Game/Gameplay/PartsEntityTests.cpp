/*
 * Covers the life of a PartsEntity: hopping, falling out of reach, resetting, finding its part and
 * being saved. Hop either starts a jump at once or leaves a pending one, and RunFrames then
 * advances delay, height and landing. The flags hopLocked, hopAllowed, hopping and landed each
 * block a new hop, so tests set up one blocker at a time. Reset and LoadState are checked by first
 * filling the fields with values that differ from the expected ones.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PooledEntity.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"

namespace gameplay
{
using KemraEngine::Vector3;

// Builds on the run world so that RunFrames advances the entities by frames of kFrame.
class PartsEntityTest : public RunWorldTest
{
public:
    // A height of 0 is the default ground, so an entity made without an argument starts standing
    // on it.
    PartsEntity* NewEntity(float y = 0.0f)
    {
        PartsEntity* entity = MakeWith<PartsEntity>("Part");
        TransformOf(entity)->set_position(Vector3(0.0f, y, 0.0f));
        return entity;
    }
    float Height(GameEntity* entity) { return TransformOf(entity)->get_position().y; }
};

TEST_F(PartsEntityTest, AHopStartsAtHopSpeedAndOneAskedInTheAirIsIgnored)
{
    PartsEntity* entity = NewEntity();
    EXPECT_FLOAT_EQ(80.0f, entity->hopSpeed);
    entity->Hop(0.0f);
    EXPECT_TRUE(entity->hopping);
    EXPECT_FLOAT_EQ(80.0f, entity->velocity.y);
    // Marks the jump under way with a speed no hop would give. If either call below started again,
    // the speed would be back at 80; if the delayed one were queued, hopPending would be set.
    entity->velocity.y = 5.0f;
    entity->Hop(0.0f);
    entity->Hop(0.5f);
    EXPECT_FLOAT_EQ(5.0f, entity->velocity.y);
    EXPECT_FALSE(entity->hopPending);
}

// Two entities are used so that each flag is shown to be enough on its own.
TEST_F(PartsEntityTest, ALockedOrDisallowedEntityNeverHops)
{
    PartsEntity* locked = NewEntity();
    locked->hopLocked = true;
    locked->Hop(0.0f);
    EXPECT_FALSE(locked->hopping);
    PartsEntity* disallowed = NewEntity();
    disallowed->hopAllowed = false;
    disallowed->Hop(0.0f);
    EXPECT_FALSE(disallowed->hopping);
}

TEST_F(PartsEntityTest, ADelayedHopStartsOnceItsDelayHasRunAndLandsOnItsGround)
{
    PartsEntity* entity = NewEntity();
    // Two and a half frames leave half a frame of delay after the second step, so the hop has to
    // start in the third and rounding cannot move it.
    entity->Hop(2.5f * kFrame);
    EXPECT_TRUE(entity->hopPending);
    EXPECT_FALSE(entity->hopping);
    RunFrames(2);
    EXPECT_FALSE(entity->hopping);
    RunFrames(1);
    EXPECT_TRUE(entity->hopping);
    bool rose = false;
    // The limit of 128 frames turns a hop that never comes down into a failed check instead of an
    // endless loop.
    for (int32_t frame = 0; frame < 128 && entity->hopping; ++frame)
    {
        RunFrames(1);
        rose = rose || Height(entity) > 1.0f;
    }
    EXPECT_TRUE(rose);
    EXPECT_FALSE(entity->hopping);
    EXPECT_FLOAT_EQ(0.0f, Height(entity));
    EXPECT_FLOAT_EQ(0.0f, entity->velocity.y);
    // Coming down from a hop does not set landed; that flag is for an entity that has sunk well
    // below its ground, and it would forbid further hops.
    EXPECT_FALSE(entity->landed);
}

// Ground use is off so that nothing can lift the entity, and its velocity would change the height
// if the frames were still processed. Neither movement nor a pending change may appear.
TEST_F(PartsEntityTest, NothingRunsBelowMinusForty)
{
    PartsEntity* entity = NewEntity(-41.0f);
    entity->useGround = false;
    entity->velocity = Vector3(0.0f, -10.0f, 3.0f);
    RunFrames(3);
    EXPECT_FLOAT_EQ(-41.0f, Height(entity));
    EXPECT_FALSE(entity->pendingChangeFlag);
}

TEST_F(PartsEntityTest, AnEntityMoreThanTwoBelowItsGroundHasLandedAndHopsNoMore)
{
    PartsEntity* entity = NewEntity(-3.0f);
    entity->useGround = false;
    // Locked while the frame runs, so the entity cannot hop before landed is set.
    entity->hopLocked = true;
    RunFrames(1);
    EXPECT_TRUE(entity->landed);
    // With the lock gone, landed is the one thing left that can refuse the hop.
    entity->hopLocked = false;
    entity->Hop(0.0f);
    EXPECT_FALSE(entity->hopping);
}

TEST_F(PartsEntityTest, AResetPutsItOnTheGroundWithItsDefaults)
{
    PartsEntity* entity = NewEntity(7.0f);
    // Each flag is set to the opposite of its default, so a field that the reset forgot would keep
    // its wrong value and fail below.
    entity->landed = entity->hopping = entity->hopPending = entity->skip = entity->timerRunning = true;
    entity->hopSpeed = 3.0f;
    entity->useGround = false;
    entity->groundHeight = 4.0f;
    entity->CallReset();
    EXPECT_FLOAT_EQ(0.0f, Height(entity));
    EXPECT_FALSE(entity->landed || entity->hopping || entity->hopPending || entity->skip || entity->timerRunning);
    EXPECT_FLOAT_EQ(80.0f, entity->hopSpeed);
    EXPECT_TRUE(entity->useGround);
    EXPECT_FLOAT_EQ(0.0f, entity->groundHeight);
}

// The offsets are cosines and a sine of the phase, so the entity stays within 1 unit of home on
// each axis; at phase 0 it would stand at (11, 20, 31). The reset also locks hopping and starts a
// timer of 10 that runs down with the frame time.
TEST_F(PartsEntityTest, ARandomOffsetEntityWobblesAboutItsHome)
{
    RandomOffsetEntity* entity = MakeWith<RandomOffsetEntity>("Wobble");
    entity->homeLocalPosition = Vector3(10.0f, 20.0f, 30.0f);
    entity->CallReset();
    EXPECT_TRUE(entity->hopLocked);
    EXPECT_TRUE(entity->timerRunning);
    EXPECT_FLOAT_EQ(10.0f, entity->partTimer);
    EXPECT_GE(entity->phase, 0.0f);
    EXPECT_LT(entity->phase, 1.0f);
    RunFrames(1);
    // Read after the frame, because the position has to match the phase that this frame used, not
    // the one drawn by the reset.
    const float p = entity->phase;
    const Vector3 at = TransformOf(entity)->get_localPosition();
    EXPECT_NEAR(10.0f + std::cos(0.87f * p), at.x, 1e-4f);
    EXPECT_NEAR(20.0f + std::sin(p), at.y, 1e-4f);
    EXPECT_NEAR(30.0f + std::cos(0.637f * p), at.z, 1e-4f);
    EXPECT_NEAR(10.0f - kFrame, entity->partTimer, 1e-5f);
}
}

namespace gameplay
{
// Two failures are kept apart: a resource of the wrong type raises, while a missing one returns
// null.
TEST_F(PartsEntityTest, APartNamedByAResourceThatIsNoGameObjectIsATypeError)
{
    AddResource("Parts/NotAnObject", NewMaterial());
    covane::Object* raised = nullptr;
    try
    {
        PartsEntity::GetPart(covane::StringNew("Parts/NotAnObject"));
    }
    catch (const covane::ExceptionCarrier& carried)
    {
        // Kept for after the handler, so that the assertion below also fails when nothing was
        // raised at all.
        raised = carried.Get();
    }
    ASSERT_NE(nullptr, raised);
    EXPECT_STREQ("InvalidCastException", covane::ObjectGetClass(raised)->name);
    EXPECT_EQ(nullptr, PartsEntity::GetPart(covane::StringNew("Parts/Missing")));
}
}

namespace gameplay
{
TEST_F(PartsEntityTest, ASnapshotKeepsThePoseTheFieldsAndThePartsName)
{
    PartsEntity* entity = NewEntity(3.0f);
    // The snapshot keeps the part as the name of its object, not as a reference.
    entity->partComponent = MakeWith<PooledEntity>("Barrel");
    entity->hopSpeed = 55.0f;
    entity->hit = true;
    entity->partTimer = 2.5f;
    entity->homeLocalPosition = Vector3(1.0f, 2.0f, 3.0f);
    PartsEntity::SavedTransform* state = entity->CreateSnapshot();
    ASSERT_NE(nullptr, state);
    EXPECT_EQ("Barrel", covane::StringToUTF8(state->partComponentName));

    // Everything compared later is overwritten first; otherwise a LoadState that did nothing would
    // pass.
    TransformOf(entity)->set_position(Vector3(9.0f, 9.0f, 9.0f));
    entity->hopSpeed = 1.0f;
    entity->hit = false;
    entity->partTimer = 0.0f;
    entity->homeLocalPosition = Vector3(0.0f, 0.0f, 0.0f);
    entity->LoadState(state);
    EXPECT_FLOAT_EQ(3.0f, Height(entity));
    EXPECT_FLOAT_EQ(55.0f, entity->hopSpeed);
    EXPECT_TRUE(entity->hit);
    EXPECT_FLOAT_EQ(2.5f, entity->partTimer);
    EXPECT_FLOAT_EQ(2.0f, entity->homeLocalPosition.y);

    entity->partComponent = nullptr;
    // An entity without a part still gives a snapshot, with a null name that readers have to
    // expect.
    EXPECT_EQ(nullptr, entity->CreateSnapshot()->partComponentName);
}
}
