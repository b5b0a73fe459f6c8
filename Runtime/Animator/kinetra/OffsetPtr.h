#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

// The runtime's records are relocatable: nested records and arrays are
// reached through self-relative 32-bit offsets, never absolute pointers, so a
// block of them is the same size on every host and needs no fix-up after
// loading or copying as a whole.
namespace kinetra
{
// A signed 32-bit byte offset from the field's own address; 0 is none. The
// records holding one are never copied (the offset would point elsewhere).
template<class T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    T* Get() const
    {
        return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(const_cast<char*>(reinterpret_cast<const char*>(&m_Offset)) + m_Offset);
    }
    bool IsNull() const { return m_Offset == 0; }
    // False, leaving the pointer as it was, when the target lies beyond
    // 32 bits of distance.
    bool Set(T* target)
    {
        if (target == nullptr)
        {
            m_Offset = 0;
            return true;
        }
        const intptr_t distance = reinterpret_cast<const char*>(target) - reinterpret_cast<const char*>(&m_Offset);
        if (distance > INT32_MAX || distance < INT32_MIN || distance == 0)
            return false;
        m_Offset = (int32_t)distance;
        return true;
    }
    int32_t GetOffset() const { return m_Offset; }

private:
    int32_t m_Offset = 0;
};

// Copies `count` elements into new storage from `allocator` and points
// `data` at it; a count of 0 stores offset 0 and allocates nothing. False,
// leaving `data` null and `storedCount` 0, when the allocator is missing or
// refuses or the offset cannot link the storage.
template<class T>
bool AssignOffsetArray(OffsetPtr<T>& data, uint32_t& storedCount, const T* elements, uint32_t count, memory::Allocator* allocator)
{
    storedCount = 0;
    data.Set(nullptr);
    if (count == 0)
        return true;
    if (allocator == nullptr)
        return false;
    void* storage = allocator->Allocate((size_t)count * sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
    if (storage == nullptr)
        return false;
    std::memset(storage, 0, (size_t)count * sizeof(T));
    T* typed = static_cast<T*>(storage);
    for (uint32_t i = 0; i < count; ++i)
        new (&typed[i]) T(elements[i]);
    if (!data.Set(typed))
        return false;
    storedCount = count;
    return true;
}

// A count followed by an offset to the first element. Elements are never
// freed one by one: the clip's allocator releases them with the clip.
template<class T>
struct BlobArray
{
    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;

    uint32_t size() const { return m_Count; }
    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Data.Get() + m_Count; }
    T& operator[](uint32_t i) const { return m_Data.Get()[i]; }

    bool Assign(const T* elements, uint32_t count, memory::Allocator* allocator)
    {
        return AssignOffsetArray(m_Data, m_Count, elements, count, allocator);
    }
};

// A fixed-capacity array is stored as a count and that many elements, written
// with its full capacity. A stored count above the capacity keeps the first
// elements; the surplus is read past, so the fields after it stay in place.
// A count the bytes left cannot hold is refused by the reader's count check.
template<class T, size_t N, class TransferFunction>
void TransferStaticArray(T (&elements)[N], const char* name, TransferFunction& transfer)
{
    std::vector<T, stl_allocator<T, kMemAnimation>> stored(elements, elements + N);
    transfer.TransferWithTypeString(stored, name, "staticvector");
    if constexpr (TransferFunction::kIsReading)
        for (size_t i = 0; i < N && i < stored.size(); ++i)
            elements[i] = stored[i];
}

// A counted array behind an offset pointer is stored as a vector; readers
// rebuild it in the transfer's allocator. A field the stored data lack keeps
// its elements.
template<class T, class TransferFunction>
void TransferOffsetArray(OffsetPtr<T>& data, uint32_t& count, const char* name, TransferFunction& transfer)
{
    const T* begin = data.Get();
    std::vector<T, stl_allocator<T, kMemAnimation>> stored(begin, begin == nullptr ? begin : begin + count);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
        AssignOffsetArray(data, count, stored.data(), (uint32_t)stored.size(), transfer.GetAllocator());
}

template<class T, class TransferFunction>
void TransferBlobArray(BlobArray<T>& array, const char* name, TransferFunction& transfer)
{
    TransferOffsetArray(array.m_Data, array.m_Count, name, transfer);
}
}

// Reading into or writing from a null pointer first makes a zero-filled
// target in the transfer's allocator; without one the field's data are read
// into a discarded record, so nothing goes through a missing target.
template<class T>
struct SerializeTraits<kinetra::OffsetPtr<T>>
{
    typedef kinetra::OffsetPtr<T> value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    static constexpr size_t kMinimumStreamSize = 0;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    static void Transfer(kinetra::OffsetPtr<T>& data, TransferFunction& transfer)
    {
        if (data.IsNull() && transfer.GetAllocator() != nullptr)
        {
            if (void* storage = transfer.GetAllocator()->Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T)))
            {
                std::memset(storage, 0, sizeof(T));
                data.Set(new (storage) T());
            }
        }
        if (T* target = data.Get())
        {
            transfer.Transfer(*target, "data");
            return;
        }
        T discarded;
        transfer.Transfer(discarded, "data");
    }
};
