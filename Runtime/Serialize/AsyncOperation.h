#pragma once

#include <atomic>
#include <cstdint>

class Object;

// Runs with the object the operation was waited on for and the caller's data.
typedef void AsyncOperationCompletion(Object* object, void* userData);
// Releases the caller's data; runs once, whether the completion ran or not.
typedef void AsyncOperationCleanup(void* userData);

// An operation that runs in the background and finishes on the main thread
// (loads, bundle requests, web requests). Held at once by the loading queue,
// the script object that stands for it and waiting coroutines, so it counts
// its holders; the release that brings the count to 0 deletes it, on any
// thread.
//
// Thread safety: Retain and Release on any thread; the completion callback
// and its data on the main thread only.
class AsyncOperation
{
public:
    // Starts with `references` holders, as the creator decides.
    explicit AsyncOperation(int32_t references = 1) : m_RefCount(references) {}
    virtual ~AsyncOperation() {}
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    // The base has no priority and always lets a scene activate; derived
    // operations that hold these store them.
    virtual int32_t GetPriority() { return 0; }
    virtual void SetPriority(int32_t priority) { (void)priority; }
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool allow) { (void)allow; }

    void Retain();
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Stores the callback for `object`, kept as its instance ID (0 for null)
    // so that a destroyed object is noticed.
    void SetCompletionCallback(AsyncOperationCompletion* completion, Object* object, void* userData,
        AsyncOperationCleanup* cleanup);
    bool HasCompletionCallback() const { return m_Completion != nullptr; }
    // Once finished: the completion (only when the object still exists), then
    // the clean-up. Both run at most once, also when a callback cancels or
    // invokes again from inside.
    void InvokeCompletionCallback();
    // Drops a pending completion: only the clean-up runs.
    void CancelCompletionCallback();

private:
    std::atomic<int32_t> m_RefCount;
    AsyncOperationCompletion* m_Completion = nullptr;
    AsyncOperationCleanup* m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    int32_t m_ObjectInstanceID = 0;
};
