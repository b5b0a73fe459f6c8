#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxTask.h"

namespace physx
{
class PxScene;
}

// The four callback objects through which the kit reaches the engine: its
// allocations (label Physics), its error reports (the log), its tasks (engine
// jobs) and the end of a step (CompletionTask).

// Thread safety: any thread the kit runs on.
class NovodexAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

// Debug and performance warnings are dropped; debug information is logged
// as a plain line and again as an error; everything else as an error with
// the kit's file and line.
// Thread safety: any thread; the log serialises.
class ErrorStream : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

// Each task becomes one engine job whose fence nobody waits on; without a
// job system the task runs at once on the caller, so a step started before
// the job system exists still ends.
// Thread safety: submitTask from any thread.
class PhysxJobDispatcher : public physx::PxCpuDispatcher
{
public:
    void submitTask(physx::PxBaseTask& task) override;
    physx::PxU32 getWorkerCount() const override;
};

// Tells the main thread that a step has run: `run` on a worker stores `done`
// with release; the main thread loads it with acquire while it helps with
// queued jobs.
class CompletionTask : public physx::PxLightCpuTask
{
public:
    // Task manager from the scene, no continuation, one reference, not done.
    // Waits first until a previous run was released: its job may still hold the task.
    void Prepare(physx::PxScene& scene);
    void run() override;
    const char* getName() const override { return "Completion Task"; }
    // No continuation to hand on: only marks the task free for the next step.
    void release() override { m_Running.store(0, std::memory_order_release); }
    bool IsDone() const { return m_Done.load(std::memory_order_acquire) != 0; }
    physx::PxScene* GetScene() const { return m_Scene; }

private:
    std::atomic<uint8_t> m_Done{0};
    std::atomic<uint8_t> m_Running{0};
    physx::PxScene* m_Scene = nullptr;
};
