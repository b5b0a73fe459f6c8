/*
 * Checks entity movement, path keys, speed limits, headings, swept proximity, pickup spawning,
 * snapshots and triggers inside a running world. Frames last 1/64 s, a step that floats hold
 * exactly, so many results are compared for equality. A test sets up velocity, path keys or
 * triggers, runs frames, then reads the fields and transforms the entity's step has written.
 * CountingEntity is registered as a script class of its own to show that the step calls Move
 * through the virtual table.
 */
#include <string>

#include "Game/Gameplay/GameEntity.h"
#include "Game/Gameplay/PooledEntity.h"
#include "Game/Gameplay/PooledEntitySnapshot.h"
#include "Game/ScriptCalls.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

// An entity whose own Move row counts its calls and then moves as the base
// does: the base's step must reach it through the virtual row.
struct CountingEntity : GameEntity
{
    static constexpr const char* kScriptTypeName = "CountingEntity";
    int32_t moves;
    void Move()
    {
        ++moves;
        // Calling the base by name keeps the motion and avoids dispatching back into this method.
        GameEntity::Move();
    }
};

namespace
{
using namespace covane;
constexpr FieldDef kCountingFields[] = {COVANE_FIELD(CountingEntity, moves, kFieldPublic)};
// The virtual flag lets this row take the place of the base's Move row; the counter would stay at
// zero if the step called the base directly.
constexpr MethodDef kCountingMethods[] = {COVANE_METHOD(CountingEntity, Move, kMethodPublic | kMethodVirtual)};
KEMRA_GAME_CLASS(CountingEntityClass, With(Game::DeclareGameClass("CountingEntity", "GameEntity",
    kTypePublic | kTypeSerializable, sizeof(CountingEntity)), kCountingFields, kCountingMethods))
}

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;

class GameEntityTest : public RunWorldTest
{
protected:
    GameEntity* NewEntity(const char* name = "Entity") { return MakeWith<GameEntity>(name); }
    Vector3 PositionOf(GameEntity* entity) { return TransformOf(entity)->get_position(); }
};
}

TEST_F(GameEntityTest, ItsKeptTransformIsAskedForAgainOnceReplacedAndADestroyedEntityRaisesAsTheAskDoes)
{
    GameEntity* entity = NewEntity();
    KemraEngine::Transform* first = entity->OwnTransform();
    EXPECT_EQ(first, entity->get_transform());
    // A rectangle transform takes the place of the plain one, which dies.
    KemraEngine::GameObject* object = entity->get_gameObject();
    // Adding a rectangle transform destroys the plain one, so the pointer the entity has kept goes
    // dead while the entity itself lives on.
    ASSERT_NE(nullptr, object->AddComponent<KemraEngine::RectTransform>());
    ASSERT_FALSE(KemraEngine::Object::op_Implicit(first));
    // OwnTransform has to notice that its kept transform is dead and ask again instead of
    // returning the stale pointer.
    KemraEngine::Transform* second = entity->OwnTransform();
    EXPECT_TRUE(KemraEngine::Object::op_Implicit(second));
    EXPECT_EQ(second, entity->get_transform());

    KemraEngine::Object::DestroyImmediateNow(entity);
    // The exception class is taken from get_transform itself, so the test requires both ways of
    // asking to fail alike without naming the class.
    const std::string asked = RaisedBy([&] { entity->get_transform(); }).className;
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(asked, RaisedBy([&] { entity->OwnTransform(); }).className);
}

TEST_F(GameEntityTest, VelocityChangesOfOneFrameAddUpAndReachTheVelocityTimesTheNextFramesDelta)
{
    GameEntity* entity = NewEntity();
    entity->AddVelocityChange(0.0f, 0.0f, 10.0f);
    entity->AddVelocityChange(0.0f, 0.0f, 10.0f);
    // A change is only gathered when it is added; the velocity stays as it was until the entity's
    // step.
    EXPECT_EQ(0.0f, entity->velocity.z);
    RunFrames(1);
    // The two changes sum to 20, and 20 times 1/64 is 0.3125. The pending amount and its flag are
    // then cleared, so the change is not applied again in the next frame.
    EXPECT_EQ(0.3125f, entity->velocity.z);
    EXPECT_FALSE(entity->pendingChangeFlag);
    EXPECT_EQ(0.0f, entity->pendingVelocityChange.z);
}

