#include "Game/Gameplay/GameEntity.h"

#include <cmath>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

using KemraEngine::Vector3;

namespace
{
constexpr const char* kKeyListClass = "System.Collections.Generic.List`1<EntityRecord>";
constexpr float kMovingThreshold = 1e-10f;

const covane::Method* EntitySlot(const char* name, int32_t paramCount)
{
    return Game::FindScriptMethod(GameEntity::kScriptTypeName, name, paramCount);
}

float Ease(float t, bool easeA, bool easeB)
{
    if (easeA && easeB)
    {
        if (t < 0.5f)
            return 4.0f * t * t * t;
        const float u = 2.0f * t - 2.0f;
        return (u * u * u + 2.0f) / 2.0f;
    }
    if (easeA)
        return t * t * t;
    if (easeB)
    {
        const float u = t - 1.0f;
        return u * u * u + 1.0f;
    }
    return t;
}

bool RunHalted()
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    return run->IsHalted();
}
}

void GameEntity::Construct()
{
    spinAxis = Vector3(0.0f, 1.0f, 0.0f);
    maxSpeed = -1.0f;
    maxSpeedX = -1.0f;
    maxSpeedY = -1.0f;
    maxSpeedZ = -1.0f;
}

void GameEntity::Step()
{
    ApplyPendingDisplacement();
    CallMove();
}

void GameEntity::Move()
{
    const float delta = FrameTime::Delta(true);
    KemraEngine::Transform* transform = OwnTransform();
    if (Vector3::SqrMagnitude(velocity) >= kMovingThreshold)
        transform->Translate(velocity * delta, KemraEngine::Space::World);
    if (spinRate != 0.0f)
        transform->RotateAround(spinAxis, spinRate * delta);
}

void GameEntity::SetVisible(bool visible)
{
    covane::Array* renderers = GetComponentsInChildren<KemraEngine::Renderer>(true);
    for (size_t i = 0; i < covane::ArrayLength(renderers); ++i)
        static_cast<KemraEngine::Renderer*>(covane::ArrayGetObject(renderers, i))->set_enabled(visible);
}

void GameEntity::ApplyPendingDisplacement()
{
    if (RunHalted())
        return;
    const float delta = FrameTime::Delta(true);
    if (pendingChangeFlag)
    {
        velocity = velocity + pendingVelocityChange * delta;
        pendingVelocityChange = Vector3(0.0f, 0.0f, 0.0f);
        pendingChangeFlag = false;
    }
    if (!IsMoving())
        return;
    const int32_t keys = PathKeyCount();
    if (pathActive && keys >= 2)
    {
        pathTime += delta;
        for (int32_t i = 0; i + 1 < keys; ++i)
        {
            EntityRecord* a = PathKey(i);
            EntityRecord* b = PathKey(i + 1);
            if (pathTime >= a->keyTime && pathTime <= b->keyTime)
            {
                float t = b->keyTime == a->keyTime ? 1.0f : (pathTime - a->keyTime) / (b->keyTime - a->keyTime);
                t = Ease(t, a->keyEase, b->keyEase);
                OwnTransform()->set_position(a->keyPosition + (b->keyPosition - a->keyPosition) * t);
                return;
            }
        }
        EntityRecord* end = pathTime < PathKey(0)->keyTime ? PathKey(0) : PathKey(keys - 1);
        OwnTransform()->set_position(end->keyPosition);
        pathActive = false;
        return;
    }
    if (!limitsEnabled)
        return;
    if (maxSpeed >= 0.0f && Vector3::Magnitude(velocity) > maxSpeed)
        velocity = Vector3::Normalize(velocity) * maxSpeed;
    const float limits[3] = {maxSpeedX, maxSpeedY, maxSpeedZ};
    float* components[3] = {&velocity.x, &velocity.y, &velocity.z};
    for (int axis = 0; axis < 3; ++axis)
        if (limits[axis] >= 0.0f && std::fabs(*components[axis]) > limits[axis])
            *components[axis] = std::copysign(limits[axis], *components[axis]);
}

bool GameEntity::IsMoving()
{
    if (pathActive && PathKeyCount() >= 2)
        return true;
    return Vector3::SqrMagnitude(velocity) != 0.0f || spinRate != 0.0f;
}

void GameEntity::AddVelocityChange(float x, float y, float z)
{
    pendingVelocityChange = pendingVelocityChange + Vector3(x, y, z);
    pendingChangeFlag = true;
}

void GameEntity::ClearVelocityChange()
{
    pendingVelocityChange = Vector3(0.0f, 0.0f, 0.0f);
    pendingChangeFlag = false;
}

void GameEntity::ResetMotion()
{
    pathTime = 0.0f;
    pathActive = false;
    pendingChangeFlag = false;
    pendingVelocityChange = Vector3(0.0f, 0.0f, 0.0f);
    velocity = Vector3(0.0f, 0.0f, 0.0f);
    spinRate = 0.0f;
}

void GameEntity::AddPathKey(EntityRecord* key)
{
    if (pathKeys == nullptr)
    {
        static covane::Class* listClass = covane::ClassFromFullName(kKeyListClass);
        pathKeys = covane::ListNew(listClass);
    }
    covane::ListAdd(pathKeys, &key);
}

