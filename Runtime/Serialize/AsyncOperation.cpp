/*
 * Counts the holders of a background operation and keeps one completion callback with its
 * clean-up. Invoking and cancelling both empty the stored fields before they call out, so
 * whichever comes first settles the callback and the other then finds nothing to do.
 */
#include "Runtime/Serialize/AsyncOperation.h"

#include "Runtime/Objects/Object.h"

void AsyncOperation::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_seq_cst);
}

void AsyncOperation::Release()
{
    // fetch_sub returns the count before the subtraction: with two holders the first release sees
    // 2, and the second sees 1 and deletes.
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete this;
}

void AsyncOperation::SetCompletionCallback(AsyncOperationCompletion* completion, Object* object, void* userData,
    AsyncOperationCleanup* cleanup)
{
    // A callback still pending is replaced without its clean-up running, so invoke or cancel it
    // first.
    m_Completion = completion;
    m_ObjectInstanceID = object != nullptr ? object->GetInstanceID() : 0;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCompletionCallback()
{
    if (m_Completion == nullptr)
        return;
    // Cleared before anything runs: a callback that cancels or invokes again
    // must not run the clean-up a second time (it releases a waiting coroutine).
    AsyncOperationCompletion* completion = m_Completion;
    AsyncOperationCleanup* cleanup = m_Cleanup;
    void* userData = m_UserData;
    const int32_t instanceID = m_ObjectInstanceID;
    m_Completion = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    m_ObjectInstanceID = 0;

    Object* object = DereferenceInstanceID(instanceID);
    if (object != nullptr)
        completion(object, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::CancelCompletionCallback()
{
    if (m_Completion == nullptr)
        return;
    AsyncOperationCleanup* cleanup = m_Cleanup;
    void* userData = m_UserData;
    m_Completion = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    m_ObjectInstanceID = 0;
    if (cleanup != nullptr)
        cleanup(userData);
}
