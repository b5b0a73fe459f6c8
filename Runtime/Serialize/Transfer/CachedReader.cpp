/*
 * Turns reads of a byte range into copies out of one locked block, moving the lock as the position
 * advances. The position is not stored: it is the block's base plus the cursor's distance from the
 * block's start, so base, start and cursor must change together. A slow read checks the range,
 * lets UpdateReadCache lock the right block, then copies through CopyFromBlock, which catches
 * short blocks. Without a source, set by InitRead or taken over by Swap, range checks fail.
 * ReadFromCacheReader stands apart: it shares none of this state and pairs its own locks.
 */
#include "Runtime/Serialize/Transfer/CachedReader.h"

#include <algorithm>

#include "Runtime/Core/LogAssert.h"

namespace
{
// Stands in for a block the source handed out as null, so that position
// arithmetic never starts from a null pointer.
uint8_t s_NoBytes[4];

constexpr int32_t kCorruptFileLogMode = 0x8011;
}

CachedReader::CachedReader()
    : m_Current(s_NoBytes), m_CacheStart(s_NoBytes), m_CacheEnd(s_NoBytes), m_BlockEnd(s_NoBytes), m_CountLimit(nullptr), m_Source(nullptr), m_Block(kNoBlock),
      m_BlockBase(0), m_CacheSize(0), m_RangeStart(0), m_RangeEnd(0), m_SourceLength(0), m_OutOfRange(false), m_ResourceImage{nullptr, nullptr, nullptr}
{
}

CachedReader::~CachedReader()
{
    UnlockBlock();
}

void CachedReader::InitReadLocking(CacheReaderBase& source, uint64_t rangeStart, uint64_t rangeSize)
{
    const size_t cacheSize = source.GetCacheSize();
    // With 16-byte blocks, a range starting at 40 lies in block 2, at offset 8.
    const size_t block = (size_t)(rangeStart / cacheSize);
    // An empty block (a read that failed) is never kept: the next lock reads again.
    const bool keep = m_Source == &source && m_Block == block && m_CacheSize == cacheSize && m_BlockEnd != m_CacheStart;
    // Must run before m_Source is replaced, since the old block has to be unlocked on the source
    // that locked it.
    if (!keep)
        UnlockBlock();
    m_Source = &source;
    m_CacheSize = cacheSize;
    m_SourceLength = source.GetFileLength();
    m_RangeStart = rangeStart;
    m_RangeEnd = RangeEnd(rangeStart, rangeSize);
    m_OutOfRange = false;
    if (keep)
    {
        // The previous range may have cut the end, so the block's full extent is restored before
        // the new cut.
        m_CacheEnd = m_BlockEnd;
        m_Current = m_CacheStart;
    }
    else
        LockBlock(block);
    // Values past the range end in the first block must take the slow path,
    // where the range is checked.
    const uint64_t base = BlockBase();
    // For a 16-byte block at base 32 and a range end of 40, only the first 8 bytes stay on the
    // fast path.
    if (m_RangeEnd >= base && m_RangeEnd - base < (uint64_t)(m_CacheEnd - m_CacheStart))
        m_CacheEnd = m_CacheStart + (m_RangeEnd - base);
    // LockBlock computed the limit from the uncut end, so it is computed again.
    UpdateCountLimit();
    // The block of rangeStart is the one just locked: position in it, after
    // the same range check UpdateReadCache makes.
    if (CheckRange(rangeStart, 0))
        m_Current = m_CacheStart + (rangeStart - base);
}

// The lock moves with the block fields and the source is not called, so each block is still
// unlocked once, by the reader that now holds it.
void CachedReader::Swap(CachedReader& other)
{
    std::swap(m_Current, other.m_Current);
    std::swap(m_CacheStart, other.m_CacheStart);
    std::swap(m_CacheEnd, other.m_CacheEnd);
    std::swap(m_BlockEnd, other.m_BlockEnd);
    std::swap(m_CountLimit, other.m_CountLimit);
    std::swap(m_Source, other.m_Source);
    std::swap(m_Block, other.m_Block);
    std::swap(m_BlockBase, other.m_BlockBase);
    std::swap(m_CacheSize, other.m_CacheSize);
    std::swap(m_RangeStart, other.m_RangeStart);
    std::swap(m_RangeEnd, other.m_RangeEnd);
    std::swap(m_SourceLength, other.m_SourceLength);
    std::swap(m_OutOfRange, other.m_OutOfRange);
    for (int i = 0; i < 3; ++i)
        std::swap(m_ResourceImage[i], other.m_ResourceImage[i]);
}

uint64_t CachedReader::End()
{
    // The position must be taken first: unlocking resets base and cursor, after which it would
    // read as 0.
    const uint64_t position = Finish();
    UnlockBlock();
    return position;
}

