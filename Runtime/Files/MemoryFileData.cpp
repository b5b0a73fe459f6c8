/*
 * Holds the bytes of memory files in three ways, each object guarded by its own mutex. The
 * multi-block form keeps a list of equal blocks in which a null entry reads as zeros and costs no
 * block memory. The single-block form keeps one growing run of memory, or a borrowed buffer that
 * writes do not outgrow. The ring form keeps a sliding window: ReleaseBefore drops its front,
 * keeps the blocks for reuse and wakes a writer waiting for room. Where LockData exists, it holds
 * the mutex until UnlockData, so the two must be paired.
 */
#include "Runtime/Files/MemoryFileData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"

namespace
{
uint8_t* AllocateZeroedBlock(MemoryLabel label, size_t size)
{
    uint8_t* block = static_cast<uint8_t*>(KEMRA_MALLOC(label, size));
    memset(block, 0, size);
    return block;
}
}

// ---- MultiBlocksMemoryFileData ----

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemoryLabel label, uint32_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize == 0 ? 1 : blockSize), m_Blocks(label), m_Size(0)
{
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    FreeBlocksFrom(0);
}

void MultiBlocksMemoryFileData::FreeBlocksFrom(size_t index)
{
    for (size_t i = index; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] != nullptr)
            KEMRA_FREE(m_Label, m_Blocks[i]);
    }
    if (index < m_Blocks.size())
        m_Blocks.resize_uninitialized(index);
}

uint8_t* MultiBlocksMemoryFileData::BlockForWriting(size_t index)
{
    // Zeroed in full, because LockData hands the whole block out and no write follows here to fill
    // it.
    if (m_Blocks[index] == nullptr)
        m_Blocks[index] = AllocateZeroedBlock(m_Label, m_BlockSize);
    return m_Blocks[index];
}

// `at + count` must not exceed m_BlockSize, or the length of the second memset wraps. In a new
// 8-byte block, 3 bytes at 2 leave bytes 0-1 and 5-7 to be zeroed.
void MultiBlocksMemoryFileData::WriteIntoBlock(size_t index, size_t at, size_t count, const uint8_t* source)
{
    uint8_t* block = m_Blocks[index];
    if (block == nullptr)
    {
        // A new block is zeroed only where this write leaves it untouched:
        // zeroing bytes about to be overwritten would store them twice.
        block = static_cast<uint8_t*>(KEMRA_MALLOC(m_Label, m_BlockSize));
        memset(block, 0, at);
        memset(block + at + count, 0, m_BlockSize - at - count);
        m_Blocks[index] = block;
    }
    memcpy(block + at, source, count);
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t offset, uint64_t size, void* destination)
{
    MutexAutoLock lock(m_Mutex);
    if (offset >= m_Size)
        return 0;
    // Comparing with what is left, rather than adding offset and size, keeps a huge size from
    // overflowing.
    uint64_t count = std::min(size, m_Size - offset);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < count)
    {
        size_t index = (size_t)((offset + done) / m_BlockSize);
        if (index >= m_Blocks.size())
            break;
        uint64_t inBlock = (offset + done) % m_BlockSize;
        // With 8192-byte blocks, reading 100 bytes at 8190 takes 2 from block 0 and 98 from block
        // 1.
        uint64_t piece = std::min<uint64_t>(count - done, m_BlockSize - inBlock);
        if (m_Blocks[index] != nullptr)
            memcpy(out + done, m_Blocks[index] + inBlock, (size_t)piece);
        else
            memset(out + done, 0, (size_t)piece);
        done += piece;
    }
    // Blocks past the list (a file lengthened but never written) read as zeros too.
    if (done < count)
        memset(out + done, 0, (size_t)(count - done));
    return count;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t offset, uint64_t size, const void* source)
{
    if (size == 0)
        return 0;
    MutexAutoLock lock(m_Mutex);
    // A write that ends on a block border gets one entry more than it fills: 8192 bytes at 0 with
    // 8192-byte blocks make two entries, the second staying null.
    size_t needed = (size_t)((offset + size) / m_BlockSize + 1);
    if (m_Blocks.size() < needed)
    {
        size_t old = m_Blocks.size();
        // The new slots hold garbage until the loop sets them to null, the mark for a block never
        // written.
        m_Blocks.resize_uninitialized(needed, true);
        for (size_t i = old; i < needed; ++i)
            m_Blocks[i] = nullptr;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        size_t index = (size_t)((offset + done) / m_BlockSize);
        uint64_t inBlock = (offset + done) % m_BlockSize;
        uint64_t piece = std::min<uint64_t>(size - done, m_BlockSize - inBlock);
        WriteIntoBlock(index, (size_t)inBlock, (size_t)piece, in + done);
        done += piece;
    }
    m_Size = std::max(m_Size, offset + done);
    return done;
}

void MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    MutexAutoLock lock(m_Mutex);
    // Rounds up: 8193 bytes in 8192-byte blocks keep two entries, and length zero keeps none.
    size_t kept = (size_t)((length + m_BlockSize - 1) / m_BlockSize);
    if (kept < m_Blocks.size())
    {
        FreeBlocksFrom(kept);
    }
    else
    {
        size_t old = m_Blocks.size();
        m_Blocks.resize_uninitialized(kept, true);
        for (size_t i = old; i < kept; ++i)
            m_Blocks[i] = nullptr;
    }
    // A kept last block may hold bytes past the new end; a later lengthening
    // must read zeros there.
    if (kept > 0 && m_Blocks[kept - 1] != nullptr && length % m_BlockSize != 0)
    {
        uint64_t used = length % m_BlockSize;
        memset(m_Blocks[kept - 1] + used, 0, (size_t)(m_BlockSize - used));
    }
    m_Size = length;
}

uint64_t MultiBlocksMemoryFileData::GetSize()
{
    MutexAutoLock lock(m_Mutex);
    return m_Size;
}

// The mutex stays locked on return, even for an empty file, whose pointer is null. Up to one
// block, the caller gets the block itself and changes reach the file; a larger file is handed out
// as a joined copy, and changes to that are not written back.
bool MultiBlocksMemoryFileData::LockData(void** data)
{
    m_Mutex.Lock();
    if (m_Size == 0)
    {
        *data = nullptr;
        return true;
    }
    if (m_Size <= m_BlockSize)
    {
        // A file lengthened but never written has no first block yet.
        if (m_Blocks.empty())
        {
            m_Blocks.push_back(nullptr);
        }
        *data = BlockForWriting(0);
        return true;
    }
    uint8_t* whole = static_cast<uint8_t*>(KEMRA_MALLOC(m_Label, (size_t)m_Size));
    uint64_t size = m_Size;
    // Read locks m_Mutex again on the same thread, so the mutex must allow nested locking.
    Read(0, size, whole);
    *data = whole;
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(void* data)
{
    // Only the joined copy is freed, since the first block belongs to the file. The comparison has
    // to come before the unlock, while no other thread can replace the block list.
    if (data != nullptr && (m_Blocks.empty() || data != m_Blocks[0]))
        KEMRA_FREE(m_Label, data);
    m_Mutex.Unlock();
}

// ---- SingleBlockMemoryFileData ----

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemoryLabel label, void* data, uint64_t length,
    bool takeOwnership)
    : MemoryFileData(label), m_Data(nullptr), m_Size(0), m_Capacity(0), m_Borrowed(false)
{
    // Given data counts as content, so the size equals its length. Without data the length only
    // reserves capacity, and the size stays zero.
    if (data != nullptr && length != 0)
    {
        m_Data = static_cast<uint8_t*>(data);
        m_Size = length;
        m_Capacity = length;
        // An owned buffer is later freed with KEMRA_FREE under m_Label, so it must come from a
        // matching allocation.
        m_Borrowed = !takeOwnership;
    }
    else if (length != 0)
    {
        m_Data = static_cast<uint8_t*>(KEMRA_MALLOC(m_Label, (size_t)length));
        m_Capacity = length;
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (!m_Borrowed && m_Data != nullptr)
        KEMRA_FREE(m_Label, m_Data);
}

// Moves the content into a new block that this object owns. `capacity` must be at least m_Size,
// and bytes beyond m_Size are left uninitialised for the caller to fill. A borrowed buffer is left
// to its owner, and later writes no longer reach it.
void SingleBlockMemoryFileData::Grow(uint64_t capacity)
{
    uint8_t* grown = static_cast<uint8_t*>(KEMRA_MALLOC(m_Label, (size_t)capacity));
    if (m_Size != 0)
        memcpy(grown, m_Data, (size_t)m_Size);
    if (!m_Borrowed && m_Data != nullptr)
        KEMRA_FREE(m_Label, m_Data);
    m_Data = grown;
    m_Capacity = capacity;
    m_Borrowed = false;
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t offset, uint64_t size, void* destination)
{
    MutexAutoLock lock(m_Mutex);
    if (offset >= m_Size)
        return 0;
    uint64_t count = std::min(size, m_Size - offset);
    memcpy(destination, m_Data + offset, (size_t)count);
    return count;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t offset, uint64_t size, const void* source)
{
    MutexAutoLock lock(m_Mutex);
    uint64_t count = size;
    // A borrowed buffer takes only what fits: with a capacity of 100, writing 20 bytes at 90
    // stores 10 and answers 10.
    if (m_Borrowed)
        count = offset >= m_Capacity ? 0 : std::min(size, m_Capacity - offset);
    if (count == 0)
        return 0;
    uint64_t end = offset + count;
    // Doubling spares a run of small appends from copying the content each time: at capacity 100,
    // an end of 101 gives 200 and an end of 500 gives 500.
    if (end > m_Capacity)
        Grow(std::max(m_Capacity * 2, end));
    // Memory past m_Size may be uninitialised or hold bytes cut off by SetLength, so a skipped gap
    // is zeroed before it becomes part of the file.
    if (offset > m_Size)
        memset(m_Data + m_Size, 0, (size_t)(offset - m_Size));
    memcpy(m_Data + offset, source, (size_t)count);
    m_Size = std::max(m_Size, end);
    return count;
}

void SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    MutexAutoLock lock(m_Mutex);
    // Grows to the exact length, without doubling. Unlike in Write, a borrowed buffer can be
    // replaced here by an owned copy. Shortening keeps the memory and the capacity.
    if (m_Capacity < length)
        Grow(length);
    if (length > m_Size)
        memset(m_Data + m_Size, 0, (size_t)(length - m_Size));
    m_Size = length;
}

