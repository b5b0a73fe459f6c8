#pragma once

#include <atomic>

// The reference counting every object of the recording layer shares: made
// with one reference, which the maker owns; freed when the last goes.
// Thread safety: Retain and Release from any thread.
class MTLObject
{
public:
    MTLObject(const MTLObject&) = delete;
    MTLObject& operator=(const MTLObject&) = delete;

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRetainCount() const { return m_References.load(std::memory_order_relaxed); }

protected:
    MTLObject() = default;
    virtual ~MTLObject() = default;

private:
    std::atomic<int> m_References{1};
};

// A message to nil does nothing in the platform's API: these keep that for
// pointers that may be null.
inline void MTLRetain(MTLObject* object)
{
    if (object != nullptr)
        object->Retain();
}
template<class T>
inline void MTLRelease(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}
// Holds `object` (retained) in `slot`, letting go of what the slot held.
template<class T>
inline void MTLAssign(T*& slot, T* object)
{
    MTLRetain(object);
    MTLRelease(slot);
    slot = object;
}
