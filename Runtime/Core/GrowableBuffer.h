/*
 * Collects bytes in one contiguous block that grows by doubling. Append writes at the used size
 * and leaves the read position alone; that changes only through SetReadPosition. Growth may move
 * the block, so a pointer from GetData must be fetched again after an Append.
 */
#pragma once

#include <cstddef>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"

// A byte buffer for command streams: capacity allocated, size used, and a
// read position. Storage is 64-byte aligned under the Utility label.
// Thread safety: none.
class GrowableBuffer
{
public:
    static constexpr size_t kAlignment = 64;

    GrowableBuffer() : m_Data(nullptr), m_Capacity(0), m_Size(0), m_ReadPosition(0) {}
    GrowableBuffer(const GrowableBuffer& other) : m_Data(nullptr), m_Capacity(0), m_Size(0), m_ReadPosition(0)
    {
        // A source that never allocated gives a copy without storage, like a default-constructed
        // buffer.
        if (other.m_Capacity == 0)
            return;
        m_Data = static_cast<char*>(KEMRA_MALLOC_ALIGNED(kMemUtility, other.m_Capacity, kAlignment));
        if (m_Data == nullptr)
            return;
        // Only the used bytes are copied, though the full capacity is reserved.
        memcpy(m_Data, other.m_Data, other.m_Size);
        m_Capacity = other.m_Capacity;
        m_Size = other.m_Size;
        m_ReadPosition = other.m_ReadPosition;
    }
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;
    ~GrowableBuffer() { KEMRA_FREE(kMemUtility, m_Data); }

    // False, buffer unchanged, when the storage cannot grow.
    bool Append(const void* bytes, size_t count)
    {
        if (m_Size + count > m_Capacity)
        {
            size_t capacity = m_Capacity == 0 ? 256 : m_Capacity;
            // With 200 bytes used of 256 and 400 more to add, 600 are needed: 512 is too small, so
            // 1024 is taken.
            while (capacity < m_Size + count)
                capacity *= 2;
            // Held in a local first, so that a failure leaves the members describing the old
            // block.
            char* data = static_cast<char*>(KEMRA_REALLOC_ALIGNED(kMemUtility, m_Data, capacity, kAlignment));
            if (data == nullptr)
                return false;
            m_Data = data;
            m_Capacity = capacity;
        }
        memcpy(m_Data + m_Size, bytes, count);
        m_Size += count;
        return true;
    }

    const char* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }
    size_t GetReadPosition() const { return m_ReadPosition; }
    void SetReadPosition(size_t position) { m_ReadPosition = position; }

private:
    char* m_Data;
    size_t m_Capacity;
    size_t m_Size;
    size_t m_ReadPosition;
};
