/*
 * Connects the kit to the engine's allocator, log and job queue, and signals the end of a step. A
 * submitted task runs and is then released, either as a job or at once on the caller.
 * CompletionTask is reused between steps, so Prepare must come before each one.
 */
#include "Runtime/Physics/PhysicsKitCallbacks.h"

#include <thread>

#include "Platform/PhysicsKit/PxScene.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"

void* NovodexAllocator::allocate(size_t size, const char* typeName, const char* filename, int line)
{
    (void)typeName;
    // The kit requires 16-byte aligned memory for its SIMD data.
    return AllocateWithLabel(size, 16, kMemPhysics, 0, filename, line);
}

void NovodexAllocator::deallocate(void* ptr)
{
    if (ptr != nullptr)
        FreeWithLabel(ptr, kMemPhysics);
}

void ErrorStream::reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    switch (code)
    {
        case physx::PxErrorCode::eDEBUG_WARNING:
        case physx::PxErrorCode::ePERF_WARNING:
            return;
        case physx::PxErrorCode::eDEBUG_INFO:
            LogString(message, 0, "", 0, kLogModeLog);
            LogString(message, 0, file, line, kLogModeError);
            return;
        default:
            LogString(message, 0, file, line, kLogModeError);
            return;
    }
}

namespace
{
void RunKitTask(void* data)
{
    physx::PxBaseTask* task = static_cast<physx::PxBaseTask*>(data);
    task->run();
    // Release comes last: it lets dependent tasks go on, and the task may be reused from then on,
    // so nothing may touch it afterwards.
    task->release();
}
}

void PhysxJobDispatcher::submitTask(physx::PxBaseTask& task)
{
    if (GetJobQueue() == nullptr)
    {
        RunKitTask(&task);
        return;
    }
    JobFence fence;
    ScheduleJob(fence, &RunKitTask, &task);
    fence.Clear();
}

physx::PxU32 PhysxJobDispatcher::getWorkerCount() const
{
    return (physx::PxU32)GetJobQueueThreadCount();
}

void CompletionTask::Prepare(physx::PxScene& scene)
{
    // Must precede the resets below, because a worker may have set done but not yet called release
    // on this task.
    while (m_Running.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    setContinuation(*scene.getTaskManager(), nullptr);
    m_Done.store(0, std::memory_order_relaxed);
    m_Scene = &scene;
}

void CompletionTask::run()
{
    // Stored before the release store of done, so a thread that sees done also sees running, and
    // the next Prepare waits for release.
    m_Running.store(1, std::memory_order_relaxed);
    m_Done.store(1, std::memory_order_release);
}
