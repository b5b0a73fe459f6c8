/*
 * Moves the things of a run by velocity, spin or timed key path, and tests how near points are to
 * their bounds. Each frame Update goes through CallStep to Step, which folds pending velocity
 * changes into the velocity, advances a path or applies the speed limits, and then has CallMove
 * translate and spin the transform. The Call* members resolve the object's script class, so
 * overrides are reached from native code too. Followers also keep an earlier position, which has
 * to be stored before they move for the swept tests to cover the stretch travelled. The tables at
 * the end register the members by name.
 */
#include "Game/Gameplay/GameEntity.h"

#include <cstdio>
#include <string>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

using KemraEngine::Bounds;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
// Name and parameter count have to match a row of the method tables below, so renaming a row means
// changing its Call* member as well.
const covane::Method* Slot(const char* className, const char* name, int32_t paramCount)
{
    return Game::FindScriptMethod(className, name, paramCount);
}

// Velocity changes, path time and movement all take this delta, so freezing or slowing the game
// affects them alike.
float ScaledDelta()
{
    return FrameTime::Delta(true);
}
}

// The statics are local to the function that expands this, so each Call* member has its own
// declared method, looked up once, and its own cache. `actual` is resolved on every call, because
// objects of different classes pass through the same member.
#define ENTITY_SLOT(className, name, count)                                 \
    static const covane::Method* declared = Slot(className, name, count);   \
    static Game::VirtualCache cache;                                         \
    const covane::Method* actual = Game::ResolveVirtual(this, declared, cache)

// ---- EntityRecord ----

EntityRecord* EntityRecord::New(float time, Vector3 position, bool ease)
{
    static covane::Class* klass = covane::ClassFromFullName(EntityRecord::kScriptTypeName);
    auto* record = static_cast<EntityRecord*>(covane::NewObject(klass));
    record->keyTime = time;
    record->keyPosition = position;
    record->keyEase = ease;
    return record;
}

covane::String* EntityRecord::ToString()
{
    // snprintf cuts longer text to 128 bytes, terminator included. An easing key at time 1.5 on
    // (0, 2, 0) reads "1.5 (0, 2, 0) True".
    char text[128];
    std::snprintf(text, sizeof(text), "%g (%g, %g, %g) %s", keyTime, keyPosition.x, keyPosition.y, keyPosition.z,
        keyEase ? "True" : "False");
    return covane::StringNew(text);
}

// ---- GameEntity ----

void GameEntity::Construct()
{
    spinAxis = Vector3(0.0f, 1.0f, 0.0f);
    // Limits start at -1 because 0 would be a real bound that holds the entity still once
    // limitsEnabled is set.
    maxSpeed = -1.0f;
    maxSpeedX = -1.0f;
    maxSpeedY = -1.0f;
    maxSpeedZ = -1.0f;
}

void GameEntity::CallStep()
{
    ENTITY_SLOT(GameEntity::kScriptTypeName, "Step", 0);
    // Without an override the member is called directly, which spares the trip through the
    // runtime. The other Call* members follow the same pattern.
    if (actual == declared)
        return Step();
    Game::CallVirtual(this, declared, nullptr);
}

void GameEntity::CallMove()
{
    ENTITY_SLOT(GameEntity::kScriptTypeName, "Move", 0);
    if (actual == declared)
        return Move();
    Game::CallVirtual(this, declared, nullptr);
}

void GameEntity::CallSetVisible(bool visible)
{
    ENTITY_SLOT(GameEntity::kScriptTypeName, "SetVisible", 1);
    if (actual == declared)
        return SetVisible(visible);
    // Arguments go to the runtime as an array of pointers; the parameter pointed at stays alive
    // until the call returns.
    void* args[] = {&visible};
    Game::CallVirtual(this, declared, args);
}

Bounds GameEntity::CallGetBounds()
{
    ENTITY_SLOT(GameEntity::kScriptTypeName, "GetBounds", 0);
    if (actual == declared)
        return GetBounds();
    return Game::CallVirtualValue<Bounds>(this, declared, nullptr);
}

// The order matters: a change gathered during the frame reaches the velocity before the movement
// uses it. Going through CallMove lets a subclass replace the movement alone and keep the rest of
// the step.
void GameEntity::Step()
{
    ApplyPendingDisplacement();
    CallMove();
}

