/*
 * Hands out runs of whole pages from one span of address space that is reserved inaccessible and
 * committed piece by piece. Two bitmaps, both under the mutex, describe the span: one marks pages
 * in use, the other marks the last page of each run, so a run's length needs no header in the
 * block. Allocate searches the first bitmap, maps the pages writable and then records them; Free
 * rebuilds the length from the second and maps the pages back to reserved. The near allocator
 * wraps one such range for the whole process.
 */
#include "Runtime/Core/ReservedAddressRange.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr int kReserveFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

void* MapBitmap(size_t bytes)
{
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

size_t BitmapBytes(size_t pages)
{
    // Rounds up to whole 64-bit words: 65 pages need 2 words, 16 bytes.
    return (pages + 63) / 64 * sizeof(uint64_t);
}
}

ReservedAddressRange::ReservedAddressRange(size_t size)
    : m_Base(nullptr)
    , m_PageSize((size_t)sysconf(_SC_PAGESIZE))
    , m_PageCount(0)
    , m_Used(nullptr)
    , m_RunEnd(nullptr)
    , m_CommittedPages(0)
{
    // Rounding up by remainder cannot overflow as adding a page first could. With 4096-byte pages,
    // 4097 bytes become 2 pages.
    const size_t pages = size / m_PageSize + (size % m_PageSize != 0 ? 1 : 0);
    if (pages == 0)
        return;
    void* base = mmap(nullptr, pages * m_PageSize, PROT_NONE, kReserveFlags, -1, 0);
    if (base == MAP_FAILED)
        return;
    // Anonymous mappings arrive zero-filled, so every page starts out free.
    m_Used = static_cast<uint64_t*>(MapBitmap(BitmapBytes(pages)));
    m_RunEnd = static_cast<uint64_t*>(MapBitmap(BitmapBytes(pages)));
    if (m_Used == nullptr || m_RunEnd == nullptr)
    {
        if (m_Used != nullptr)
            munmap(m_Used, BitmapBytes(pages));
        if (m_RunEnd != nullptr)
            munmap(m_RunEnd, BitmapBytes(pages));
        m_Used = m_RunEnd = nullptr;
        munmap(base, pages * m_PageSize);
        return;
    }
    // Set only once all three mappings exist, so a null base alone tells the other methods that
    // the range is empty.
    m_Base = static_cast<char*>(base);
    m_PageCount = pages;
}

ReservedAddressRange::~ReservedAddressRange()
{
    if (m_Base == nullptr)
        return;
    munmap(m_Base, m_PageCount * m_PageSize);
    munmap(m_Used, BitmapBytes(m_PageCount));
    munmap(m_RunEnd, BitmapBytes(m_PageCount));
}

void ReservedAddressRange::SetBits(uint64_t* bits, size_t first, size_t count, bool value)
{
    for (size_t page = first; page < first + count; ++page)
    {
        const uint64_t mask = uint64_t(1) << (page % 64);
        if (value)
            bits[page / 64] |= mask;
        else
            bits[page / 64] &= ~mask;
    }
}

size_t ReservedAddressRange::FindFreeRun(size_t pages) const
{
    size_t runStart = 0;
    size_t runLength = 0;
    size_t page = 0;
    while (page < m_PageCount)
    {
        // Whole words in use are skipped at once.
        if (page % 64 == 0 && m_Used[page / 64] == ~uint64_t(0))
        {
            // A full word also breaks a free run that reached the end of the word before it.
            runLength = 0;
            page += 64;
            continue;
        }
        if (TestBit(m_Used, page))
        {
            runLength = 0;
        }
        else
        {
            if (runLength == 0)
                runStart = page;
            if (++runLength == pages)
                return runStart;
        }
        ++page;
    }
    return m_PageCount;
}

void* ReservedAddressRange::Allocate(size_t size)
{
    if (size == 0 || m_Base == nullptr)
        return nullptr;
    const size_t pages = size / m_PageSize + (size % m_PageSize != 0 ? 1 : 0);
    MutexAutoLock lock(m_Mutex);
    // The committed count never exceeds the page count, so the subtraction cannot wrap. Enough
    // free pages may still be scattered, hence the search below.
    if (pages > m_PageCount - m_CommittedPages)
        return nullptr;
    const size_t first = FindFreeRun(pages);
    if (first == m_PageCount)
        return nullptr;
    char* start = m_Base + first * m_PageSize;
    // Mapped afresh in place: the pages are charged to the process now, so a
    // system without memory refuses here rather than on first touch.
    if (mmap(start, pages * m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
        return nullptr;
    // Recorded only after the mapping succeeded; a refused commit leaves the bitmaps and the count
    // as they were.
    SetBits(m_Used, first, pages, true);
    // Separates neighbouring runs: with runs on pages 0-1 and 2-4, the used bits are five ones in
    // a row, and only the end bits at 1 and 4 tell them apart.
    SetBits(m_RunEnd, first + pages - 1, 1, true);
    m_CommittedPages += pages;
    return start;
}

void ReservedAddressRange::Free(void* ptr)
{
    if (ptr == nullptr || !Contains(ptr))
        return;
    const size_t offset = static_cast<size_t>(static_cast<char*>(ptr) - m_Base);
    if (offset % m_PageSize != 0)
        return;
    MutexAutoLock lock(m_Mutex);
    const size_t first = offset / m_PageSize;
    // A run starts at a used page whose predecessor is free or ends another run. A pointer to a
    // later page of a run is ignored, and so is a start whose pages are already free.
    if (!TestBit(m_Used, first) || (first > 0 && TestBit(m_Used, first - 1) && !TestBit(m_RunEnd, first - 1)))
        return;
    size_t last = first;
    // Stops within the range, because every run in use has its end bit set.
    while (!TestBit(m_RunEnd, last))
        ++last;
    const size_t pages = last - first + 1;
    // Back to reserved, unbacked address space: the system takes the pages.
    mmap(m_Base + offset, pages * m_PageSize, PROT_NONE, kReserveFlags | MAP_FIXED, -1, 0);
    SetBits(m_Used, first, pages, false);
    SetBits(m_RunEnd, last, 1, false);
    m_CommittedPages -= pages;
}

bool ReservedAddressRange::Contains(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    // Needs no lock: base and page count do not change after construction.
    return m_Base != nullptr && p >= m_Base && p < m_Base + m_PageCount * m_PageSize;
}

size_t ReservedAddressRange::GetCommittedBytes() const
{
    MutexAutoLock lock(m_Mutex);
    return m_CommittedPages * m_PageSize;
}

ReservedAddressRange& NearLowLevelAllocator::GetRange()
{
    // Never destroyed: blocks may be freed from static destructors.
    alignas(ReservedAddressRange) static unsigned char storage[sizeof(ReservedAddressRange)];
    static ReservedAddressRange* range = new (storage) ReservedAddressRange(kNearRangeBytes);
    return *range;
}
