#pragma once

#include <atomic>

#include "Platform/PhysicsKit/PxTypes.h"

// The kit's tasks and the dispatcher that runs them. A scene hands each step
// to its dispatcher as one task; a light task whose reference count falls to
// zero goes to the dispatcher of its task manager.
// Thread safety: reference counts are atomic; run() is called once per
// submission, on whatever thread the dispatcher chooses.
namespace physx
{
class PxTaskManager;

class PxBaseTask
{
public:
    virtual ~PxBaseTask() {}
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    // Called by the dispatcher after run().
    virtual void release() = 0;

protected:
    PxTaskManager* mTm = nullptr;
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() {}
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }

private:
    PxCpuDispatcher* m_Dispatcher;
};

// A task counted down by its users: submitted when the count reaches zero;
// its release hands one reference back to the continuation, when there is one.
class PxLightCpuTask : public PxBaseTask
{
public:
    PxLightCpuTask() : mCont(nullptr), mRefCount(0) {}
    // Sets the task manager and continuation and a count of 1.
    void setContinuation(PxTaskManager& tm, PxBaseTask* continuation);
    void setTaskManager(PxTaskManager* tm) { mTm = tm; }
    void setContinuationTask(PxBaseTask* continuation) { mCont = continuation; }
    void setReferenceCount(PxI32 count) { mRefCount.store(count); }
    PxBaseTask* getContinuation() const { return mCont; }
    PxTaskManager* getTaskManager() const { return mTm; }
    void removeReference();
    void addReference() { mRefCount.fetch_add(1, std::memory_order_acq_rel); }
    PxI32 getReference() const { return mRefCount.load(std::memory_order_acquire); }
    void release() override;

protected:
    PxBaseTask* mCont;
    std::atomic<PxI32> mRefCount;
};
}
