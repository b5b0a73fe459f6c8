#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/Transfer/CacheReaderBase.h"

// Reads a byte range of a block source through one locked block at a time.
// Values that lie wholly in the locked block are copied on an inline fast
// path; everything else goes through Read, which checks the range first.
//
// The first range error (outside the source, outside the range, a block the
// source could not fill, a count that the remaining bytes cannot hold) logs
// "The file '<path>' is corrupted! Remove it and launch kemra again!\n[Position
// out of bounds!]" and raises the out-of-range flag; from then on every
// slow-path read yields zeros without moving, repositioning is refused and
// nothing more is logged. Callers detect the damage through the final
// position (End) or IsOutOfRange.
//
// Borrows the source, which must outlive the reader.
// Thread safety: one thread at a time.
class CachedReader
{
public:
    static constexpr size_t kNoBlock = ~(size_t)0;

    CachedReader();
    ~CachedReader();
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    // Reads [rangeStart, rangeStart + rangeSize) of `source`, positioned at
    // rangeStart. A reader that still holds the block of rangeStart in the
    // same source (see Finish) goes on with it instead of locking it again:
    // the objects of a bulk load follow one another in one block, so that
    // case is answered here, without a division or a call to the source.
    void InitRead(CacheReaderBase& source, uint64_t rangeStart, uint64_t rangeSize)
    {
        const uint64_t heldBytes = (uint64_t)(m_BlockEnd - m_CacheStart);
        if (m_Source == &source && m_Block != kNoBlock && rangeStart >= m_BlockBase &&
            rangeStart - m_BlockBase < heldBytes)
            InitReadInHeldBlock(rangeStart, rangeSize, heldBytes);
        else
            InitReadLocking(source, rangeStart, rangeSize);
    }
    // Checks the final position, unlocks the block and answers the position.
    uint64_t End();
    // End, but the block stays locked, for the next range that starts in it.
    // The owner of the source calls ReleaseBlock before anything else locks
    // blocks of that source: a source may refill a block another reader holds.
    uint64_t Finish()
    {
        const uint64_t position = GetPosition();
        CheckRange(position, 0);
        return position;
    }
    void ReleaseBlock() { UnlockBlock(); }
    // Exchanges everything with `other`: source, locked block, position, range
    // and the out-of-range flag. A reader of another transfer kind can so go
    // on over the same range and hand the state back, a range error included.
    void Swap(CachedReader& other);

