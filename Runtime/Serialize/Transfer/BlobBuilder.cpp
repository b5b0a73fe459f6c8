/*
 * Lays out structures in one growing buffer, tracking nested blocks on a stack. Init binds the
 * buffer and fixes offset width and byte order; after that Append pushes a block, and writes land
 * at the top block's cursor until PopBlock uncovers the one below. WriteOffsetPtr computes its
 * target from the blob's current end, before the target exists, so the target's Append must follow
 * with the same alignment and no other Append between. ReduceDuplicate belongs after the target is
 * fully written, because it compares everything up to the blob's end.
 */
#include "Runtime/Serialize/Transfer/BlobBuilder.h"

#include <cstring>

#include "Runtime/Core/LogAssert.h"

namespace
{
size_t RoundUp(size_t value, size_t alignment)
{
    // Holds only for a power of two, whose mask clears the low bits: 13 with alignment 8 gives 20
    // & ~7 = 16, and 16 stays 16.
    return (value + alignment - 1) & ~(alignment - 1);
}
} // namespace

BlobBuilder::BlobBuilder()
    : m_Blob(nullptr), m_TargetPlatform(kNoTargetPlatform), m_AllocateNext(true),
      m_ShareDuplicates(false), m_WideOffsets(false), m_SwapEndian(false)
{
}

void BlobBuilder::Init(BlobData& blob, uint32_t transferFlags, int targetPlatform)
{
    m_Flags = transferFlags;
    m_Blob = &blob;
    m_TargetPlatform = targetPlatform;
    m_AllocateNext = true;
    m_ShareDuplicates = false;
    m_WideOffsets = targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25;
    m_SwapEndian = (transferFlags & kSwapEndianFlag) != 0;
    m_Blocks.clear();
}

void BlobBuilder::Append(size_t size, const void* source, size_t alignment)
{
    size_t position = RoundUp(m_Blob->size(), alignment);
    m_Blocks.push_back(Block{position, 0, source, size});
    m_Blob->resize_initialized(position + size, 0, true);
    // The request for a new block is used up here; WriteOffsetPtr with a target raises it again.
    m_AllocateNext = false;
}

void BlobBuilder::PopBlock()
{
    if (!m_Blocks.empty())
        m_Blocks.pop_back();
}

size_t BlobBuilder::CursorPosition() const
{
    const Block& top = m_Blocks.back();
    return top.position + top.cursor;
}

void BlobBuilder::WriteBytes(const void* bytes, size_t size)
{
    // The empty test comes first because back() on an empty deque is undefined.
    if (m_Blocks.empty() || m_Blocks.back().cursor + size > m_Blocks.back().size)
    {
        LogString("BlobBuilder: value written past the end of its block", 0, __FILE__, __LINE__, kLogModeAssert);
        return;
    }
    Block& top = m_Blocks.back();
    memcpy(m_Blob->data() + top.position + top.cursor, bytes, size);
    top.cursor += size;
}

void BlobBuilder::StoreOffset(size_t at, int64_t offset)
{
    // The wide form is one 64-bit value: a backward (negative) offset carries
    // its sign in the high word, so a 64-bit reader gets the same distance.
    if (m_WideOffsets)
    {
        if (m_SwapEndian)
            SwapEndianBytes(offset);
        memcpy(m_Blob->data() + at, &offset, 8);
    }
    else
    {
        int32_t narrow = (int32_t)offset;
        if (m_SwapEndian)
            SwapEndianBytes(narrow);
        memcpy(m_Blob->data() + at, &narrow, 4);
    }
}

void BlobBuilder::WriteOffsetPtr(bool hasTarget, OffsetPtrRecord* out, size_t alignment)
{
    const size_t width = m_WideOffsets ? 8 : 4;
    m_AllocateNext = hasTarget;
    if (m_Blocks.empty() || m_Blocks.back().cursor + width > m_Blocks.back().size)
    {
        LogString("BlobBuilder: offset pointer written past the end of its block", 0, __FILE__, __LINE__, kLogModeAssert);
        return;
    }
    const size_t pointer = CursorPosition();
    const size_t target = RoundUp(m_Blob->size(), alignment);
    // A pointer at 8 in a 20-byte blob with alignment 16 gets target 32 and stores 24.
    StoreOffset(pointer, hasTarget ? (int64_t)target - (int64_t)pointer : 0);
    if (out != nullptr)
        *out = hasTarget ? OffsetPtrRecord{pointer, target, m_Blob->size()} : OffsetPtrRecord{kNoTarget, kNoTarget, kNoTarget};
    m_Blocks.back().cursor += width;
}

void BlobBuilder::ReduceDuplicate(const OffsetPtrRecord& record, size_t alignment)
{
    const size_t target = record.targetPosition;
    if (!m_ShareDuplicates || target == kNoTarget || target == 0 || target > m_Blob->size())
        return;
    // The copy is taken to run to the blob's end, so data nested below the target is compared and
    // dropped with it.
    const size_t length = m_Blob->size() - target;
    const size_t keep = record.previousSize;
    const uint8_t* data = m_Blob->data();
    // A candidate must lie wholly in the bytes that stay: one that runs into the
    // new copy (a periodic pattern matches itself shifted) would lose its tail
    // when the copy is dropped.
    for (size_t candidate = 0; candidate < target && candidate + length <= keep; candidate += alignment)
    {
        if (memcmp(data + candidate, data + target, length) == 0)
        {
            // Sharing points backward: a pointer at 40 with its match at 16 stores -24.
            StoreOffset(record.pointerPosition, (int64_t)candidate - (int64_t)record.pointerPosition);
            // Cutting to the size before the padding removes the padding along with the copy.
            m_Blob->resize_uninitialized(keep);
            return;
        }
    }
}
