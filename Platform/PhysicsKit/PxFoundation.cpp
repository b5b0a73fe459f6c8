/*
 * Holds the process's single foundation and routes the kit's allocations, Bullet's allocations and
 * error reports through its callbacks. Creation stores the pointer and then hooks Bullet's
 * allocator; release undoes both before freeing the object. With no foundation, allocation falls
 * back to the C library and reports are dropped. A block must therefore be freed under the same
 * foundation state it was allocated in.
 */
#include "Platform/PhysicsKit/PxFoundation.h"

#include <cstdlib>

#include <LinearMath/btAlignedAllocator.h>

namespace physx
{
namespace
{
PxFoundation* s_Foundation = nullptr;
const PxKitFaults kNoFaults;
// Points at kNoFaults when nothing is set, so readers can dereference it without a null check.
const PxKitFaults* s_Faults = &kNoFaults;

void* BulletAllocate(size_t size, int alignment)
{
    // The foundation's callback serves 16-byte alignment, which is all Bullet asks for.
    (void)alignment;
    return PxAllocate(size, "Bullet");
}

void BulletFree(void* ptr)
{
    PxDeallocate(ptr);
}
}

PxFoundation::PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors)
    : m_Allocator(allocator), m_Errors(errors), m_ErrorMask(PxErrorCode::eMASK_ALL)
{
}

PxFoundation::~PxFoundation() {}

void PxFoundation::release()
{
    // Every Bullet object is gone by now: later ones use Bullet's own allocator again.
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    s_Foundation = nullptr;
    // Taken out before the destructor runs, because the object's own storage is returned through
    // this allocator.
    PxAllocatorCallback& allocator = m_Allocator;
    this->~PxFoundation();
    allocator.deallocate(this);
}

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errors)
{
    if (version != PX_PHYSICS_VERSION)
    {
        // Goes straight to the caller's callback, since PxReportError would use the existing
        // foundation's or, without one, drop the message.
        errors.reportError(PxErrorCode::eINVALID_PARAMETER, "Wrong version: foundation version does not match", __FILE__,
            __LINE__);
        return nullptr;
    }
    if (s_Foundation != nullptr)
    {
        errors.reportError(PxErrorCode::eINVALID_OPERATION, "Foundation object exists already. Only one instance per process can be created.",
            __FILE__, __LINE__);
        return nullptr;
    }
    if (s_Faults->refuseFoundation)
        return nullptr;
    void* storage = allocator.allocate(sizeof(PxFoundation), "PxFoundation", __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    s_Foundation = new (storage) PxFoundation(allocator, errors);
    // Hooked after s_Foundation is set, so that Bullet's first block already comes from the
    // foundation's allocator.
    btAlignedAllocSetCustomAligned(&BulletAllocate, &BulletFree);
    return s_Foundation;
}

PxFoundation* PxGetFoundationPtr()
{
    return s_Foundation;
}

void PxSetKitFaults(const PxKitFaults* faults)
{
    s_Faults = faults != nullptr ? faults : &kNoFaults;
}

const PxKitFaults& PxGetKitFaults()
{
    return *s_Faults;
}

void PxReportError(PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    if (s_Foundation == nullptr || (s_Foundation->getErrorLevel() & code) == 0)
        return;
    s_Foundation->getErrorCallback().reportError(code, message, file, line);
}

void* PxAllocate(size_t size, const char* typeName)
{
    // aligned_alloc is given a multiple of the alignment, so the size is rounded up: 20 becomes
    // 32.
    if (s_Foundation == nullptr)
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    return s_Foundation->getAllocatorCallback().allocate(size, typeName, __FILE__, __LINE__);
}

void PxDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (s_Foundation == nullptr)
        std::free(ptr);
    else
        s_Foundation->getAllocatorCallback().deallocate(ptr);
}
}
