#include "Runtime/Animator/kinetra/Allocator.h"

#include "Runtime/Core/MemoryManager.h"

namespace kinetra
{
namespace memory
{
void* KinetraAllocator::Allocate(size_t size, size_t alignment)
{
    return AllocateWithLabel(size, alignment, m_Label, kAllocateOptionNone, "", kAllocationLine);
}

void KinetraAllocator::Deallocate(void* pointer)
{
    FreeWithLabel(pointer, m_Label);
}

InPlaceAllocator::InPlaceAllocator(void* base, size_t size)
    : m_Current(static_cast<uint8_t*>(base)), m_Base(static_cast<uint8_t*>(base)), m_Size(size)
{
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_Base) + m_Size;
    const uintptr_t start = AlignAddress(reinterpret_cast<uintptr_t>(m_Current), alignment);
    // Sizes come from counts in clip data: compare with the room left, since
    // start + size can wrap past the end of the address space.
    if (start == 0 || start > end || size > end - start)
        return nullptr;
    m_Current = reinterpret_cast<uint8_t*>(start + size);
    return reinterpret_cast<void*>(start);
}

uintptr_t AlignAddress(uintptr_t address, size_t alignment)
{
    const uintptr_t mask = alignment > 0 ? alignment - 1 : 0;
    if (address > UINTPTR_MAX - mask)
        return 0;
    return (address + mask) & ~mask;
}
}
}