TEST_F(GameEntityTest, WhileHaltedTheChangeWaitsButTheEntityStillMoves)
{
    GameEntity* entity = NewEntity();
    entity->SetVelocity(0.0f, 0.0f, 64.0f);
    m_Run->paused = true;
    entity->AddVelocityChange(0.0f, 0.0f, 64.0f);
    RunFrames(2);
    EXPECT_EQ(64.0f, entity->velocity.z);
    EXPECT_TRUE(entity->pendingChangeFlag);
    // Pausing the run holds back the pending change but not the motion: two frames at 64 units per
    // second cover 2 units.
    EXPECT_EQ(2.0f, PositionOf(entity).z);
    m_Run->paused = false;
    RunFrames(1);
    // The change that waited is applied once, for a single frame: 64 + 64/64 = 65. The paused
    // frames are not made up for.
    EXPECT_EQ(65.0f, entity->velocity.z);
    EXPECT_FALSE(entity->pendingChangeFlag);
}

TEST_F(GameEntityTest, APathIsHalfwayAtHalfItsTimeAndEndsOnItsLastKey)
{
    GameEntity* entity = NewEntity();
    entity->AddPathKeyAt(0.0f, 0.0f, 0.0f, 0.0f, false);
    // The arguments are the key's time, its x, y and z, and whether the motion is eased at that
    // key.
    entity->AddPathKeyAt(2.0f, 10.0f, 0.0f, 0.0f, false);
    entity->StartPath();
    EXPECT_TRUE(entity->IsMoving());
    RunFrames(64);
    EXPECT_EQ(1.0f, entity->pathTime);
    EXPECT_EQ(5.0f, PositionOf(entity).x);
    RunFrames(64);
    EXPECT_EQ(10.0f, PositionOf(entity).x);
    // After 128 frames the path time equals the last key's time of 2 s. Reaching the key does not
    // end the path; passing it does.
    EXPECT_TRUE(entity->pathActive);
    // At 2.109375 s after the start the path has ended on its last key; its
    // clock stopped with the step that passed the key.
    RunFrames(7);
    // 2.015625 is 129/64, the first step beyond 2 s. The 6 later frames added nothing to the
    // clock, and the position stays on the key instead of running past it.
    EXPECT_EQ(2.015625f, entity->pathTime);
    EXPECT_EQ(10.0f, PositionOf(entity).x);
    EXPECT_FALSE(entity->pathActive);
    EXPECT_FALSE(entity->IsMoving());
}

TEST_F(GameEntityTest, APathStartedBeforeItsFirstKeyPutsTheEntityThereAndEnds)
{
    GameEntity* entity = NewEntity();
    entity->AddPathKeyAt(1.0f, 3.0f, 4.0f, 5.0f, false);
    entity->AddPathKeyAt(2.0f, 10.0f, 0.0f, 0.0f, false);
    entity->StartPath();
    // The first step reaches 1/64 s, well before the key at 1 s. There is no earlier key to
    // interpolate from, so the entity is set on the first key and the path is over, with the
    // second key unused.
    RunFrames(1);
    EXPECT_EQ(Vector3(3.0f, 4.0f, 5.0f), PositionOf(entity));
    EXPECT_FALSE(entity->pathActive);
}

