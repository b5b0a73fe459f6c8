/*
 * Advances the simulation and carries its results to the transforms. SimulateStep records the old
 * poses, runs the kit for one fixed step, writes the new poses back and then sends the collected
 * reports. Between steps InterpolateRigidbodies shows blended or predicted poses, which
 * RestoreRigidbodyPoses replaces with the simulated ones. ClothStep handles skinning and the
 * separate cloth scene with the frame's own time step. Both simulations are waited for by running
 * queued jobs on the calling thread, so results are complete when the functions go on.
 */
#include "Runtime/Physics/PhysicsStep.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Physics/PhysicsVehicles.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/Managers/TimeManager.h"

namespace
{
// Zero means that no frame time has been taken in yet.
float s_SmoothedFrameTime = 0.0f;
// A game object that handles "OnDidVelocityChange".
constexpr uint32_t kSupportsVelocityChange = 0x20;

void SetTransformPose(Rigidbody& body, const Vector3f& position, const Quaternionf& rotation)
{
    body.GetTransform().SetPositionAndRotation(position, rotation);
}

// Whether any component of the body's game object but its colliders and the
// body itself handles "OnTransformChanged". While the step writes its poses
// back those two return at once for an awake, non-kinematic body (the pose
// is the kit's own): with no one else to hear it, the game object is not told.
bool OthersHearTransformChanges(const PhysicsManager& manager, const MessageRegistry& registry, const Kemra::GameObject& gameObject)
{
    const int messageID = kTransformChanged.messageID;
    // A message that cannot be routed has no listeners, so the component walk is skipped.
    if (!registry.IsRoutableMessage(messageID))
        return false;
    const dynamic_array<int>& colliders = manager.GetColliderClassIDs();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const int classID = gameObject.GetComponentClassIDAtIndex(i);
        // The body itself does not count as a listener, and neither do components without a
        // handler; colliders are ruled out below.
        if (classID == Rigidbody::kClassID || !registry.HasRoutableMessageCallback(classID, messageID))
            continue;
        if (std::find(colliders.begin(), colliders.end(), classID) == colliders.end())
            return true;
    }
    return false;
}

void RecordPreviousPoses(PhysicsManager& manager)
{
    for (ListNode<RigidbodyInterpolationInfo>& node : manager.GetInterpolatedBodies())
    {
        RigidbodyInterpolationInfo& info = *node.GetData();
        // Cleared for each listed body, including those skipped below. InterpolateRigidbodies
        // leaves a body alone while this is set, so a reset pose stays untouched until the next
        // step begins.
        info.m_PoseReset = 0;
        if (info.body->GetInterpolation() != Rigidbody::kInterpolate || info.body->GetActor() == nullptr)
            continue;
        const physx::PxTransform pose = info.body->GetActor()->getGlobalPose();
        info.previousPosition = FromPx(pose.p);
        info.previousRotation = FromPx(pose.q);
    }
}

void WriteBackPoses(PhysicsManager& manager)
{
    const MessageRegistry* registry = GetMessageRegistry();
    // Lists are walked from depth 0 upwards, so bodies in a lower list have their transforms
    // written before those in a higher one.
    for (int depth = 0; depth < PhysicsManager::kDepthListCount; ++depth)
        for (ListNode<Rigidbody>& node : manager.GetDepthList(depth))
        {
            Rigidbody& body = *node.GetData();
            physx::PxRigidDynamic* actor = body.GetActor();
            if (actor == nullptr || actor->isSleeping())
                continue;
            // Comes before the pose is read, so that the transform receives the actor's state
            // after the constraints were applied. Bodies skipped by the next test are constrained
            // too.
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            // For these bodies the transform is the source of the pose, so it must not be
            // overwritten; they get no velocity message here either.
            if ((body.GetSyncFlags() & Rigidbody::kTransformLeads) != 0)
                continue;
            const physx::PxTransform pose = actor->getGlobalPose();
            const bool tellGameObject = registry == nullptr || actor->isKinematic() ||
                                        OthersHearTransformChanges(manager, *registry, body.GetGameObject());
            body.GetTransform().SetPositionAndRotation(FromPx(pose.p), FromPx(pose.q), tellGameObject);
            if ((body.GetGameObject().GetSupportedMessages() & kSupportsVelocityChange) != 0)
            {
                // The message carries the address of this local, so a receiver must not keep the
                // pointer. Changing the value does not reach the actor.
                Vector3f velocity = FromPx(actor->getLinearVelocity());
                MessageData data;
                data.type = MessageIdentifier::kVelocityParameter;
                data.data = reinterpret_cast<intptr_t>(&velocity);
                body.GetGameObject().SendMessage(kDidVelocityChange, data);
            }
        }
}