void CachedReader::LockBlock(size_t block)
{
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    m_Source->LockCacheBlock(block, &start, &end);
    if (start == nullptr || end < start)
        start = end = s_NoBytes;
    m_Block = block;
    m_BlockBase = (uint64_t)block * m_CacheSize;
    m_CacheStart = start;
    m_CacheEnd = end;
    m_BlockEnd = end;
    m_Current = start;
    // The limit points into the block, so one left from the previous block would be compared with
    // a cursor in other memory.
    UpdateCountLimit();
}

void CachedReader::UnlockBlock()
{
    if (m_Block != kNoBlock && m_Source != nullptr)
        m_Source->UnlockCacheBlock(m_Block);
    m_Block = kNoBlock;
    m_BlockBase = 0;
    m_CacheStart = m_CacheEnd = m_BlockEnd = m_Current = s_NoBytes;
    UpdateCountLimit();
}

void CachedReader::ReportOutOfRange()
{
    if (m_OutOfRange)
        return;
    LogOutOfRange();
    m_OutOfRange = true;
    // With no limit, CheckCount falls through to the checking path, which refuses once the flag is
    // set.
    m_CountLimit = nullptr;
}

void CachedReader::LogOutOfRange() const
{
    const EngineString path = m_Source != nullptr ? m_Source->GetPathName() : EngineString();
    const EngineString message =
        FormatString("The file '%s' is corrupted! Remove it and launch kemra again!\n[Position out of bounds!]", path.c_str());
    LogString(message.c_str(), 0, __FILE__, __LINE__, kCorruptFileLogMode);
}

bool CachedReader::CheckRangeAndReport(uint64_t position, uint64_t size)
{
    if (m_OutOfRange)
        return false;
    // A sum that wraps is held at the highest value, so an oversized request cannot pass as a
    // small end position.
    const uint64_t end = position + size < position ? ~(uint64_t)0 : position + size;
    // All three tests run, each reporting on its own, before the flag is raised.
    int failures = 0;
    if (m_Source == nullptr || end > m_SourceLength)
        ++failures;
    if (end > m_RangeEnd)
        ++failures;
    if (position < m_RangeStart)
        ++failures;
    // With a source of 100 bytes and a range end of 80, 20 bytes at 90 end at 110 and fail two
    // tests, so the message is logged twice.
    for (int i = 0; i < failures; ++i)
        LogOutOfRange();
    m_OutOfRange = failures != 0;
    UpdateCountLimit();
    return !m_OutOfRange;
}

uint64_t CachedReader::GetBytesLeft() const
{
    if (m_Source == nullptr)
        return 0;
    const uint64_t limit = std::min(m_RangeEnd, m_SourceLength);
    const uint64_t position = GetPosition();
    return position < limit ? limit - position : 0;
}

bool CachedReader::CheckCountAndReport(uint64_t count, uint64_t minimumBytes)
{
    if (m_OutOfRange)
        return false;
    if (count == 0)
        return true;
    const uint64_t left = GetBytesLeft();
    // Keeps the division below from dividing by zero.
    if (minimumBytes == 0)
        minimumBytes = 1;
    // Dividing avoids the overflow that count * minimumBytes could hit: with 10 bytes left and 4
    // per value, 10 / 4 = 2, so a count of 3 is refused.
    if (count > left / minimumBytes)
    {
        ReportOutOfRange();
        return false;
    }
    return true;
}

void CachedReader::UpdateReadCache(uint64_t position)
{
    // On refusal both the block and the cursor stay as they were.
    if (!CheckRange(position, 0))
        return;
    // A position on a boundary belongs to the following block: 16 with 16-byte blocks gives block
    // 1, offset 0.
    const size_t block = (size_t)(position / m_CacheSize);
    if (block != m_Block)
    {
        UnlockBlock();
        LockBlock(block);
    }
    m_Current = m_CacheStart + (position - BlockBase());
}

bool CachedReader::CopyFromBlock(void* destination, uint64_t position, size_t size)
{
    const uint64_t offset = position - BlockBase();
    const uint64_t available = (uint64_t)(m_CacheEnd - m_CacheStart);
    // The offset is tested first so that the subtraction cannot wrap.
    if (offset > available || available - offset < size)
    {
        // The source handed out less than the range check allows: a read
        // that failed or a file that shrank. Never the old bytes.
        ReportOutOfRange();
        return false;
    }
    memcpy(destination, m_CacheStart + offset, size);
    m_Current = m_CacheStart + offset + size;
    return true;
}