TEST_F(GameEntityTest, EasedKeysSlowTheMotionNearThem)
{
    struct Row
    {
        bool easeFrom, easeTo;
        int frames;
        float fraction;
    };
    // The fractions fit a cubic ease. With both ends eased, a quarter of the time gives 4 * 0.25^3
    // = 0.0625, and three quarters mirrors it as 0.9375. At half time, easing the first key gives
    // 0.5^3 = 0.125 and easing the second gives 1 - 0.125 = 0.875.
    const Row rows[] = {
        {true, true, 16, 0.0625f},
        {true, true, 48, 0.9375f},
        {true, false, 32, 0.125f},
        {false, true, 32, 0.875f},
        {false, false, 32, 0.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.easeFrom) + std::to_string(row.easeTo) + " at frame " +
            std::to_string(row.frames));
        GameEntity* entity = NewEntity();
        entity->AddPathKeyAt(0.0f, 0.0f, 0.0f, 0.0f, row.easeFrom);
        entity->AddPathKeyAt(1.0f, 64.0f, 0.0f, 0.0f, row.easeTo);
        entity->StartPath();
        RunFrames(row.frames);
        EXPECT_EQ(row.fraction * 64.0f, PositionOf(entity).x);
        // Entities of earlier rows stay in the world, so each is switched off before the next row
        // runs its frames.
        entity->set_enabled(false);
    }
}

TEST_F(GameEntityTest, LimitsHoldEachComponentWithItsSignAndOnlyOffThePath)
{
    GameEntity* entity = NewEntity();
    entity->limitsEnabled = true;
    entity->maxSpeedX = 5.0f;
    entity->SetVelocity(-8.0f, 0.0f, 0.0f);
    RunFrames(1);
    // The size is cut to 5 and the sign kept, so a limit works the same in both directions.
    EXPECT_EQ(-5.0f, entity->velocity.x);
    entity->SetVelocity(8.0f, 0.0f, 30.0f);
    RunFrames(1);
    EXPECT_EQ(5.0f, entity->velocity.x);
    // Just x has been given a limit here, so 30 along z passes unchanged.
    EXPECT_EQ(30.0f, entity->velocity.z);

    // A negative maximum switches that component's limit off, which leaves the overall limit to be
    // tested alone.
    entity->maxSpeedX = -1.0f;
    entity->maxSpeed = 5.0f;
    entity->SetVelocity(3.0f, 0.0f, 4.0f);
    RunFrames(1);
    // The length of (3, 0, 4) is exactly 5, and a speed at the limit is left as it is.
    EXPECT_EQ(4.0f, entity->velocity.z);
    entity->SetVelocity(30.0f, 0.0f, 40.0f);
    RunFrames(1);
    // A length of 50 is scaled by 5/50, so 30 and 40 become 3 and 4 and the direction is kept.
    EXPECT_FLOAT_EQ(3.0f, entity->velocity.x);
    EXPECT_FLOAT_EQ(4.0f, entity->velocity.z);

    // On a path the limits wait.
    entity->SetVelocity(30.0f, 0.0f, 40.0f);
    entity->AddPathKeyAt(0.0f, 0.0f, 0.0f, 0.0f, false);
    entity->AddPathKeyAt(5.0f, 0.0f, 0.0f, 0.0f, false);
    entity->StartPath();
    RunFrames(1);
    EXPECT_EQ(40.0f, entity->velocity.z);
}

TEST_F(GameEntityTest, TheBaseStepReachesASubclassMoveThroughTheVirtualRow)
{
    const covane::Method* declared = Game::FindScriptMethod("GameEntity", "Move", 0);
    ASSERT_NE(nullptr, declared);
    EXPECT_NE(0u, declared->flags & covane::kMethodVirtual);
    ::MonoBehaviour& native = AddScript(NewGameObject("Counting"), "CountingEntity");
    auto* entity = static_cast<CountingEntity*>(native.GetInstance());
    // Starting from the base's method row, the lookup on the object itself must land on the
    // subclass's row.
    EXPECT_STREQ("CountingEntity", covane::MethodGetVirtual(entity, declared)->klass->name);
    entity->SetVelocity(0.0f, 64.0f, 0.0f);
    RunFrames(3);
    // One call per frame, each moving 64/64 = 1 unit, which the counter and the height both
    // confirm.
    EXPECT_EQ(3, entity->moves);
    EXPECT_EQ(3.0f, TransformOf(entity)->get_position().y);
    // And a caller through the base's row.
    entity->CallMove();
    EXPECT_EQ(4, entity->moves);
}

