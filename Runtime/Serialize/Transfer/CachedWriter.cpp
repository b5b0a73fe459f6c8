/*
 * Copies bytes into the block the sink has locked and, when a write reaches the block's end,
 * unlocks it and locks the next. InitWrite has to come first, since it takes the block size and
 * the first block; CompleteWriting comes last, as it gives the block back and passes on the total
 * size. The position follows from the block index and the offset in the block, so no separate byte
 * count is kept.
 */
#include "Runtime/Serialize/Transfer/CachedWriter.h"

#include <algorithm>

namespace
{
// Until InitWrite the three pointers all meet here, so their differences are zero and no value
// fits the fast path.
uint8_t s_NoBytes[4];
}

CachedWriter::CachedWriter()
    : m_Current(s_NoBytes), m_CacheStart(s_NoBytes), m_CacheEnd(s_NoBytes), m_Block(0), m_Sink(nullptr), m_CacheSize(0),
      m_Locked(false)
{
}

CachedWriter::~CachedWriter()
{
    // A writer dropped without CompleteWriting still gives its block back; after CompleteWriting
    // the mark is clear, so nothing is unlocked twice.
    if (m_Locked)
        m_Sink->UnlockCacheBlock(m_Block);
}

void CachedWriter::InitWrite(CacheWriterBase& sink)
{
    m_Sink = &sink;
    m_CacheSize = sink.GetCacheSize();
    m_Block = 0;
    sink.LockCacheBlock(0, &m_CacheStart, &m_CacheEnd);
    m_Locked = true;
    m_Current = m_CacheStart;
}

bool CachedWriter::CompleteWriting()
{
    const uint64_t size = GetPosition();
    if (m_Locked)
        m_Sink->UnlockCacheBlock(m_Block);
    m_Locked = false;
    return m_Sink->CompleteWriting((size_t)size);
}

void CachedWriter::UpdateWriteCache(uint64_t position)
{
    const size_t block = (size_t)(position / m_CacheSize);
    // With 256-byte blocks and block 0 locked, position 300 locks block 1 and lands 44 bytes into
    // it. Any position outside these two blocks changes nothing.
    if (block == m_Block + 1)
    {
        m_Sink->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Sink->LockCacheBlock(block, &m_CacheStart, &m_CacheEnd);
        m_Current = m_CacheStart + (position - (uint64_t)block * m_CacheSize);
    }
    else if (block == m_Block)
        m_Current = m_CacheStart + (position - (uint64_t)block * m_CacheSize);
}

void CachedWriter::WriteWithinBlock(const uint8_t* source, size_t size)
{
    const size_t room = (size_t)(m_CacheEnd - m_Current);
    if (size < room)
    {
        memcpy(m_Current, source, size);
        m_Current += size;
        return;
    }
    // Ending exactly at the block end moves on as well, so the fast path
    // never sees a full block.
    memcpy(m_Current, source, room);
    // m_Current has not moved for the first copy, so room is added here. 10 bytes at position 250
    // of a 256-byte block: 6 fill it, position 256 locks block 1, and 4 go to its start.
    const uint64_t position = GetPosition() + room;
    UpdateWriteCache(position);
    memcpy(m_Current, source + room, size - room);
    m_Current += size - room;
}

void CachedWriter::Write(const void* source, size_t size)
{
    // Split at block size: one call writes the rest of the block and at most
    // one more block.
    const uint8_t* in = static_cast<const uint8_t*>(source);
    while (size > 0)
    {
        const size_t chunk = std::min(size, m_CacheSize);
        WriteWithinBlock(in, chunk);
        in += chunk;
        size -= chunk;
    }
}

void CachedWriter::WriteRaw(const void* source, size_t size)
{
    if (size == 0)
        return;
    if (m_Current + size < m_CacheEnd)
    {
        memcpy(m_Current, source, size);
        m_Current += size;
        return;
    }
    Write(source, size);
}

void CachedWriter::Align()
{
    static const uint8_t kZero = 0;
    // Counted from the block start, which agrees with the stream position while the block size is
    // a multiple of 4. At offset 6 two zeros follow; if they fill the block, Write moves on and
    // offset 0 ends the loop.
    while (((size_t)(m_Current - m_CacheStart) & 3) != 0)
        Write(&kZero, 1);
}