void CachedReader::Read(void* destination, size_t size)
{
    if (size == 0)
        return;
    const uint64_t position = GetPosition();
    // The whole size is checked before any byte is copied, so a value that crosses the range's end
    // is not read in part.
    if (m_OutOfRange || !CheckRange(position, size))
    {
        memset(destination, 0, size);
        return;
    }
    UpdateReadCache(position);
    const uint64_t blockEnd = BlockBase() + m_CacheSize;
    // With 16-byte blocks, 4 bytes at position 14 split into 2 from this block and 2 from the
    // next.
    const size_t first = (size_t)std::min<uint64_t>(size, blockEnd - position);
    if (!CopyFromBlock(destination, position, first))
    {
        memset(destination, 0, size);
        m_Current = m_CacheStart + (position - BlockBase());
        return;
    }
    if (first == size)
        return;
    // The value straddles two blocks: the rest starts the next one.
    UpdateReadCache(position + first);
    // A failure here also clears the part copied from the first block, so the caller gets the
    // whole value or zeros.
    if (!CopyFromBlock(static_cast<uint8_t*>(destination) + first, position + first, size - first))
        memset(destination, 0, size);
}

void CachedReader::ReadRawAcrossBlocks(void* destination, size_t size)
{
    if (size == 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t position = GetPosition();
    if (m_OutOfRange || !CheckRange(position, size))
    {
        memset(out, 0, size);
        return;
    }
    // With 16-byte blocks, 40 bytes from position 14 become a head of 2, a direct read of 32 and a
    // tail of 6. Starting on a boundary, the head is a full block.
    const uint64_t requestEnd = position + size;
    // Up to the next block boundary through the block.
    const size_t head = (size_t)std::min<uint64_t>(size, (position / m_CacheSize + 1) * m_CacheSize - position);
    Read(out, head);
    position += head;
    size_t done = head;
    // Whole blocks straight from the source.
    const uint64_t directEnd = std::min(requestEnd, m_SourceLength);
    if (!m_OutOfRange && directEnd > position && directEnd - position >= m_CacheSize)
    {
        const size_t direct = (size_t)((directEnd - position) / m_CacheSize * m_CacheSize);
        if (!m_Source->DirectRead(out + done, position, direct))
        {
            // Clears everything after the head, including what the failed read did deliver.
            memset(out + done, 0, size - done);
            ReportOutOfRange();
            return;
        }
        position += direct;
        done += direct;
        // DirectRead does not move the cursor, so it is placed behind the bytes just taken before
        // the tail is read.
        UpdateReadCache(position);
    }
    // The rest block by block.
    while (done < size)
    {
        // A chunk stays within the one block that Read accepts. After a range error Read fills
        // with zeros, so the loop still covers the whole destination.
        const size_t chunk = std::min(size - done, m_CacheSize);
        Read(out + done, chunk);
        done += chunk;
    }
}

void CachedReader::Skip(uint64_t size)
{
    // The cursor can stand past a cut end, for instance after Align, and the difference would then
    // wrap to a huge value. Landing exactly on the end keeps this block; the next read moves on.
    if (m_Current <= m_CacheEnd && size <= (uint64_t)(m_CacheEnd - m_Current))
    {
        m_Current += size;
        return;
    }
    const uint64_t position = GetPosition();
    const uint64_t target = position + size < position ? ~(uint64_t)0 : position + size;
    UpdateReadCache(target);
}

void ReadFromCacheReader(CacheReaderBase& source, void* destination, uint64_t position, size_t size)
{
    // Needed because end - 1 below would wrap for an empty read at position 0.
    if (size == 0)
        return;
    const size_t blockSize = source.GetCacheSize();
    const uint64_t end = position + size;
    uint8_t* out = static_cast<uint8_t*>(destination);
    // Using end - 1 keeps a read that ends on a boundary from locking the block after it: 16 bytes
    // at 0 with 16-byte blocks touch block 0 only.
    for (size_t block = (size_t)(position / blockSize); block <= (size_t)((end - 1) / blockSize); ++block)
    {
        uint8_t* start = nullptr;
        uint8_t* blockEnd = nullptr;
        source.LockCacheBlock(block, &start, &blockEnd);
        const uint64_t base = (uint64_t)block * blockSize;
        const uint64_t from = std::max(position, base);
        const uint64_t to = std::min(end, base + blockSize);
        const uint64_t available = start != nullptr && blockEnd > start ? (uint64_t)(blockEnd - start) : 0;
        // What the block could not hand out reads as zeros.
        const uint64_t validTo = std::min(to, base + available);
        if (validTo > from)
            memcpy(out + (from - position), start + (from - base), (size_t)(validTo - from));
        // If the block at 16 hands out 4 bytes, a request for 18 to 30 copies 18 and 19 and zeroes
        // from 20. A request starting at 24 copies nothing, and the max keeps the zeros from
        // starting before it.
        if (to > std::max(from, validTo))
            memset(out + (std::max(from, validTo) - position), 0, (size_t)(to - std::max(from, validTo)));
        // Runs for empty blocks too, so every lock is matched by an unlock.
        source.UnlockCacheBlock(block);
    }
}