TEST_F(GameEntityTest, TheHeadingQuadrantCountsAYawJustUnderAFullTurnAsStraightOn)
{
    struct Row
    {
        float yaw;
        int32_t quadrant;
    };
    // Quadrants begin 5 degrees after the quarter turns, and the lower bound belongs to the new
    // one: 4.9 gives 1 and 5.0 gives 2. Just below 360 the answer wraps to 1, so a yaw rounded to
    // 359.9999 does not read as quadrant 4.
    const Row rows[] = {{4.9f, 1}, {5.0f, 2}, {94.9f, 2}, {95.0f, 3}, {184.9f, 3}, {185.0f, 4}, {354.9f, 4},
        {359.5f, 1}, {0.0f, 1}, {359.9999f, 1}};
    for (const Row& row : rows)
        EXPECT_EQ(row.quadrant, FollowerEntity::QuadrantOfYaw(row.yaw)) << row.yaw;

    // Four left turns bring a character facing +z back to quadrant 1.
    PlayerCharacter* player = NewPlayer();
    for (int i = 0; i < 4; ++i)
        player->TurnLeft();
    EXPECT_EQ(1, player->GetHeadingQuadrant());
    player->TurnRight();
    EXPECT_EQ(2, player->GetHeadingQuadrant());
}

TEST_F(GameEntityTest, TheSweptTestFindsAPointPassedBetweenTwoFrames)
{
    PlayerCharacter* player = NewPlayer();
    player->PlaceAt(0.0f, 0.0f, 0.0f);
    // PlaceAt sets both the current and the previous position; moving the transform directly
    // changes the current one alone, leaving a path from z 0 to z 100 for the swept test.
    TransformOf(player)->set_position(Vector3(0.0f, 0.0f, 100.0f));
    const Vector3 beside(2.5f, 1.0f, 50.0f);
    // The point lies beside the middle of that path, 50 units from where the player now stands, so
    // the plain test misses it.
    EXPECT_FALSE(player->IsPointNear(beside, 1.0f));
    EXPECT_TRUE(player->SweptIsNear(beside, 1.0f));
    // Too far to the side, and in the next check 20 units beyond the end: the sweep covers the
    // segment, not the endless line through it.
    EXPECT_FALSE(player->SweptIsNear(Vector3(5.0f, 1.0f, 50.0f), 1.0f));
    EXPECT_FALSE(player->SweptIsNear(Vector3(0.0f, 1.0f, 120.0f), 1.0f));

    // A segment of no length is the point test.
    player->PlaceAt(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(player->SweptIsNear(Vector3(2.5f, 1.0f, 0.0f), 1.0f));
    EXPECT_FALSE(player->SweptIsNear(beside, 1.0f));
}

TEST_F(GameEntityTest, SpawningAKindOutsideTheTableLogsTheKindAndGivesTheBasePrefab)
{
    KemraEngine::GameObject* base = MakeObject("Base");
    Add<PooledEntity>(base)->pickupKind = 4;
    AddResource("Pickups/PickupPrefab", base);
    KemraEngine::GameObject* coin = MakeObject("Coin");
    Add<PooledEntity>(coin)->pickupKind = 2;
    AddResource("Pickups/PickupCoinStackPrefab", coin);

    // Kind 0 stands for nothing to spawn and gives null.
    EXPECT_EQ(nullptr, PooledEntity::Spawn(0));
    PooledEntity::spawnCounter = 0;
    {
        LogCapture log;
        PooledEntity* spawned = PooledEntity::Spawn(11);
        EXPECT_TRUE(log.Contains("kind 11"));
        ASSERT_NE(nullptr, spawned);
        // The instance keeps the kind 4 carried by the base prefab, not the unknown kind that was
        // asked for.
        EXPECT_EQ(4, spawned->pickupKind);
        EXPECT_EQ("Pickup0", covane::StringToUTF8(spawned->get_gameObject()->get_name()));
        KemraEngine::Object::DestroyImmediateNow(spawned->get_gameObject());
    }
    LogCapture log;
    PooledEntity* spawned = PooledEntity::Spawn(2);
    EXPECT_EQ(0u, log.Count());
    ASSERT_NE(nullptr, spawned);
    EXPECT_EQ(10, spawned->pickupValue);
    EXPECT_EQ(-4.5f, spawned->spinRate);
    // The name's number comes from one counter shared by all kinds, so the coin after Pickup0 is
    // Coin1.
    EXPECT_EQ("Coin1", covane::StringToUTF8(spawned->get_gameObject()->get_name()));
    KemraEngine::Object::DestroyImmediateNow(spawned->get_gameObject());
}

TEST_F(GameEntityTest, ASnapshotRestoresAPooledEntitysStateOnANewEntityOfTheSavedKind)
{
    KemraEngine::GameObject* coin = MakeObject("Coin");
    Add<PooledEntity>(coin)->pickupKind = 2;
    AddResource("Pickups/PickupCoinStackPrefab", coin);
    PooledEntity* original = PooledEntity::Spawn(2);
    ASSERT_NE(nullptr, original);
    original->pickupValue = 35;
    original->collected = true;
    original->homeLocalPosition = Vector3(1.0f, 2.0f, 3.0f);
    PooledEntitySnapshot* snapshot = original->CreateSnapshot();
    EXPECT_EQ(2, snapshot->pickupKind);
    // Changing the original after the snapshot shows that the saved state is separate from the
    // live entity.
    original->pickupValue = 0;
    original->collected = false;

    // The spawn gives a coin stack its own value; the saved state wins.
    PooledEntity* restored = snapshot->Restore();
    ASSERT_NE(nullptr, restored);
    EXPECT_NE(original, restored);
    EXPECT_EQ(2, restored->pickupKind);
    // Spawning kind 2 first sets a value of 10, so the saved 35 has to be written after the spawn.
    EXPECT_EQ(35, restored->pickupValue);
    EXPECT_TRUE(restored->collected);
    EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), restored->homeLocalPosition);

    // Loading keeps the kind the prefab carries.
    snapshot->pickupKind = 9;
    original->LoadState(snapshot);
    // LoadState brings the value back from 0 to 35 but ignores the snapshot's kind 9, since the
    // object was already built from the prefab of kind 2.
    EXPECT_EQ(2, original->pickupKind);
    EXPECT_EQ(35, original->pickupValue);

    // A kind that spawns nothing restores nothing.
    snapshot->pickupKind = 0;
    EXPECT_EQ(nullptr, snapshot->Restore());
    KemraEngine::Object::DestroyImmediateNow(original->get_gameObject());
    KemraEngine::Object::DestroyImmediateNow(restored->get_gameObject());
}

