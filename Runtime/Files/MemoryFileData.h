#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Core/dynamic_array.h"

// The bytes behind memory files, shared by reference between the memory file
// system's nodes and the files open on them. Made with KEMRA_NEW and the
// label it holds; Release(GetLabel()) drops a reference.
// Thread safety: every operation takes the data's own recursive mutex;
// LockData keeps it held until UnlockData.
class MemoryFileData : public ThreadSharedObject
{
public:
    explicit MemoryFileData(MemoryLabel label) : m_Label(label) {}

    // The whole contents as one block (null when empty); true when the kind
    // can give it. The mutex stays held until UnlockData.
    virtual bool LockData(void** data) = 0;
    virtual void UnlockData(void* data) = 0;
    virtual uint64_t Read(uint64_t offset, uint64_t size, void* destination) = 0;
    virtual uint64_t Write(uint64_t offset, uint64_t size, const void* source) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t GetSize() = 0;

    MemoryLabel GetLabel() const { return m_Label; }
    void ReleaseData() { Release(m_Label); }

protected:
    MemoryLabel m_Label;
    Mutex m_Mutex;
};

// A growable file in fixed-size blocks that never move. A block is made when
// first written (zero-filled, so its unwritten bytes read as zeros); entries
// never written are null and read as zeros.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    MultiBlocksMemoryFileData(MemoryLabel label, uint32_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    uint64_t Read(uint64_t offset, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t offset, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override;
    uint64_t GetSize() override;

private:
    uint8_t* BlockForWriting(size_t index);
    // Copies `count` bytes to `at` in block `index`, making the block if it
    // has none yet.
    void WriteIntoBlock(size_t index, size_t at, size_t count, const uint8_t* source);
    void FreeBlocksFrom(size_t index);

    uint32_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    // 64 bits: nothing stores it, and a 32-bit size would wrap past 4 GiB.
    uint64_t m_Size;
};

// One contiguous buffer, often the caller's own memory (borrowed unless
// ownership is taken). Bytes between the old size and a write beyond it read
// as zeros.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With data and a length the buffer is that memory (owned with
    // takeOwnership, freed with `label`); with a length alone an owned buffer
    // of that capacity is reserved, size 0.
    SingleBlockMemoryFileData(MemoryLabel label, void* data, uint64_t length, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    uint64_t Read(uint64_t offset, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t offset, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override;
    uint64_t GetSize() override;

private:
    void Grow(uint64_t capacity);

    uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Capacity;
    bool m_Borrowed;
};

// A stream between one writer, appending at increasing offsets, and one
// reader behind it that releases what it has consumed. With blocking on, the
// writer waits once more than seven blocks are held, until a release, a
// switch to non-blocking or destruction wakes it. New blocks are zero-filled,
// so a gap a write skips reads as zeros, never as stale bytes.
class RingBufferMemoryFileData : public MemoryFileData
{
public:
    RingBufferMemoryFileData(MemoryLabel label, uint32_t blockSize);
    ~RingBufferMemoryFileData() override;

    bool LockData(void**) override { return false; }
    void UnlockData(void*) override {}
    uint64_t Read(uint64_t offset, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t offset, uint64_t size, const void* source) override;
    void SetLength(uint64_t) override {}
    uint64_t GetSize() override;

    void SetBlocking(bool on);
    // Drops the blocks that end before `offset`; one that ends exactly there stays.
    void ReleaseBefore(uint64_t offset);

    static constexpr uint32_t kMaxBlocksHeldWhileBlocking = 7;

private:
    uint8_t* TakeBlock();

    uint64_t m_BaseOffset;
    dynamic_array<uint8_t*> m_Active;
    dynamic_array<uint8_t*> m_Spare;
    uint64_t m_Held;
    uint32_t m_BlockSize;
    std::atomic<bool> m_Closed;
    std::atomic<bool> m_NonBlocking;
    Semaphore m_Semaphore;
};