void GameEntity::ApplyPendingDisplacement()
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    // A resting entity without a pending change has nothing to apply,
    // halted run or not: most entities of a run rest, and their own two
    // fields answer before the run's halt test is asked.
    if (!pendingChangeFlag && !IsMoving())
        return;
    // A halted run keeps the change for the first step after the halt.
    if (run->IsHalted())
        return;
    const float delta = ScaledDelta();
    if (pendingChangeFlag)
    {
        // The change acts as an acceleration over this one frame: 10 on y with a delta of 0.02
        // adds 0.2. It is cleared afterwards so that the next step does not add it again.
        velocity = velocity + pendingVelocityChange * delta;
        pendingVelocityChange = Vector3::get_zero();
        pendingChangeFlag = false;
    }
    // Asked again because the change may have set a resting entity moving or brought a moving one
    // to rest.
    if (!IsMoving())
        return;
    const int32_t keyCount = PathKeyCount();
    // A segment needs two keys. With fewer, the entity falls through to plain velocity and its
    // limits.
    if (pathActive && keyCount >= 2)
    {
        pathTime += delta;
        auto key = [this](int32_t i) { return PathKey(i); };
        // Finds the first segment that holds pathTime, so keys have to be added in ascending time.
        // On a shared boundary the earlier segment wins with t = 1, which is where the next one
        // starts.
        for (int32_t i = 0; i + 1 < keyCount; ++i)
        {
            EntityRecord* a = key(i);
            EntityRecord* b = key(i + 1);
            if (pathTime >= a->keyTime && pathTime <= b->keyTime)
            {
                const float span = b->keyTime - a->keyTime;
                // Two keys at the same time have a span of 0, and t = 1 then jumps to the later
                // one instead of dividing by zero. Keys at 1 and 3 with pathTime 1.5 give t = 0.25
                // before easing.
                float t = span == 0.0f ? 1.0f : (pathTime - a->keyTime) / span;
                t = Ease(t, a->keyEase, b->keyEase);
                OwnTransform()->set_position(a->keyPosition + (b->keyPosition - a->keyPosition) * t);
                // The path sets the position itself, so the speed limits below are skipped. Step
                // still calls CallMove afterwards, and a velocity left on the entity would add to
                // the path.
                return;
            }
        }
        EntityRecord* first = key(0);
        // Past the last key the entity is put exactly on it, so a long frame cannot leave it short
        // of the end. The keys stay in the list, and StartPath can run them again.
        OwnTransform()->set_position(pathTime < first->keyTime ? first->keyPosition : key(keyCount - 1)->keyPosition);
        pathActive = false;
        return;
    }
    if (!limitsEnabled)
        return;
    // The overall limit comes first and keeps the direction; the axis limits then cut what
    // remains. With maxSpeed 10 and maxSpeedX 5, (12, 16, 0) becomes (6, 8, 0) and then (5, 8, 0).
    if (maxSpeed >= 0.0f && velocity.get_magnitude() > maxSpeed)
        velocity = velocity.get_normalized() * maxSpeed;
    // A negative bound leaves the axis alone and 0 pins it to 0. The sign survives: -7 under a
    // bound of 5 becomes -5.
    auto limit = [](float& component, float bound) {
        if (bound >= 0.0f && KemraEngine::Mathf::Abs(component) > bound)
            component = component < 0.0f ? -bound : bound;
    };
    limit(velocity.x, maxSpeedX);
    limit(velocity.y, maxSpeedY);
    limit(velocity.z, maxSpeedZ);
}

float GameEntity::Ease(float t, bool easeFrom, bool easeTo)
{
    if (easeFrom && easeTo)
    {
        // A cubic curve split at the middle: t = 0.25 gives 0.0625, t = 0.75 gives 0.9375, and the
        // halves meet at 0.5.
        if (t < 0.5f)
            return 4.0f * t * t * t;
        const float u = 2.0f * t - 2.0f;
        return (u * u * u + 2.0f) / 2.0f;
    }
    // Slow start only: t = 0.5 gives 0.125.
    if (easeFrom)
        return t * t * t;
    if (easeTo)
    {
        // Slow arrival, the mirror of the case above: t = 0.5 gives 0.875.
        const float u = t - 1.0f;
        return u * u * u + 1.0f;
    }
    return t;
}

void GameEntity::Move()
{
    // Most entities rest: only a moving one looks up its transform.
    const bool translating = velocity.get_sqrMagnitude() >= 1e-10f;
    // The threshold is on the squared length, so a speed below 1e-5 counts as rest here.
    if (!translating && spinRate == 0.0f)
        return;
    const float delta = ScaledDelta();
    KemraEngine::Transform* own = OwnTransform();
    if (translating)
        own->Translate(velocity * delta, KemraEngine::Space::World);
    if (spinRate != 0.0f)
        own->RotateAroundInternal(spinAxis, spinRate * delta);
}

