#include "Runtime/Physics/PhysicsStep.h"

#include "Platform/PhysicsKit/PxScene.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Player/Managers/TimeManager.h"

namespace
{
float s_SmoothedFrameTime = 0.0f;
}

void SimulateStep()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedTimestep;
    if (manager != nullptr)
        manager->LogDeferredColliderMessages();
    if (gPhysicsSDK == nullptr || gPhysicsScene == nullptr)
        return;
    gSceneCompletionTask.Prepare(*gPhysicsScene);
    gPhysicsScene->simulate(dt, &gSceneCompletionTask, nullptr, 0, true);
    gSceneCompletionTask.removeReference();
    // Never sleeps: the main thread runs queued jobs, the step's among them.
    while (!gSceneCompletionTask.IsDone())
        ExecuteOneJobOnMainThread();
    gPhysicsScene->fetchResults(true, nullptr);
    if (manager != nullptr)
        manager->AddSimulatedTime((double)dt);
}

void InterpolateRigidbodies() {}

void RestoreRigidbodyPoses() {}

void ClothStep()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time != nullptr)
        s_SmoothedFrameTime = time->GetSmoothDeltaTime();
}

float GetClothStepSmoothedFrameTime()
{
    return s_SmoothedFrameTime;
}
