#pragma once

#include <cstddef>
#include <new>

#include "Runtime/Core/MemoryLabels.h"

// Bit 0 of AllocateOptions: answer null instead of producing the out-of-memory report.
enum AllocateOptions
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1 << 0,
};

// The front end every engine allocation goes through. `file` and `line` are
// kept only for the out-of-memory report. Null when the memory cannot be had.
void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line);
// Allocation for objects constructed in place afterwards (options 0).
void* NewWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line);
void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line);
void FreeWithLabel(void* ptr, MemoryLabel label);
// For clean-up guards: never throws.
void FreeWithLabelNoThrow(void* ptr, MemoryLabel label) noexcept;

#define KEMRA_MALLOC(label, size) AllocateWithLabel(size, 16, label, 0, __FILE__, __LINE__)
#define KEMRA_MALLOC_ALIGNED(label, size, align) AllocateWithLabel(size, align, label, 0, __FILE__, __LINE__)
#define KEMRA_MALLOC_NULL(label, size) \
    AllocateWithLabel(size, 16, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)
#define KEMRA_REALLOC(label, ptr, size) ReallocateWithLabel(ptr, size, 16, label, 0, __FILE__, __LINE__)
#define KEMRA_REALLOC_ALIGNED(label, ptr, size, align) ReallocateWithLabel(ptr, size, align, label, 0, __FILE__, __LINE__)
#define KEMRA_FREE(label, ptr) FreeWithLabel(ptr, label)

// Construct and destroy engine objects under a label:
//   Foo* foo = KEMRA_NEW(Foo, kMemDefault)(args);  KEMRA_DELETE(foo, kMemDefault);
#define KEMRA_NEW(type, label) new (NewWithLabel(sizeof(type), label, alignof(type), __FILE__, __LINE__)) type

template<class T>
void KemraDeleteWithLabel(T* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeWithLabel(object, label);
}
#define KEMRA_DELETE(ptr, label) KemraDeleteWithLabel(ptr, label)

// The one memory manager, created on first use and never destroyed.
class MemoryManager
{
public:
    // Every engine thread calls this when it starts (0: the default stack size)
    // and ThreadCleanup when its body returns.
    void ThreadInitialize(size_t stackSize = 0);
    void ThreadCleanup();
};

MemoryManager& GetMemoryManager();