// Leaves velocity.y alone, so vertical motion carries on. The heading is read once, and a later
// turn needs another call to change the direction of travel.
void GameEntity::SetForwardSpeed(float speed)
{
    const Vector3 forward = OwnTransform()->get_forward();
    velocity.x = forward.x * speed;
    velocity.z = forward.z * speed;
}

// Only gathers the sum, which ApplyPendingDisplacement spends later. Without the flag an entity at
// rest would be skipped there and the change never applied.
void GameEntity::AddVelocityChange(float x, float y, float z)
{
    pendingVelocityChange = pendingVelocityChange + Vector3(x, y, z);
    pendingChangeFlag = true;
}

void GameEntity::ClearVelocityChange()
{
    pendingVelocityChange = Vector3::get_zero();
    pendingChangeFlag = false;
}

// Keeps the path keys, the limits and spinAxis, so StartPath can run the same path again after a
// reset.
void GameEntity::ResetMotion()
{
    pathTime = 0.0f;
    pathActive = false;
    pendingChangeFlag = false;
    pendingVelocityChange = Vector3::get_zero();
    velocity = Vector3::get_zero();
    spinRate = 0.0f;
}

void GameEntity::AddPathKey(EntityRecord* key)
{
    // The list is made with the first key, so entities without a path carry none; PathKeyCount
    // reads a null list as 0.
    if (pathKeys == nullptr)
        pathKeys = static_cast<EntityRecordList*>(
            covane::ListNew(covane::ClassFromFullName(EntityRecordList::kScriptTypeName)));
    covane::ListAdd(pathKeys, &key);
}

void GameEntity::AddPathKeyAt(float time, float x, float y, float z, bool ease)
{
    AddPathKey(EntityRecord::New(time, Vector3(x, y, z), ease));
}

// Key times count from this call in scaled seconds, so a path stretches with slow motion and waits
// while the game is frozen or the run halted.
void GameEntity::StartPath()
{
    pathTime = 0.0f;
    pathActive = true;
}

void GameEntity::StopPath()
{
    pathActive = false;
    // Only the count is reset: PathKeyCount then gives 0, and keys added later reuse the same
    // list.
    if (pathKeys != nullptr)
        pathKeys->_size = 0;
}

void GameEntity::SetVisible(bool visible)
{
    // Renderers and animations are switched rather than the game object, so a hidden entity goes
    // on stepping and moving.
    covane::Array* renderers = GetComponentsInChildren<KemraEngine::Renderer>(true);
    for (size_t i = 0; i < covane::ArrayLength(renderers); ++i)
        static_cast<KemraEngine::Renderer*>(covane::ArrayGetObject(renderers, i))->set_enabled(visible);
    // The entity's own animations pause with it.
    covane::Array* animations = GetComponentsInChildren<KemraEngine::Animation>(true);
    for (size_t i = 0; i < covane::ArrayLength(animations); ++i)
        static_cast<KemraEngine::Behaviour*>(covane::ArrayGetObject(animations, i))->set_enabled(visible);
}

Bounds GameEntity::GetBounds()
{
    // One renderer stands for the whole entity; without a live one this raises instead of giving
    // an empty box.
    auto* renderer = GetComponentInChildren<KemraEngine::Renderer>(false);
    if (!Game::IsLive(renderer))
        Game::RaiseNullReference();
    return renderer->get_bounds();
}

// The distance runs to the box and not to its centre, so a point inside is near for any radius.
// Comparing squares spares a square root.
bool GameEntity::IsPointNear(Vector3 point, float radius)
{
    return CallGetBounds().SqrDistance(point) <= radius * radius;
}

void GameEntity::SetPositionX(float x)
{
    // The position is read into a copy, so it has to be written back whole. The other axis setters
    // do the same.
    Vector3 p = OwnTransform()->get_position();
    p.x = x;
    OwnTransform()->set_position(p);
}

void GameEntity::SetPositionY(float y)
{
    Vector3 p = OwnTransform()->get_position();
    p.y = y;
    OwnTransform()->set_position(p);
}

void GameEntity::SetPositionZ(float z)
{
    Vector3 p = OwnTransform()->get_position();
    p.z = z;
    OwnTransform()->set_position(p);
}

void GameEntity::SetLocalPositionX(float x)
{
    Vector3 p = OwnTransform()->get_localPosition();
    p.x = x;
    OwnTransform()->set_localPosition(p);
}

