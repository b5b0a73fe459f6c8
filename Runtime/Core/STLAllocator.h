#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Core/MemoryManager.h"

// A standard-library allocator that charges a fixed label, so standard
// containers show up in the memory manager's accounting like engine ones.
template<class T, MemoryLabel kLabel, size_t kAlignment = 16>
class stl_allocator
{
public:
    typedef T value_type;
    template<class U>
    struct rebind { typedef stl_allocator<U, kLabel, kAlignment> other; };

    stl_allocator() noexcept = default;
    template<class U>
    stl_allocator(const stl_allocator<U, kLabel, kAlignment>&) noexcept {}

    T* allocate(size_t count)
    {
        size_t alignment = alignof(T) > kAlignment ? alignof(T) : kAlignment;
        // A count whose byte size wraps must reach the manager's size guard intact.
        size_t bytes = count > SIZE_MAX / sizeof(T) ? SIZE_MAX : count * sizeof(T);
        return static_cast<T*>(AllocateWithLabel(bytes, alignment, kLabel, 0, __FILE__, __LINE__));
    }
    void deallocate(T* ptr, size_t) noexcept { FreeWithLabelNoThrow(ptr, kLabel); }

    template<class U>
    bool operator==(const stl_allocator<U, kLabel, kAlignment>&) const noexcept { return true; }
    template<class U>
    bool operator!=(const stl_allocator<U, kLabel, kAlignment>&) const noexcept { return false; }
};

// Sparsehash asks its allocator for the pre-C++11 member types.
template<class T, MemoryLabel kLabel>
class HashMapAllocator : public stl_allocator<T, kLabel>
{
public:
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    template<class U>
    struct rebind { typedef HashMapAllocator<U, kLabel> other; };

    HashMapAllocator() noexcept = default;
    template<class U>
    HashMapAllocator(const HashMapAllocator<U, kLabel>&) noexcept {}

    size_type max_size() const { return SIZE_MAX / sizeof(T); }
    template<class U, class... Args>
    void construct(U* where, Args&&... args) { new (where) U(std::forward<Args>(args)...); }
    template<class U>
    void destroy(U* where) { where->~U(); }
};
