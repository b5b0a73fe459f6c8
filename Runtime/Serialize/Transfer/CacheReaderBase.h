#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/StringUtilities.h"

// A source of serialized bytes handed out one block at a time by block index.
// CachedReader sits on top and keeps at most one block locked.
// Thread safety: a source belongs to the thread that reads through it.
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    // Copies `size` bytes at absolute `position` straight into `destination`,
    // bypassing the blocks. False when not all of them could be read; the
    // bytes that were not read are then zero.
    virtual bool DirectRead(void* destination, uint64_t position, size_t size) = 0;
    // Makes block `block` available: [*start, *end) are its valid bytes. A
    // block that cannot be had (a failed read, an index at or past the end of
    // the data) comes back empty, *end == *start, never with stale bytes.
    virtual void LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(size_t block) = 0;
    // Block size in bytes, a multiple of 4.
    virtual size_t GetCacheSize() const = 0;
    // The name used in messages.
    virtual EngineString GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // The whole content when it is one piece of memory; otherwise logs
    // "GetAddressOfMemory called on CacheReaderBase which does not support it"
    // and returns null.
    virtual const void* GetAddressOfMemory() const;
};

// A sink of serialized bytes, filled one block at a time by block index.
// Thread safety: a sink belongs to the thread that writes through it.
class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    // The writer finished at `size` bytes; false when the sink cannot keep them.
    virtual bool CompleteWriting(size_t size) = 0;
    // Makes block `block` writable: [*start, *end) is the whole block. Returns
    // the number of blocks now locked.
    virtual int LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(size_t block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual EngineString GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // Every sink logs "GetAddressOfMemory called on CacheWriterBase which does
    // not support it" and returns null.
    virtual void* GetAddressOfMemory();
};
