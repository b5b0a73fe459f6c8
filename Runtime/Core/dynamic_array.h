#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"

// Growth refused: the array cannot hold its elements, and writing on would
// corrupt memory, so the process stops.
[[noreturn]] void DynamicArrayGrowthFailed(size_t elements, size_t elementSize);

// A growable array of trivially copyable elements whose storage is always
// allocated and freed with the label given at construction. The top bit of
// the capacity marks borrowed storage (assign_external), which the array never
// frees or writes past, and copies out of before growing. Capacities stop at
// 0x7FFFFFFF elements.
// Thread safety: none.
template<class T, size_t kAlignment = (alignof(T) > 4 ? alignof(T) : 4)>
class dynamic_array
{
    static_assert(std::is_trivially_copyable<T>::value, "dynamic_array grows by copying bytes");

public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    static constexpr uint32_t kBorrowedBit = 0x80000000u;
    static constexpr uint32_t kCapacityMask = 0x7FFFFFFFu;

    explicit dynamic_array(MemoryLabel label = kMemDynamicArray) : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}
    dynamic_array(const dynamic_array& other) : m_Data(nullptr), m_Label(other.m_Label), m_Size(0), m_Capacity(0)
    {
        assign(other.begin(), other.end());
    }
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    ~dynamic_array() { FreeOwned(); }

    // Capacity after growing from `capacity` by doubling; 0 when no larger
    // capacity can be had.
    static size_t NextCapacity(size_t capacity)
    {
        if (capacity >= kCapacityMask)
            return 0;
        if (capacity == 0)
            return 1;
        return capacity >= 0x40000000u ? kCapacityMask : capacity * 2;
    }

    void reserve(size_t count)
    {
        if (count <= capacity())
            return;
        Storage storage = Reallocate(m_Data, m_Size, m_Capacity, m_Label, count);
        m_Data = storage.data;
        m_Capacity = storage.capacity;
    }

    // Appends an uninitialised slot and answers it.
    T& push_back()
    {
        uint32_t size = m_Size;
        if (size >= (m_Capacity & kCapacityMask))
            Grow();
        m_Size = size + 1;
        return m_Data[size];
    }
    void push_back(const T& value)
    {
        uint32_t size = m_Size;
        if (size >= (m_Capacity & kCapacityMask))
        {
            T copy = value;
            Grow();
            m_Data[size] = copy;
            m_Size = size + 1;
            return;
        }
        // The element before the size: a store through T* may alias the
        // 32-bit members, and storing m_Size last leaves its value known.
        m_Data[size] = value;
        m_Size = size + 1;
    }
    void pop_back() { --m_Size; }

    void resize_uninitialized(size_t count, bool doubleOnGrow = false)
    {
        if (count > capacity())
            reserve(doubleOnGrow && count < 2 * capacity() ? 2 * capacity() : count);
        m_Size = (uint32_t)count;
    }
    void resize_initialized(size_t count, const T& value = T(), bool doubleOnGrow = false)
    {
        size_t oldSize = m_Size;
        T copy = value;
        resize_uninitialized(count, doubleOnGrow);
        for (size_t i = oldSize; i < count; ++i)
            m_Data[i] = copy;
    }

    void assign(const T* first, const T* last)
    {
        size_t count = (size_t)(last - first);
        if (count > capacity())
        {
            // The source may be our own storage; a fresh block keeps it readable.
            m_Size = 0;
            reserve(count);
        }
        if (count != 0)
            memmove(m_Data, first, count * sizeof(T));
        m_Size = (uint32_t)count;
    }

    // Points at the caller's elements without copying; the caller's memory is
    // never freed or written past its end.
    void assign_external(T* first, T* last)
    {
        FreeOwned();
        size_t count = (size_t)(last - first);
        m_Data = count != 0 ? first : nullptr;
        m_Size = (uint32_t)count;
        m_Capacity = (uint32_t)count | kBorrowedBit;
    }

    void clear() { m_Size = 0; }
    void clear_dealloc()
    {
        FreeOwned();
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T& back() { return m_Data[m_Size - 1]; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & kCapacityMask; }
    bool owns_data() const { return (m_Capacity & kBorrowedBit) == 0; }
    MemoryLabel get_label() const { return m_Label; }
    // Only while the array holds no storage of its own: a block already
    // allocated must be freed with the label that allocated it.
    void set_memory_label(MemoryLabel label)
    {
        if (m_Data == nullptr || !owns_data())
            m_Label = label;
    }

private:
    struct Storage
    {
        T* data;
        uint32_t capacity;
    };

    // Storage for `count` elements (count above the current capacity), the
    // elements kept; the top bit of `capacityBits` says `data` is borrowed.
    static Storage Reallocate(T* data, uint32_t size, uint32_t capacityBits, MemoryLabel label, size_t count)
    {
        if (count > kCapacityMask)
            DynamicArrayGrowthFailed(count, sizeof(T));
        size_t bytes = count * sizeof(T);
        T* grown;
        if ((capacityBits & kBorrowedBit) == 0)
        {
            grown = static_cast<T*>(ReallocateWithLabel(data, bytes, kAlignment, label, 0, __FILE__, __LINE__));
        }
        else
        {
            grown = static_cast<T*>(AllocateWithLabel(bytes, kAlignment, label, 0, __FILE__, __LINE__));
            if (grown != nullptr && size != 0)
                memcpy(grown, data, (size_t)size * sizeof(T));
        }
        if (grown == nullptr)
            DynamicArrayGrowthFailed(count, sizeof(T));
        return Storage{grown, (uint32_t)count};
    }

    // Out of line and given the members by value: growth is rare, and a call
    // that sees neither `this` nor the growth code's temporaries lets a
    // caller's push_back loop keep the array's members in registers.
    __attribute__((noinline)) static Storage Grown(T* data, uint32_t size, uint32_t capacityBits, MemoryLabel label)
    {
        size_t next = NextCapacity(capacityBits & kCapacityMask);
        if (next == 0)
            DynamicArrayGrowthFailed((size_t)size + 1, sizeof(T));
        return Reallocate(data, size, capacityBits, label, next);
    }
    void Grow()
    {
        Storage storage = Grown(m_Data, m_Size, m_Capacity, m_Label);
        m_Data = storage.data;
        m_Capacity = storage.capacity;
    }
    void FreeOwned()
    {
        if (owns_data() && m_Data != nullptr)
            FreeWithLabel(m_Data, m_Label);
    }

    T* m_Data;
    MemoryLabel m_Label;
    uint32_t m_Size;
    uint32_t m_Capacity;
};
