#pragma once

#include <atomic>

#include "Runtime/Core/MemoryManager.h"

// Reference-counted base of data shared between threads; the count starts at
// 1 and the thread that drops the last reference destroys the object.
// Thread safety: the count changes only atomically; release is acq_rel so
// the destroying thread sees every other thread's writes.
class ThreadSharedObject
{
public:
    ThreadSharedObject() : m_RefCount(1) {}
    virtual ~ThreadSharedObject() {}
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1); }
    // For objects made with KEMRA_NEW: destroyed and freed with `label` at zero.
    void Release(MemoryLabel label)
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            this->~ThreadSharedObject();
            FreeWithLabel(this, label);
        }
    }
    // For objects made with operator new.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_RefCount;
};

// The block through which weak pointers see whether their target still lives;
// the target clears it when it dies.
class WeakPtrSharedData : public ThreadSharedObject
{
public:
    explicit WeakPtrSharedData(void* target) : m_Target(target) {}
    void* GetTarget() const { return m_Target.load(std::memory_order_acquire); }
    void ClearTarget() { m_Target.store(nullptr, std::memory_order_release); }

private:
    std::atomic<void*> m_Target;
};
