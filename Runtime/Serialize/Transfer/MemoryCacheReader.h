#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/CacheReaderBase.h"

// Reads a byte vector in 256-byte blocks. Borrows the vector, which must
// outlive the source and keep its size while it is read.
class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr size_t kCacheSize = 256;

    explicit MemoryCacheReader(const dynamic_array<uint8_t>& data) : m_Data(data), m_LockCount(0) {}
    ~MemoryCacheReader() override {}

    bool DirectRead(void* destination, uint64_t position, size_t size) override;
    // Outside the vector the block is empty.
    void LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(size_t block) override;
    size_t GetCacheSize() const override { return kCacheSize; }
    EngineString GetPathName() const override { return EngineString("MemoryStream"); }
    uint64_t GetFileLength() const override { return m_Data.size(); }
    const void* GetAddressOfMemory() const override { return m_Data.data(); }

    int GetLockCount() const { return m_LockCount; }

private:
    const dynamic_array<uint8_t>& m_Data;
    int m_LockCount;
};

// Reads data kept in separate blocks of one size (the last one may be
// partly used). Borrows the block list.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t* const* blocks, size_t blockCount, uint64_t totalSize, size_t blockSize)
        : m_Blocks(blocks), m_BlockCount(blockCount), m_TotalSize(totalSize), m_BlockSize(blockSize) {}
    ~MemoryCacherReadBlocks() override {}

    bool DirectRead(void* destination, uint64_t position, size_t size) override;
    void LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(size_t block) override { (void)block; }
    size_t GetCacheSize() const override { return m_BlockSize; }
    EngineString GetPathName() const override { return EngineString("none"); }
    uint64_t GetFileLength() const override { return m_TotalSize; }
    const void* GetAddressOfMemory() const override { return m_BlockCount != 0 ? m_Blocks[0] : nullptr; }

private:
    uint8_t* const* m_Blocks;
    size_t m_BlockCount;
    uint64_t m_TotalSize;
    size_t m_BlockSize;
};