uint64_t SingleBlockMemoryFileData::GetSize()
{
    MutexAutoLock lock(m_Mutex);
    return m_Size;
}

bool SingleBlockMemoryFileData::LockData(void** data)
{
    // The caller gets the live buffer, not a copy. It holds good only while the lock is kept,
    // since Grow may replace it.
    m_Mutex.Lock();
    *data = m_Size != 0 ? m_Data : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(void*)
{
    m_Mutex.Unlock();
}

// ---- RingBufferMemoryFileData ----

RingBufferMemoryFileData::RingBufferMemoryFileData(MemoryLabel label, uint32_t blockSize)
    : MemoryFileData(label), m_BaseOffset(0), m_Active(label), m_Spare(label), m_Held(0),
      m_BlockSize(blockSize == 0 ? 1 : blockSize), m_Closed(false), m_NonBlocking(true)
{
    m_Active.reserve(8);
    m_Spare.reserve(8);
}

RingBufferMemoryFileData::~RingBufferMemoryFileData()
{
    m_Closed.store(true);
    m_NonBlocking.store(true);
    m_Semaphore.Signal();
    for (uint8_t* block : m_Active)
        KEMRA_FREE(m_Label, block);
    for (uint8_t* block : m_Spare)
        KEMRA_FREE(m_Label, block);
}

uint8_t* RingBufferMemoryFileData::TakeBlock()
{
    if (m_Spare.empty())
        return AllocateZeroedBlock(m_Label, m_BlockSize);
    uint8_t* block = m_Spare.back();
    m_Spare.pop_back();
    // A reused block still holds released data, which would otherwise show up in gaps that a write
    // skips.
    memset(block, 0, m_BlockSize);
    return block;
}

uint64_t RingBufferMemoryFileData::Write(uint64_t offset, uint64_t size, const void* source)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        // The lock is taken anew for each piece, so a reader can read and release blocks in the
        // middle of a long write.
        m_Mutex.Lock();
        if (!m_NonBlocking.load() && m_Held > (uint64_t)kMaxBlocksHeldWhileBlocking * m_BlockSize)
        {
            // The mutex is dropped before waiting because ReleaseBefore needs it to free blocks
            // and send the signal.
            m_Mutex.Unlock();
            // Asked again because SetBlocking can turn waiting off without taking the mutex.
            if (!m_NonBlocking.load())
                m_Semaphore.WaitForSignal();
            m_Mutex.Lock();
        }
        uint64_t at = offset + done;
        // Bytes before the window can no longer be stored, so the write stops and answers what it
        // managed. The test follows the wait, during which ReleaseBefore may have moved
        // m_BaseOffset.
        if (at < m_BaseOffset)
        {
            m_Mutex.Unlock();
            break;
        }
        // Blocks are counted from the window's start: with a base of 16384 and 8192-byte blocks,
        // offset 24586 is byte 10 of block 1.
        size_t index = (size_t)((at - m_BaseOffset) / m_BlockSize);
        uint64_t inBlock = (at - m_BaseOffset) % m_BlockSize;
        uint64_t piece = std::min<uint64_t>(size - done, m_BlockSize - inBlock);
        while (m_Active.size() <= index)
            m_Active.push_back(TakeBlock());
        memcpy(m_Active[index] + inBlock, in + done, (size_t)piece);
        // Held counts up to the furthest byte written, so a skipped gap
        // (zero-filled) is held too.
        uint64_t end = at + piece - m_BaseOffset;
        if (end > m_Held)
            m_Held = end;
        done += piece;
        m_Mutex.Unlock();
    }
    return done;
}