// The change of an extrapolating body's rotation over `elapsed` seconds.
Quaternionf RotationChange(const Vector3f& angularVelocity, float elapsed)
{
    const float speed = Magnitude(angularVelocity);
    // Too slow to give a dependable axis, and at zero the division below would fail, so the
    // rotation counts as unchanged.
    if (speed <= 1e-05f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // A quaternion holds half the turned angle. Spinning at pi radians per second about y for 0.5
    // s gives a half angle of pi/4 and the result (0, 0.707, 0, 0.707), a turn of 90 degrees.
    const float half = elapsed * speed * 0.5f;
    const Vector3f axis = angularVelocity / speed * std::sin(half);
    const Quaternionf q(axis.x, axis.y, axis.z, std::cos(half));
    const float length = Magnitude(q);
    if (length < 1e-05f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}
}

void SimulateStep()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedTimestep;
    // Deferred messages are logged even when the kit is down and no step follows.
    if (manager != nullptr)
        manager->LogDeferredColliderMessages();
    if (gPhysicsSDK == nullptr || gPhysicsScene == nullptr)
        return;
    if (manager != nullptr)
        RecordPreviousPoses(*manager);
    UpdateVehicles(dt);
    // The task is prepared before simulate, which takes it as the step's continuation.
    // removeReference then gives up the caller's hold on it; without that the task could not run
    // and the loop below would not end.
    gSceneCompletionTask.Prepare(*gPhysicsScene);
    gPhysicsScene->simulate(dt, &gSceneCompletionTask, nullptr, 0, true);
    gSceneCompletionTask.removeReference();
    // Never sleeps: the main thread runs queued jobs, the step's among them.
    while (!gSceneCompletionTask.IsDone())
        ExecuteOneJobOnMainThread();
    // Makes the new state readable, so the poses must be copied after it. The kit also runs its
    // simulation event callbacks from inside this call.
    gPhysicsScene->fetchResults(true, nullptr);
    if (manager == nullptr)
        return;
    manager->AddSimulatedTime((double)dt);

    // Off while poses are copied out, so that colliders do not react to positions that came from
    // the kit itself. Code added before the matching call must not return early, or the messages
    // stay off.
    manager->SetColliderTransformMessagesEnabled(false);
    WriteBackPoses(*manager);
    manager->SetColliderTransformMessagesEnabled(true);

    // Sent once the transforms hold the new poses and collider messages are on again, so handlers
    // see the finished step and can move objects as usual.
    manager->GetReports().Send();
    manager->GetReports().EraseRemoved();
}

void RestoreRigidbodyPoses()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    // Puts the simulated pose back over whatever InterpolateRigidbodies displayed, so code that
    // runs next reads the real position.
    for (ListNode<RigidbodyInterpolationInfo>& node : manager->GetInterpolatedBodies())
    {
        Rigidbody& body = *node.GetData()->body;
        physx::PxRigidDynamic* actor = body.GetActor();
        if (actor == nullptr || actor->isSleeping())
            continue;
        const physx::PxTransform pose = actor->getGlobalPose();
        SetTransformPose(body, FromPx(pose.p), FromPx(pose.q));
    }
}