TEST_F(GameEntityTest, TriggersOfKindsEightAndTenFireOnceWithinFiftyUnits)
{
    PlayerCharacter* player = NewPlayer();
    player->PlaceAt(0.0f, 0.0f, 0.0f);
    auto* eventToken = MakeWith<PooledEntity>("EventToken");
    eventToken->pickupKind = 10;
    TransformOf(eventToken)->set_position(Vector3(0.0f, 0.0f, 60.0f));
    auto* marker = MakeWith<PooledEntity>("Marker");
    marker->pickupKind = 8;
    TransformOf(marker)->set_position(Vector3(0.0f, 0.0f, 49.0f));
    m_Run->distance = 100.0f;
    RunFrames(1);
    // At 60 units the token is out of reach, while the marker at 49 fires and records the run's
    // distance of 100 as its start mark.
    EXPECT_FALSE(eventToken->triggered);
    EXPECT_TRUE(marker->triggered);
    EXPECT_EQ(100.0f, m_Run->secondStartMark);
    TransformOf(eventToken)->set_position(Vector3(0.0f, 0.0f, 40.0f));
    RunFrames(1);
    EXPECT_TRUE(eventToken->triggered);
    EXPECT_EQ(3500.0f, m_Run->eventSpan);
    EXPECT_EQ(100.0f, m_Run->eventStartMark);
    m_Run->distance = 250.0f;
    RunFrames(20);
    // Both objects are still within reach, but the run now stands at 250; firing again would have
    // moved the marks from 100.
    EXPECT_EQ(100.0f, m_Run->eventStartMark);
    EXPECT_EQ(100.0f, m_Run->secondStartMark);
}
}