void GameEntity::SetLocalPositionY(float y)
{
    Vector3 p = OwnTransform()->get_localPosition();
    p.y = y;
    OwnTransform()->set_localPosition(p);
}

void GameEntity::SetLocalPositionZ(float z)
{
    Vector3 p = OwnTransform()->get_localPosition();
    p.z = z;
    OwnTransform()->set_localPosition(p);
}

// World z becomes the second component and the height is dropped.
Vector2 GameEntity::GetGroundPosition()
{
    const Vector3 p = OwnTransform()->get_position();
    return Vector2(p.x, p.z);
}

// ---- FollowerEntity ----

bool FollowerEntity::CallIsActionReady()
{
    ENTITY_SLOT(FollowerEntity::kScriptTypeName, "IsActionReady", 0);
    if (actual == declared)
        return IsActionReady();
    return Game::CallVirtualValue<bool>(this, declared, nullptr);
}

void FollowerEntity::CallResetForRun()
{
    ENTITY_SLOT(FollowerEntity::kScriptTypeName, "ResetForRun", 0);
    if (actual == declared)
        return ResetForRun();
    Game::CallVirtual(this, declared, nullptr);
}
#undef ENTITY_SLOT

// Yaws of 0 to 4 give 1, 5 to 94 give 2, 95 to 184 give 3, 185 to 354 give 4, and 355 up gives 1
// again, so 90, 180 and 270 lie well inside their ranges. The cast drops the fraction: 94.9 counts
// as 94. A negative yaw lands in 1, so the range expected is 0 to 360.
int32_t FollowerEntity::QuadrantOfYaw(float yaw)
{
    // A yaw just under a full turn faces the same way as 0: after turns of
    // ±90 degrees a heading of +z reads back as 359.99..., and it must keep
    // the quadrant of 0.
    const int32_t degrees = static_cast<int32_t>(yaw);
    if (degrees < 5 || degrees >= 355)
        return 1;
    if (degrees < 95)
        return 2;
    if (degrees < 185)
        return 3;
    return 4;
}

int32_t FollowerEntity::GetHeadingQuadrant()
{
    return QuadrantOfYaw(OwnTransform()->get_localEulerAngles().y);
}

// Has to run before the frame's movement; afterwards both ends coincide and the sweep shrinks to
// the end point.
void FollowerEntity::StorePreviousPosition()
{
    previousPosition = OwnTransform()->get_position();
}

// previousPosition moves along, so a placement does not count as travel. Otherwise the next sweep
// would cover everything between the old place and the new one.
void FollowerEntity::PlaceAt(float x, float y, float z)
{
    OwnTransform()->set_position(Vector3(x, y, z));
    previousPosition = Vector3(x, y, z);
}

bool FollowerEntity::SweptIsNear(Vector3 point, float radius)
{
    return SweptBoxIsNear(CallGetBounds(), previousPosition, OwnTransform()->get_position(), point, radius);
}

bool FollowerEntity::SweptBoxIsNear(Bounds bounds, Vector3 previous, Vector3 current, Vector3 point, float radius)
{
    return SweptBox(bounds, previous, current).IsNear(point, radius);
}

SweptBox::SweptBox(Bounds box, Vector3 from, Vector3 to) : bounds(box), previous(from), current(to)
{
    const Vector3 segment = current - previous;
    // A path of no length gets a zero direction instead of a division by zero. From (0, 0, 0) to
    // (0, 0, 4) the length is 4 and the direction (0, 0, 1), so IsNear tests a point at z = 3
    // against the box moved back by 1.
    length = segment.get_magnitude();
    direction = length > 0.0f ? segment * (1.0f / length) : Vector3(0.0f, 0.0f, 0.0f);
}