uint64_t RingBufferMemoryFileData::Read(uint64_t offset, uint64_t size, void* destination)
{
    MutexAutoLock lock(m_Mutex);
    // Zero is the answer both for bytes already released and, below, for bytes not yet written.
    if (offset < m_BaseOffset)
        return 0;
    uint64_t end = m_BaseOffset + m_Held;
    if (offset >= end)
        return 0;
    uint64_t count = std::min(size, end - offset);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < count)
    {
        uint64_t at = offset + done - m_BaseOffset;
        size_t index = (size_t)(at / m_BlockSize);
        if (index >= m_Active.size())
            break;
        uint64_t inBlock = at % m_BlockSize;
        uint64_t piece = std::min<uint64_t>(count - done, m_BlockSize - inBlock);
        memcpy(out + done, m_Active[index] + inBlock, (size_t)piece);
        done += piece;
    }
    return done;
}

uint64_t RingBufferMemoryFileData::GetSize()
{
    MutexAutoLock lock(m_Mutex);
    // Released bytes still count, so this is the end offset of the data, not the memory in use.
    return m_BaseOffset + m_Held;
}

void RingBufferMemoryFileData::SetBlocking(bool on)
{
    if (on)
    {
        // The reset comes before waiting is turned on, so that a signal sent after that is not
        // wiped out.
        m_Semaphore.Reset();
        if (!m_Closed.load())
            m_NonBlocking.store(false);
    }
    else
    {
        // The flag is set before the signal, so that a writer that wakes up finds waiting turned
        // off.
        m_NonBlocking.store(true);
        m_Semaphore.Signal();
    }
}

void RingBufferMemoryFileData::ReleaseBefore(uint64_t offset)
{
    MutexAutoLock lock(m_Mutex);
    bool released = false;
    // A block goes only when its end lies strictly before `offset`: with base 0 and 8192-byte
    // blocks, offset 8192 frees nothing and 8193 frees the first block.
    while (!m_Active.empty() && m_BaseOffset + m_BlockSize < offset)
    {
        m_Spare.push_back(m_Active[0]);
        // Only the pointers move down; the blocks stay in place, and the duplicate last pointer is
        // then dropped.
        memmove(m_Active.data(), m_Active.data() + 1, (m_Active.size() - 1) * sizeof(uint8_t*));
        m_Active.pop_back();
        m_BaseOffset += m_BlockSize;
        // The last block may be partly filled: with 100 bytes held and 8192-byte blocks, a plain
        // subtraction would wrap.
        m_Held = m_Held > m_BlockSize ? m_Held - m_BlockSize : 0;
        released = true;
    }
    // One signal is sent however many blocks were released, and none while waiting is turned off.
    if (released && !m_NonBlocking.load())
        m_Semaphore.Signal();
}