float RigidbodyInterpolationFactor(double currentTime, double lastFixedTime, float fixedDeltaTime, float& elapsed)
{
    // Subtracted in double: float times lose the fraction after a long run.
    elapsed = (float)(currentTime - lastFixedTime);
    // At time 10.03 with the last step at 10.02 and a fixed step of 0.02, elapsed is 0.01 and the
    // factor 0.5. A fixed step of zero gives 1, the newest pose. Only the factor is clamped;
    // elapsed is handed back as it is.
    const float t = fixedDeltaTime > 0.0f ? elapsed / fixedDeltaTime : 1.0f;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

void InterpolateRigidbodies()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const TimeManager* time = GetTimeManagerPtr();
    if (manager == nullptr || time == nullptr || !manager->IsRigidbodyClassPresent())
        return;
    // Display poses must not be taken for real moves by colliders or bodies, so both kinds of
    // message are off for the whole loop.
    manager->SetColliderTransformMessagesEnabled(false);
    manager->SetRigidbodyTransformMessagesEnabled(false);
    float elapsed;
    const float t = RigidbodyInterpolationFactor(time->GetCurTime(), time->GetFixedTime(), time->GetFixedDeltaTime(), elapsed);
    for (ListNode<RigidbodyInterpolationInfo>& node : manager->GetInterpolatedBodies())
    {
        RigidbodyInterpolationInfo& info = *node.GetData();
        Rigidbody& body = *info.body;
        physx::PxRigidDynamic* actor = body.GetActor();
        // After a pose reset the recorded previous pose is out of date, and blending from it would
        // drag the body back towards its old place.
        if (info.m_PoseReset != 0 || actor == nullptr || actor->isSleeping())
            continue;
        const physx::PxTransform pose = actor->getGlobalPose();
        const Vector3f position = FromPx(pose.p);
        const Quaternionf rotation = FromPx(pose.q);
        // Extrapolation adds motion to the newest pose: at speed 5 and 0.01 s elapsed, the body is
        // shown 0.05 ahead. Interpolation blends the last two poses instead: from 1 to 2 with a
        // factor of 0.25 it shows 1.25, so it trails the simulation.
        if (body.GetInterpolation() == Rigidbody::kExtrapolate)
        {
            const Vector3f moved = position + FromPx(actor->getLinearVelocity()) * elapsed;
            SetTransformPose(body, moved, RotationChange(FromPx(actor->getAngularVelocity()), elapsed) * rotation);
        }
        else if (body.GetInterpolation() == Rigidbody::kInterpolate)
            SetTransformPose(body, position * t + info.previousPosition * (1.0f - t),
                QuaternionSlerp(info.previousRotation, rotation, t));
    }
    manager->SetColliderTransformMessagesEnabled(true);
    manager->SetRigidbodyTransformMessagesEnabled(true);
}

void StepClothScene(physx::PxScene& scene, float dt)
{
    // A stopped world or a zero time step advances nothing, but the cloths are still written back
    // below.
    if (IsWorldPlaying() && dt > 0.0f)
    {
        gClothCompletionTask.Prepare(scene);
        scene.simulate(dt, &gClothCompletionTask, nullptr, 0, true);
        gClothCompletionTask.removeReference();
        while (!gClothCompletionTask.IsDone())
            ExecuteOneJobOnMainThread();
    }
    scene.fetchResults(true, nullptr);
    WriteBackClothScene(scene);
}

namespace
{
// The cloths' world bounds, one per renderer, for the renderers' own bounds.
void CollectClothBounds(const dynamic_array<SkinnedMeshRenderer*>& renderers, dynamic_array<AABB>& bounds)
{
    // The entries start out uninitialised, so the loop has to write each one; a renderer without a
    // cloth falls back on its local bounds.
    bounds.resize_uninitialized(renderers.size());
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        const Cloth* cloth = static_cast<const Cloth*>(renderers[i]->GetCloth());
        bounds[i] = cloth != nullptr ? AABB(cloth->GetBoundsCenter(), cloth->GetBoundsExtent()) : renderers[i]->GetLocalBounds();
    }
}
}

void ClothStep()
{
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // The first non-zero frame time is taken whole, and later ones count for one per cent. From
    // 0.02, a frame of 0.03 moves the value to 0.0201.
    s_SmoothedFrameTime = s_SmoothedFrameTime == 0.0f ? dt : 0.99f * s_SmoothedFrameTime + 0.01f * dt;
    // The skin list's renderers deform once a frame, here, before any camera draws them.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, nullptr);
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    if (gClothScene != nullptr)
    {
        // The cloths' renderers skin on this thread and hand their vertices to their cloths.
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(false, &renderers);
        // Counted after skinning. When no cloth is left the scene is released, and GetClothScene
        // makes a new one on the next request.
        if (gClothScene->getNbActors(physx::PxActorTypeSelectionFlag::eCLOTH) > 0)
            StepClothScene(*gClothScene, dt);
        else
        {
            gClothScene->release();
            gClothScene = nullptr;
        }
    }
    // The skinning above ran on this thread: no fence is left to wait for.
    if (renderers.empty())
        return;
    // Bounds and renderers share their indices, so the list must not be reordered before the
    // upload.
    dynamic_array<AABB> bounds(kMemTempAlloc);
    CollectClothBounds(renderers, bounds);
    SkinnedMeshRenderer::UploadClothVertices(renderers, bounds.data());
}

float GetClothStepSmoothedFrameTime()
{
    return s_SmoothedFrameTime;
}
