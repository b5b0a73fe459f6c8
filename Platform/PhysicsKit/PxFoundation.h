#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "Platform/PhysicsKit/PxTypes.h"

// The kit's foundation: the allocator and error callbacks every other kit
// object reports to. Bullet allocates through the foundation's allocator from
// the foundation's creation to its release.
// Thread safety: created and released on one thread while no other kit object
// lives; the callbacks are then called from any thread the kit runs on.
namespace physx
{
class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() {}
    // 16-byte aligned storage, or null.
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() {}
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PxFoundation
{
public:
    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors);
    ~PxFoundation();

    PxErrorCallback& getErrorCallback() { return m_Errors; }
    PxAllocatorCallback& getAllocatorCallback() { return m_Allocator; }
    // Codes whose bit is clear in the mask are not reported.
    void setErrorLevel(PxI32 mask) { m_ErrorMask = mask; }
    PxI32 getErrorLevel() const { return m_ErrorMask; }
    void release();

private:
    PxAllocatorCallback& m_Allocator;
    PxErrorCallback& m_Errors;
    PxI32 m_ErrorMask;
};

// Null when `version` is not PX_PHYSICS_VERSION, a foundation exists already,
// or the creation is refused (PxKitFaults).
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errors);
// The live foundation or null.
PxFoundation* PxGetFoundationPtr();

// Refusals that let callers exercise their failure paths.
struct PxKitFaults
{
    bool refuseFoundation = false;
    bool refusePhysics = false;
};
// Borrowed until replaced; null refuses nothing.
void PxSetKitFaults(const PxKitFaults* faults);
const PxKitFaults& PxGetKitFaults();

// Reports through the foundation's error callback when its level passes the code.
void PxReportError(PxErrorCode::Enum code, const char* message, const char* file, int line);
#define PX_REPORT(code, message) ::physx::PxReportError(code, message, __FILE__, __LINE__)

// Storage from the foundation's allocator (the C allocator without one).
void* PxAllocate(size_t size, const char* typeName);
void PxDeallocate(void* ptr);

template<class T, class... Args>
T* PxNew(Args&&... args)
{
    void* storage = PxAllocate(sizeof(T), "kit object");
    return storage != nullptr ? new (storage) T(std::forward<Args>(args)...) : nullptr;
}
template<class T>
void PxDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    PxDeallocate(object);
}

// A standard-library allocator over the foundation's allocator.
template<class T>
struct PxStlAllocator
{
    typedef T value_type;
    PxStlAllocator() = default;
    template<class U>
    PxStlAllocator(const PxStlAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* p = PxAllocate(n * sizeof(T), "kit container");
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { PxDeallocate(p); }
    template<class U>
    bool operator==(const PxStlAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const PxStlAllocator<U>&) const { return false; }
};
}