    // Fast path for values of 1 to 8 bytes.
    template<class T>
    void Read(T& value)
    {
        if (m_Current + sizeof(T) <= m_CacheEnd)
        {
            memcpy(&value, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            Read(&value, sizeof(T));
    }
    // Positioned read for the type-tree reader: leaves the position after the value.
    template<class T>
    void ReadAt(T& value, uint64_t position)
    {
        if (m_Block != kNoBlock && position >= BlockBase() && position - BlockBase() + sizeof(T) <= (size_t)(m_CacheEnd - m_CacheStart))
        {
            m_Current = m_CacheStart + (position - BlockBase());
            memcpy(&value, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
        {
            UpdateReadCache(position);
            Read(&value, sizeof(T));
        }
    }
    // At most one block of bytes.
    void Read(void* destination, size_t size);
    // Any number of bytes; whole blocks go straight from the source. Bytes
    // that lie wholly in the locked block (a string's, a small array's) are
    // copied here without a call.
    void ReadRaw(void* destination, size_t size)
    {
        if (size != 0 && m_Current + size <= m_CacheEnd)
        {
            memcpy(destination, m_Current, size);
            m_Current += size;
        }
        else
            ReadRawAcrossBlocks(destination, size);
    }
    void Skip(uint64_t size);
    // To the next multiple of 4 (block sizes are multiples of 4).
    void Align()
    {
        size_t offset = (size_t)(m_Current - m_CacheStart);
        m_Current = m_CacheStart + ((offset + 3) & ~(size_t)3);
    }
    // Positions at the absolute `position`.
    void UpdateReadCache(uint64_t position);

    // For a reader of many small values at once: the unread bytes of the
    // locked block start at BlockCursor(), BytesInBlock() of them (Read's own
    // fast path reads from there too), and SkipInBlock moves on over bytes
    // already taken from it.
    const uint8_t* BlockCursor() const { return m_Current; }
    size_t BytesInBlock() const { return m_Current < m_CacheEnd ? (size_t)(m_CacheEnd - m_Current) : 0; }
    bool IsAlignedInBlock() const { return ((size_t)(m_Current - m_CacheStart) & 3) == 0; }
    void SkipInBlock(size_t bytes) { m_Current += bytes; }

    uint64_t GetPosition() const { return (uint64_t)(m_Current - m_CacheStart) + BlockBase(); }
    // Bytes between the position and the end of what may be read (the range,
    // cut at the source's length); 0 at or past it.
    uint64_t GetBytesLeft() const;
    // False, as a range error, when `count` values of at least `minimumBytes`
    // each cannot fit in what is left; also false once the flag is set. A
    // count that fits in the rest of the locked block, when that rest lies
    // inside the range and the source, is answered here; every other case
    // takes the checking path.
    bool CheckCount(uint64_t count, uint64_t minimumBytes)
    {
        if (m_Current <= m_CountLimit)
        {
            const uint64_t inBlock = (uint64_t)(m_CountLimit - m_Current);
            if (count <= inBlock && count * minimumBytes <= inBlock)
                return true;
        }
        return CheckCountAndReport(count, minimumBytes);
    }
    // False once the flag is set; logs and sets it when [position, position +
    // size) leaves the source or the range. The answer for bytes inside
    // both is given here; every other case takes the checking path.
    bool CheckRange(uint64_t position, uint64_t size)
    {
        if (!m_OutOfRange && m_Source != nullptr && position >= m_RangeStart && position <= m_RangeEnd &&
            size <= m_RangeEnd - position && position + size <= m_SourceLength)
            return true;
        return CheckRangeAndReport(position, size);
    }
    bool IsOutOfRange() const { return m_OutOfRange; }

    CacheReaderBase* GetCacheReader() const { return m_Source; }
    uint64_t GetRangeStart() const { return m_RangeStart; }
    uint64_t GetRangeEnd() const { return m_RangeEnd; }
    size_t GetCacheSize() const { return m_CacheSize; }

    // Bulk-data addresses handed over by the serialized-file reader for class
    // transfers that read from a resource image; not interpreted here.
    void SetResourceImage(const void* first, const void* second, const void* third)
    {
        m_ResourceImage[0] = first;
        m_ResourceImage[1] = second;
        m_ResourceImage[2] = third;
    }
    const void* GetResourceImage(int index) const { return m_ResourceImage[index]; }

private:
    // InitRead within the held block, which holds rangeStart: the source, its
    // block size and its length are those of the read that locked it
    // (sources keep them while they are read). The flag is then clear, the
    // source set, the block's usable end at or before the range's end and
    // rangeStart inside the range: of what UpdateCountLimit and
    // CheckRange(rangeStart, 0) test, only the source's length is left.
    void InitReadInHeldBlock(uint64_t rangeStart, uint64_t rangeSize, uint64_t heldBytes)
    {
        const uint64_t rangeEnd = RangeEnd(rangeStart, rangeSize);
        m_RangeStart = rangeStart;
        m_RangeEnd = rangeEnd;
        m_OutOfRange = false;
        const uint64_t endInBlock = rangeEnd - m_BlockBase < heldBytes ? rangeEnd - m_BlockBase : heldBytes;
        m_CacheEnd = m_CacheStart + endInBlock;
        m_CountLimit = m_BlockBase + endInBlock <= m_SourceLength ? m_CacheEnd : nullptr;
        if (rangeStart <= m_SourceLength)
            m_Current = m_CacheStart + (rangeStart - m_BlockBase);
        else
        {
            m_Current = m_CacheStart;
            CheckRangeAndReport(rangeStart, 0);
        }
    }
    // Called whenever the block, the range, the source or the flag change.
    void UpdateCountLimit()
    {
        const uint64_t cacheEndPosition = (uint64_t)(m_CacheEnd - m_CacheStart) + m_BlockBase;
        m_CountLimit = !m_OutOfRange && m_Source != nullptr && cacheEndPosition <= m_RangeEnd &&
                cacheEndPosition <= m_SourceLength
            ? m_CacheEnd
            : nullptr;
    }
    void InitReadLocking(CacheReaderBase& source, uint64_t rangeStart, uint64_t rangeSize);
    static uint64_t RangeEnd(uint64_t rangeStart, uint64_t rangeSize)
    {
        return rangeStart + rangeSize < rangeStart ? ~(uint64_t)0 : rangeStart + rangeSize;
    }
    // ReadRaw of bytes the locked block does not hold whole.
    void ReadRawAcrossBlocks(void* destination, size_t size);
    bool CheckRangeAndReport(uint64_t position, uint64_t size);
    bool CheckCountAndReport(uint64_t count, uint64_t minimumBytes);
    uint64_t BlockBase() const { return m_BlockBase; }
    void LockBlock(size_t block);
    void UnlockBlock();
    // The corruption message (unless already reported) and the flag.
    void ReportOutOfRange();
    void LogOutOfRange() const;
    // Copies what the locked block holds of [position, position + size), all
    // of it lying in that block; false, as a range error, when the block is short.
    bool CopyFromBlock(void* destination, uint64_t position, size_t size);

    uint8_t* m_Current;
    uint8_t* m_CacheStart;
    uint8_t* m_CacheEnd;
    // The end of the locked block as the source handed it out (m_CacheEnd
    // may be cut at the range's end).
    uint8_t* m_BlockEnd;
    // m_CacheEnd while every byte before it lies inside the range and the
    // source and no range error was raised, else null: the counts that fit
    // before it are answered by one comparison.
    const uint8_t* m_CountLimit;
    CacheReaderBase* m_Source;
    size_t m_Block;
    // The position of the locked block's first byte, 0 with none: every
    // position the reader answers is counted from it.
    uint64_t m_BlockBase;
    size_t m_CacheSize;
    uint64_t m_RangeStart;
    uint64_t m_RangeEnd;
    // The source's length, taken at InitRead: sources keep their length while
    // they are read, and the range checks of every value ask for it.
    uint64_t m_SourceLength;
    bool m_OutOfRange;
    const void* m_ResourceImage[3];
};

// Copies [position, position + size) of `source` into `destination` block by
// block, locking each in turn.
void ReadFromCacheReader(CacheReaderBase& source, void* destination, uint64_t position, size_t size);
