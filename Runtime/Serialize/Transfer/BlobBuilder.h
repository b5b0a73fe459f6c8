#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

typedef dynamic_array<uint8_t, 16> BlobData;

// Writes constant structures into one contiguous blob in which every pointer
// is an offset relative to the pointer's own position, so the blob can be
// copied or loaded as a whole. The structures' blob-transfer functions drive
// it: Append a block for each structure or pointed-to array, write its values,
// WriteOffsetPtr for each pointer member, PopBlock when the structure is done.
//
// Append may move the blob's storage, so everything is written by blob
// position, never through an address kept across calls. Borrows the blob,
// which must outlive the builder.
// Thread safety: one thread.
class BlobBuilder : public TransferBase
{
public:
    // Where an offset pointer was written, for ReduceDuplicate: the pointer's
    // position, its target's position and the blob size before the target's
    // alignment padding. All kNoTarget for a null pointer.
    struct OffsetPtrRecord
    {
        size_t pointerPosition;
        size_t targetPosition;
        size_t previousSize;
    };
    static constexpr size_t kNoTarget = 0xfffff;
    static constexpr int kNoTargetPlatform = -2;
    static constexpr uint32_t kSwapEndianFlag = 0x200;

    BlobBuilder();

    // Starts over on `blob` (not cleared). Transfer flag 0x200 writes values
    // byte-swapped; target platforms 19, 24 and 25 take 8-byte offsets.
    void Init(BlobData& blob, uint32_t transferFlags, int targetPlatform = kNoTargetPlatform);

    // A new block of `size` zero bytes at the blob's end rounded up to
    // `alignment` (a power of two); it becomes the block being written.
    void Append(size_t size, const void* source, size_t alignment);
    // Ends the block being written; the one below it continues.
    void PopBlock();

    // Stores `value` at the write cursor of the current block (byte-swapped
    // when swapping) and advances the cursor. A value that does not fit in the
    // block is refused with an assertion.
    template<class T>
    void WriteValue(T value)
    {
        if (m_SwapEndian)
            SwapEndianBytes(value);
        WriteBytes(&value, sizeof(T));
    }

    // Writes the offset from the cursor to the blob's end rounded up to
    // `alignment` (where the target will be appended), or 0 without a target,
    // and advances by the offset width. The next transfer appends a new block
    // only when there is a target. Fills `out` when given.
    void WriteOffsetPtr(bool hasTarget, OffsetPtrRecord* out, size_t alignment);

    // With duplicate sharing on: when the bytes just appended for the pointer
    // of `record` already occur earlier in the blob, at a multiple of
    // `alignment` and wholly before the new copy, points the pointer there and
    // drops the copy.
    void ReduceDuplicate(const OffsetPtrRecord& record, size_t alignment);

    // The builder reports no transfer flags to the structures it writes.
    uint32_t GetFlags() const { return 0; }
    BlobBuilder& GetTransfer() { return *this; }

    bool ShouldAllocateNext() const { return m_AllocateNext; }
    void SetShareDuplicates(bool share) { m_ShareDuplicates = share; }
    bool UsesWideOffsets() const { return m_WideOffsets; }
    bool IsSwapping() const { return m_SwapEndian; }
    size_t BlockDepth() const { return m_Blocks.size(); }
    // Position in the blob of the current block's write cursor.
    size_t CursorPosition() const;

private:
    struct Block
    {
        size_t position;
        size_t cursor;
        const void* source;
        size_t size;
    };

    void WriteBytes(const void* bytes, size_t size);
    // Stores `offset` at blob position `at` in the blob's byte order and width.
    void StoreOffset(size_t at, int64_t offset);

    BlobData* m_Blob;
    int m_TargetPlatform;
    bool m_AllocateNext;
    bool m_ShareDuplicates;
    bool m_WideOffsets;
    bool m_SwapEndian;
    std::deque<Block, stl_allocator<Block, kMemSerialization>> m_Blocks;
};
