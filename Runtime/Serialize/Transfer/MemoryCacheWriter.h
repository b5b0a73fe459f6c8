#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/CacheReaderBase.h"

// Writes into a byte vector in 256-byte blocks, growing it geometrically.
// Borrows the vector.
class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kCacheSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& data) : m_Data(data), m_LockCount(0) {}
    ~MemoryCacheWriter() override {}

    // The vector becomes exactly `size` bytes and its capacity is trimmed.
    bool CompleteWriting(size_t size) override;
    int LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(size_t block) override;
    size_t GetCacheSize() const override { return kCacheSize; }
    EngineString GetPathName() const override { return EngineString("MemoryStream"); }
    uint64_t GetFileLength() const override { return m_Data.size(); }

private:
    dynamic_array<uint8_t>& m_Data;
    int m_LockCount;
};

// Writes into separate 256-byte blocks (16-aligned, the writer's label),
// which it owns and frees.
class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kCacheSize = 256;

    explicit BlockMemoryCacheWriter(MemoryLabel label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Keeps exactly size / 256 + 1 blocks.
    bool CompleteWriting(size_t size) override;
    int LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(size_t block) override;
    size_t GetCacheSize() const override { return kCacheSize; }
    EngineString GetPathName() const override { return EngineString("MemoryStream"); }
    uint64_t GetFileLength() const override { return m_Length; }

    uint8_t* const* GetBlocks() const { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    uint64_t m_Length;
    int m_LockCount;
    MemoryLabel m_Label;
    dynamic_array<uint8_t*> m_Blocks;
};