void GameEntity::AddPathKeyAt(float time, float x, float y, float z, bool ease)
{
    static covane::Class* recordClass = covane::ClassFromFullName(EntityRecord::kScriptTypeName);
    auto* key = static_cast<EntityRecord*>(covane::NewObject(recordClass));
    key->keyTime = time;
    key->keyPosition = Vector3(x, y, z);
    key->keyEase = ease;
    AddPathKey(key);
}

void GameEntity::StartPath()
{
    pathTime = 0.0f;
    pathActive = true;
}

void GameEntity::StopPath()
{
    pathActive = false;
    while (PathKeyCount() > 0)
        covane::ListRemoveAt(pathKeys, PathKeyCount() - 1);
}

void GameEntity::SetPositionX(float x)
{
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

KemraEngine::Vector2 GameEntity::GetGroundPosition()
{
    const Vector3 p = OwnTransform()->get_position();
    return KemraEngine::Vector2(p.x, p.z);
}

EntityRecord* GameEntity::PathKey(int32_t index)
{
    return *static_cast<EntityRecord**>(covane::ListElementAddress(pathKeys, index));
}

void GameEntity::CallStep()
{
    static const covane::Method* method = EntitySlot("Step", 0);
    Game::CallVirtual(this, method, nullptr);
}

void GameEntity::CallMove()
{
    static const covane::Method* method = EntitySlot("Move", 0);
    Game::CallVirtual(this, method, nullptr);
}

void GameEntity::CallSetVisible(bool visible)
{
    static const covane::Method* method = EntitySlot("SetVisible", 1);
    void* args[] = {&visible};
    Game::CallVirtual(this, method, args);
}

int32_t FollowerEntity::GetHeadingQuadrant()
{
    const int32_t yaw = static_cast<int32_t>(OwnTransform()->get_localEulerAngles().y);
    // A yaw just under a full turn faces the same way as 0 after a round of
    // quarter turns.
    if (yaw < 5 || yaw >= 355)
        return 1;
    if (yaw < 95)
        return 2;
    if (yaw < 185)
        return 3;
    return 4;
}

void FollowerEntity::StorePreviousPosition()
{
    previousPosition = OwnTransform()->get_position();
}

void FollowerEntity::PlaceAt(float x, float y, float z)
{
    OwnTransform()->set_position(Vector3(x, y, z));
    previousPosition = Vector3(x, y, z);
}

void FollowerEntity::CallResetForRun()
{
    static const covane::Method* method =
        Game::FindScriptMethod(FollowerEntity::kScriptTypeName, "ResetForRun", 0);
    Game::CallVirtual(this, method, nullptr);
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
KEMRA_GAME_CLASS(EntityRecordClass, WithFields(Game::DeclareGameClass("EntityRecord", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(EntityRecord)), kRecordFields))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(GameEntity, pendingChangeFlag, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(GameEntity, pendingVelocityChange, kFieldPrivate | kFieldNotSerialized),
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
    COVANE_FIELD_TYPED(GameEntity, pathKeys, kKeyListClass, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GameEntity::Construct, kMethodPublic),
    // The virtual slots, in order.
    COVANE_METHOD(GameEntity, Step, kVirtual),
    COVANE_METHOD(GameEntity, Move, kVirtual),
    COVANE_METHOD(GameEntity, SetVisible, kVirtual),
    COVANE_METHOD(GameEntity, Update, kMethodPrivate),
    COVANE_METHOD(GameEntity, ApplyPendingDisplacement, kMethodPublic),
    COVANE_METHOD(GameEntity, IsMoving, kMethodPublic),
    COVANE_METHOD(GameEntity, SetVelocity, kMethodPublic),
    COVANE_METHOD(GameEntity, GetVelocity, kMethodPublic),
    COVANE_METHOD(GameEntity, AddVelocityChange, kMethodPublic),
    COVANE_METHOD(GameEntity, ClearVelocityChange, kMethodPublic),
    COVANE_METHOD(GameEntity, ResetMotion, kMethodPublic),
    COVANE_METHOD(GameEntity, AddPathKey, kMethodPublic),
    COVANE_METHOD(GameEntity, AddPathKeyAt, kMethodPublic),
    COVANE_METHOD(GameEntity, StartPath, kMethodPublic),
    COVANE_METHOD(GameEntity, StopPath, kMethodPublic),
    COVANE_METHOD(GameEntity, SetPositionX, kMethodPublic),
    COVANE_METHOD(GameEntity, SetPositionY, kMethodPublic),
    COVANE_METHOD(GameEntity, SetPositionZ, kMethodPublic),
    COVANE_METHOD(GameEntity, GetGroundPosition, kMethodPublic),
};
KEMRA_GAME_CLASS(GameEntityClass, With(Game::DeclareGameClass("GameEntity", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(GameEntity)), kFields, kMethods))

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
};
KEMRA_GAME_CLASS(FollowerEntityClass, With(Game::DeclareGameClass("FollowerEntity", "GameEntity",
    kTypePublic | kTypeSerializable, sizeof(FollowerEntity)), kFollowerFields, kFollowerMethods))
}
