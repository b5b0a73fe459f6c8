#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/Transfer/CacheReaderBase.h"

// Appends bytes to a block sink through one locked block at a time; values
// that fit strictly before the block end are stored on an inline fast path.
// Borrows the sink, which must outlive the writer.
// Thread safety: one thread at a time.
class CachedWriter
{
public:
    CachedWriter();
    ~CachedWriter();
    CachedWriter(const CachedWriter&) = delete;
    CachedWriter& operator=(const CachedWriter&) = delete;

    void InitWrite(CacheWriterBase& sink);
    // Unlocks the block and tells the sink the final size; its answer.
    bool CompleteWriting();

    template<class T>
    void Write(const T& value)
    {
        if (m_Current + sizeof(T) < m_CacheEnd)
        {
            memcpy(m_Current, &value, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            Write(&value, sizeof(T));
    }
    // Any number of bytes, split at block boundaries. A write that ends
    // exactly at a block end moves on to the next block.
    void Write(const void* source, size_t size);
    void WriteRaw(const void* source, size_t size);
    // Zero bytes up to the next multiple of 4.
    void Align();
    // Moves to `position` when it lies in the locked block or the next one.
    void UpdateWriteCache(uint64_t position);

    uint64_t GetPosition() const { return (uint64_t)(m_Current - m_CacheStart) + (uint64_t)m_Block * m_CacheSize; }
    CacheWriterBase* GetCacheWriter() const { return m_Sink; }

private:
    // At most the rest of the locked block plus one block.
    void WriteWithinBlock(const uint8_t* source, size_t size);

    uint8_t* m_Current;
    uint8_t* m_CacheStart;
    uint8_t* m_CacheEnd;
    size_t m_Block;
    CacheWriterBase* m_Sink;
    size_t m_CacheSize;
    bool m_Locked;
};
