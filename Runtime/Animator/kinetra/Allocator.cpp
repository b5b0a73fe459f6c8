#include "Runtime/Animator/kinetra/Allocator.h"

#include <new>

#include "Runtime/Core/DynamicHeapAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/ReservedAddressRange.h"
#include "Runtime/Core/StackAllocator.h"
#include "Runtime/Core/TLSAllocator.h"

namespace kinetra
{
namespace memory
{
namespace
{
typedef DynamicHeapAllocator<NearLowLevelAllocator> NearHeap;

NearHeap& SharedHeap()
{
    // Never destroyed: records may be released from static destructors.
    alignas(NearHeap) static unsigned char storage[sizeof(NearHeap)];
    static NearHeap* heap = new (storage) NearHeap(KinetraAllocator::kPoolSize, 0, true, "KINETRA_NEAR");
    return *heap;
}
}

namespace
{
bool OnThreadStack(const void* block)
{
    MemoryManager& manager = GetMemoryManager();
    if (!manager.IsActive())
        return false;
    auto* threads = static_cast<TLSAllocator<StackAllocator>*>(manager.GetAllocator(kMemTempAlloc));
    StackAllocator* stack = threads != nullptr ? threads->GetCurrentAllocator() : nullptr;
    return stack != nullptr && stack->InStackBlock(block);
}
}

void* KinetraAllocator::Allocate(size_t size, size_t alignment)
{
    // Sizes come from counts in clip data: what cannot fit in the range is
    // refused here, before the heap takes it for a size overflow.
    if (size >= NearLowLevelAllocator::kNearRangeBytes)
        return nullptr;
    if (m_Label == kMemTempAlloc)
    {
        // The thread's temporary stack is one block: records made on it
        // reach each other. What spills past it would not, so it comes from
        // the range instead.
        void* block = AllocateWithLabel(size, alignment, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", kAllocationLine);
        if (block != nullptr && OnThreadStack(block))
            return block;
        if (block != nullptr)
            FreeWithLabel(block, kMemTempAlloc);
    }
    return SharedHeap().Allocate(size == 0 ? 1 : size, MemoryManager::RoundAlignment(alignment));
}

void KinetraAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    if (InRange(pointer))
        SharedHeap().Deallocate(pointer);
    else
        FreeWithLabel(pointer, m_Label);
}

BaseAllocator& KinetraAllocator::GetHeap()
{
    return SharedHeap();
}

bool KinetraAllocator::InRange(const void* pointer)
{
    return NearLowLevelAllocator::GetRange().Contains(pointer);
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

void* SpillingAllocator::Allocate(size_t size, size_t alignment)
{
    void* record = m_Buffer.Allocate(size, alignment);
    return record != nullptr ? record : m_Rest.Allocate(size, alignment);
}

void SpillingAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr && !Holds(pointer))
        m_Rest.Deallocate(pointer);
}

bool SpillingAllocator::Holds(const void* pointer) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_Buffer.GetBase());
    return address >= base && address - base < m_Buffer.GetSize();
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
