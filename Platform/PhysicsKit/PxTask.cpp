/*
 * Counts a light task down to its dispatch: fetch_sub returns the old count, so the call that
 * finds 1 submits the task, whichever thread makes it.
 */
#include "Platform/PhysicsKit/PxTask.h"

namespace physx
{
void PxLightCpuTask::setContinuation(PxTaskManager& tm, PxBaseTask* continuation)
{
    mTm = &tm;
    mCont = continuation;
    mRefCount.store(1);
}

void PxLightCpuTask::removeReference()
{
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && mTm != nullptr && mTm->getCpuDispatcher() != nullptr)
        mTm->getCpuDispatcher()->submitTask(*this);
}

void PxLightCpuTask::release()
{
    // A null continuation, or one that is not a light task, is passed over.
    if (PxLightCpuTask* continuation = dynamic_cast<PxLightCpuTask*>(mCont))
        continuation->removeReference();
}
}