namespace
{
using namespace covane;
constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;

constexpr FieldDef kRecordFields[] = {
    COVANE_FIELD(EntityRecord, keyTime, kFieldPublic),
    COVANE_FIELD(EntityRecord, keyPosition, kFieldPublic),
    COVANE_FIELD(EntityRecord, keyEase, kFieldPublic),
};
constexpr MethodDef kRecordMethods[] = {
    COVANE_METHOD(EntityRecord, ToString, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(EntityRecordClass, With(Game::DeclareGameClass("EntityRecord", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(EntityRecord)), kRecordFields, kRecordMethods))

constexpr FieldDef kEntityFields[] = {
    COVANE_FIELD(GameEntity, pendingChangeFlag, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(GameEntity, pendingVelocityChange, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(GameEntity, velocity, kFieldPublic),
    COVANE_FIELD(GameEntity, spinAxis, kFieldPublic),
    COVANE_FIELD(GameEntity, spinRate, kFieldPublic),
    COVANE_FIELD(GameEntity, limitsEnabled, kFieldPublic),
    COVANE_FIELD(GameEntity, maxSpeed, kFieldPublic),
    COVANE_FIELD(GameEntity, maxSpeedX, kFieldPublic),
    COVANE_FIELD(GameEntity, maxSpeedY, kFieldPublic),
    COVANE_FIELD(GameEntity, maxSpeedZ, kFieldPublic),
    COVANE_FIELD(GameEntity, pathActive, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(GameEntity, pathTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(GameEntity, pathKeys, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(GameEntity, keptTransform, kFieldPrivate | kFieldNotSerialized),
};
// Construct is registered as the constructor, which is how the -1 limits get set, and Update under
// the name of the engine's frame message.
constexpr MethodDef kEntityMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GameEntity::Construct, kMethodPublic),
    COVANE_METHOD(GameEntity, Update, kMethodPrivate),
    COVANE_METHOD(GameEntity, Start, kMethodPrivate),
    COVANE_METHOD(GameEntity, Step, kVirtual),
    COVANE_METHOD(GameEntity, Move, kVirtual),
    COVANE_METHOD(GameEntity, SetVisible, kVirtual),
    COVANE_METHOD(GameEntity, GetBounds, kVirtual),
    COVANE_METHOD(GameEntity, ApplyPendingDisplacement, kMethodPublic),
    COVANE_METHOD(GameEntity, IsMoving, kMethodPublic),
    COVANE_METHOD(GameEntity, SetVelocity, kMethodPublic),
    COVANE_METHOD(GameEntity, GetVelocity, kMethodPublic),
    COVANE_METHOD(GameEntity, SetForwardSpeed, kMethodPublic),
    COVANE_METHOD(GameEntity, AddVelocityChange, kMethodPublic),
    COVANE_METHOD(GameEntity, ClearVelocityChange, kMethodPublic),
    COVANE_METHOD(GameEntity, ResetMotion, kMethodPublic),
    COVANE_METHOD(GameEntity, AddPathKey, kMethodPublic),
    COVANE_METHOD(GameEntity, AddPathKeyAt, kMethodPublic),
    COVANE_METHOD(GameEntity, StartPath, kMethodPublic),
    COVANE_METHOD(GameEntity, PausePath, kMethodPublic),
    COVANE_METHOD(GameEntity, StopPath, kMethodPublic),
    COVANE_METHOD(GameEntity, IsPointNear, kMethodPublic),
    COVANE_METHOD(GameEntity, SetPositionX, kMethodPublic),
    COVANE_METHOD(GameEntity, SetPositionY, kMethodPublic),
    COVANE_METHOD(GameEntity, SetPositionZ, kMethodPublic),
    COVANE_METHOD(GameEntity, SetLocalPositionX, kMethodPublic),
    COVANE_METHOD(GameEntity, SetLocalPositionY, kMethodPublic),
    COVANE_METHOD(GameEntity, SetLocalPositionZ, kMethodPublic),
    COVANE_METHOD(GameEntity, GetGroundPosition, kMethodPublic),
};
KEMRA_GAME_CLASS(GameEntityClass, With(Game::DeclareGameClass("GameEntity", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(GameEntity)), kEntityFields, kEntityMethods))

constexpr FieldDef kFollowerFields[] = {
    COVANE_FIELD(FollowerEntity, headingQuadrant, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(FollowerEntity, previousPosition, kFieldPublic | kFieldNotSerialized),
};
constexpr MethodDef kFollowerMethods[] = {
    COVANE_METHOD(FollowerEntity, IsActionReady, kVirtual),
    COVANE_METHOD(FollowerEntity, ResetForRun, kVirtual),
    COVANE_METHOD(FollowerEntity, GetHeadingQuadrant, kMethodPublic),
    COVANE_METHOD(FollowerEntity, StorePreviousPosition, kMethodPublic),
    COVANE_METHOD(FollowerEntity, PlaceAt, kMethodPublic),
    COVANE_METHOD(FollowerEntity, SweptIsNear, kMethodPublic),
};
// Naming GameEntity as the base gives followers its rows, Update included, and lets them override
// its virtual ones.
KEMRA_GAME_CLASS(FollowerEntityClass, With(Game::DeclareGameClass("FollowerEntity", "GameEntity",
    kTypePublic | kTypeSerializable, sizeof(FollowerEntity)), kFollowerFields, kFollowerMethods))
}
