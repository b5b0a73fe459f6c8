/*
 * Carves blocks from one caller-supplied memory range, with free blocks kept in lists by size
 * class. Two levels of bitmaps tell which lists hold something, so an allocation finds a list with
 * bit scans, unlinks its head, splits off the surplus and marks the rest used. A free merges the
 * block with free neighbours before listing it again. Control and blocks share the range and refer
 * to each other by offset. A block's list follows from its size, so it must be unlinked before
 * that size changes.
 */
#include "Runtime/Core/tlsf.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Core/LogAssert.h"

static bool IsAligned(const void* ptr, size_t alignment)
{
    return (reinterpret_cast<uintptr_t>(ptr) & (alignment - 1)) == 0;
}

namespace
{
constexpr int kAlignSizeLog2 = 2;
constexpr size_t kAlignSize = size_t(1) << kAlignSizeLog2;
constexpr int kSlIndexCountLog2 = 5;
constexpr int kFlIndexMax = 30;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;

constexpr uint32_t kFreeBit = 1;
constexpr uint32_t kPrevFreeBit = 2;

// Only `size` is live in a used block; `prevPhys` belongs to the previous
// block's payload and is valid only while that block is free.
struct BlockHeader
{
    uint32_t prevPhys;
    uint32_t size;
    uint32_t nextFree;
    uint32_t prevFree;
};

struct Control
{
    // Offset 0 ends each free list. Its link fields absorb writes from RemoveFree and InsertFree,
    // which therefore need no test for a missing neighbour.
    BlockHeader null;
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    uint32_t blocks[kFlIndexCount][kSlIndexCount];
};

constexpr size_t kBlockOverhead = 4;
constexpr size_t kBlockStartOffset = 8;
// The smallest payload, 12 bytes, holds what a free block keeps there: nextFree, prevFree and, in
// its last word, the following block's prevPhys.
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - 4;
constexpr size_t kBlockSizeMax = size_t(1) << kFlIndexMax;
constexpr size_t kPoolOverhead = 2 * kBlockOverhead;
// The first block starts at 3184, 4 bytes before the end of Control, so its prevPhys overlaps the
// last entry of blocks. It must never be flagged as having a free predecessor, or MergePrev would
// read that entry as a link.
constexpr size_t kFirstBlockOffset = sizeof(Control) - kBlockOverhead;

static_assert(sizeof(BlockHeader) == 16, "block header");
static_assert(sizeof(Control) == 3188, "control structure");
static_assert(kTlsfMinCreateBytes == sizeof(Control) + kPoolOverhead + kBlockSizeMin, "lower bound");
static_assert(kTlsfMaxCreateBytes == sizeof(Control) + kPoolOverhead + kBlockSizeMax, "upper bound");

int Ffs(uint32_t word) { return word ? __builtin_ctz(word) : -1; }
int FlsSize(size_t size) { return size ? 63 - __builtin_clzll((unsigned long long)size) : -1; }

struct Heap
{
    Control* control;

    BlockHeader* At(uint32_t offset) const { return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(control) + offset); }
    uint32_t Off(const BlockHeader* block) const { return (uint32_t)(reinterpret_cast<const char*>(block) - reinterpret_cast<const char*>(control)); }
    bool IsNull(const BlockHeader* block) const { return block == &control->null; }
};

size_t Size(const BlockHeader* b) { return b->size & ~(kFreeBit | kPrevFreeBit); }
// Keeps the two flag bits already in the word, so a header made from raw memory needs its flags
// set explicitly. Sizes must be multiples of 4 or they would spill into the flags.
void SetSize(BlockHeader* b, size_t size) { b->size = (uint32_t)size | (b->size & (kFreeBit | kPrevFreeBit)); }
bool IsLast(const BlockHeader* b) { return Size(b) == 0; }
bool IsFree(const BlockHeader* b) { return b->size & kFreeBit; }
void SetFree(BlockHeader* b) { b->size |= kFreeBit; }
void SetUsed(BlockHeader* b) { b->size &= ~kFreeBit; }
bool IsPrevFree(const BlockHeader* b) { return b->size & kPrevFreeBit; }
void SetPrevFree(BlockHeader* b) { b->size |= kPrevFreeBit; }
void SetPrevUsed(BlockHeader* b) { b->size &= ~kPrevFreeBit; }

BlockHeader* FromPtr(const void* ptr) { return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) - kBlockStartOffset); }
void* ToPtr(BlockHeader* b) { return reinterpret_cast<char*>(b) + kBlockStartOffset; }
// Steps back 4 bytes because the next header begins with prevPhys, which lies in the last word of
// this payload.
BlockHeader* Next(BlockHeader* b) { return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(ToPtr(b)) + Size(b) - kBlockOverhead); }

size_t AlignUp(size_t x, size_t align) { return (x + (align - 1)) & ~(align - 1); }
size_t AlignDown(size_t x, size_t align) { return x - (x & (align - 1)); }
char* AlignPtr(char* ptr, size_t align) { return reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(ptr), align)); }

// Returns 0 for a request that cannot be served, which LocateFree turns into null. With 4-byte
// alignment, 5 becomes 8 and then the minimum 12, while 13 becomes 16.
size_t AdjustRequestSize(size_t size, size_t align)
{
    if (size == 0 || size >= kBlockSizeMax)
        return 0;
    size_t aligned = AlignUp(size, align);
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

// Below 128 bytes, class 0 is split into 4-byte steps, so 100 goes to list 25. From 128 up, the
// top bit picks the class and the next five bits the list: for 200 the top bit is 7, giving fl 7 -
// 6 = 1, and 200 >> 2 is 50, which without its leading 32 gives sl 18.
void MappingInsert(size_t size, int& fl, int& sl)
{
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = (int)(size / (kSmallBlockSize / kSlIndexCount));
        return;
    }
    fl = FlsSize(size);
    sl = (int)(size >> (fl - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
    fl -= kFlIndexShift - 1;
    // A pool of exactly the maximum size would land one class past the table.
    if (fl >= kFlIndexCount)
    {
        fl = kFlIndexCount - 1;
        sl = kSlIndexCount - 1;
    }
}

// Rounds up to the next list so that any block found there fits.
bool MappingSearch(size_t size, int& fl, int& sl)
{
    if (size >= kSmallBlockSize)
    {
        // Adds one less than the list's step: 260 lies in a class with 8-byte steps, becomes 267
        // and maps to the list starting at 264. Unrounded, it would map to the list starting at
        // 256, whose head might be too small.
        size += (size_t(1) << (FlsSize(size) - kSlIndexCountLog2)) - 1;
        int top = FlsSize(size) - (kFlIndexShift - 1);
        if (top >= kFlIndexCount)
            return false;
    }
    MappingInsert(size, fl, sl);
    return true;
}

// Takes the lowest non-empty list at or above sl in this class, else the lowest one of the next
// non-empty class. Updates fl and sl to the list found, because RemoveFree needs them to correct
// the head and the bitmaps.
BlockHeader* SearchSuitable(const Heap& h, int& fl, int& sl)
{
    uint32_t slMap = h.control->slBitmap[fl] & (~0u << sl);
    if (slMap == 0)
    {
        uint32_t flMap = fl + 1 < 32 ? h.control->flBitmap & (~0u << (fl + 1)) : 0;
        if (flMap == 0)
            return nullptr;
        fl = Ffs(flMap);
        slMap = h.control->slBitmap[fl];
    }
    sl = Ffs(slMap);
    return h.At(h.control->blocks[fl][sl]);
}

void RemoveFree(const Heap& h, BlockHeader* block, int fl, int sl)
{
    BlockHeader* prev = h.At(block->prevFree);
    BlockHeader* next = h.At(block->nextFree);
    next->prevFree = block->prevFree;
    prev->nextFree = block->nextFree;
    if (h.control->blocks[fl][sl] == h.Off(block))
    {
        h.control->blocks[fl][sl] = h.Off(next);
        if (h.IsNull(next))
        {
            h.control->slBitmap[fl] &= ~(1u << sl);
            if (h.control->slBitmap[fl] == 0)
                h.control->flBitmap &= ~(1u << fl);
        }
    }
}

void InsertFree(const Heap& h, BlockHeader* block, int fl, int sl)
{
    BlockHeader* current = h.At(h.control->blocks[fl][sl]);
    block->nextFree = h.Off(current);
    block->prevFree = 0;
    current->prevFree = h.Off(block);
    h.control->blocks[fl][sl] = h.Off(block);
    h.control->flBitmap |= 1u << fl;
    h.control->slBitmap[fl] |= 1u << sl;
}

void Remove(const Heap& h, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(Size(block), fl, sl);
    RemoveFree(h, block, fl, sl);
}

void Insert(const Heap& h, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(Size(block), fl, sl);
    InsertFree(h, block, fl, sl);
}

BlockHeader* LinkNext(const Heap& h, BlockHeader* block)
{
    BlockHeader* next = Next(block);
    next->prevPhys = h.Off(block);
    return next;
}

void MarkAsFree(const Heap& h, BlockHeader* block)
{
    BlockHeader* next = LinkNext(h, block);
    SetPrevFree(next);
    SetFree(block);
}

void MarkAsUsed(BlockHeader* block)
{
    SetPrevUsed(Next(block));
    SetUsed(block);
}

// The remainder needs 4 bytes of header and 12 of payload: a 116-byte block can be cut to 100, but
// a 112-byte one is kept whole.
bool CanSplit(const BlockHeader* block, size_t size)
{
    return Size(block) >= sizeof(BlockHeader) + size;
}

// Makes the surplus a free block that is on no list yet. Cutting 1000 bytes to 100 leaves 1000 -
// 104 = 896 for it. Its previous-free flag still holds old payload bits, so each caller must set
// or clear that flag.
BlockHeader* Split(const Heap& h, BlockHeader* block, size_t size)
{
    BlockHeader* remaining = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(ToPtr(block)) + size - kBlockOverhead);
    size_t remainingSize = Size(block) - (size + kBlockOverhead);
    SetSize(remaining, remainingSize);
    SetSize(block, size);
    MarkAsFree(h, remaining);
    return remaining;
}

// The swallowed block's size word becomes payload, hence the 4 extra bytes. The block after it
// gets a new prevPhys, but its previous-free flag is left as it was.
BlockHeader* Absorb(const Heap& h, BlockHeader* prev, BlockHeader* block)
{
    SetSize(prev, Size(prev) + Size(block) + kBlockOverhead);
    LinkNext(h, prev);
    return prev;
}

BlockHeader* MergePrev(const Heap& h, BlockHeader* block)
{
    if (IsPrevFree(block))
    {
        BlockHeader* prev = h.At(block->prevPhys);
        Remove(h, prev);
        block = Absorb(h, prev, block);
    }
    return block;
}

BlockHeader* MergeNext(const Heap& h, BlockHeader* block)
{
    BlockHeader* next = Next(block);
    if (IsFree(next))
    {
        Remove(h, next);
        block = Absorb(h, block, next);
    }
    return block;
}

// The block is still flagged free here, so the remainder is told that its predecessor is free;
// MarkAsUsed in PrepareUsed clears that again and must therefore come after the trim.
void TrimFree(const Heap& h, BlockHeader* block, size_t size)
{
    if (CanSplit(block, size))
    {
        BlockHeader* remaining = Split(h, block, size);
        LinkNext(h, block);
        SetPrevFree(remaining);
        Insert(h, remaining);
    }
}

// The surplus of a used block may border a free one, so it is merged before being listed. TrimFree
// needs no merge, since a free block has no free successor.
void TrimUsed(const Heap& h, BlockHeader* block, size_t size)
{
    if (CanSplit(block, size))
    {
        BlockHeader* remaining = Split(h, block, size);
        SetPrevUsed(remaining);
        remaining = MergeNext(h, remaining);
        Insert(h, remaining);
    }
}

BlockHeader* TrimFreeLeading(const Heap& h, BlockHeader* block, size_t size)
{
    BlockHeader* remaining = block;
    if (CanSplit(block, size))
    {
        // The new header takes 4 bytes of the gap: with a gap of 24 the front block keeps 20
        // payload bytes, and the new payload starts exactly 24 bytes further on.
        remaining = Split(h, block, size - kBlockOverhead);
        SetPrevFree(remaining);
        LinkNext(h, block);
        Insert(h, block);
    }
    return remaining;
}

BlockHeader* LocateFree(const Heap& h, size_t size)
{
    int fl = 0, sl = 0;
    if (size == 0 || !MappingSearch(size, fl, sl))
        return nullptr;
    BlockHeader* block = SearchSuitable(h, fl, sl);
    if (block == nullptr || h.IsNull(block))
        return nullptr;
    RemoveFree(h, block, fl, sl);
    return block;
}

void* PrepareUsed(const Heap& h, BlockHeader* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    TrimFree(h, block, size);
    MarkAsUsed(block);
    return ToPtr(block);
}

Heap HeapOf(tlsf_t tlsf)
{
    return Heap{static_cast<Control*>(tlsf)};
}
} // namespace

size_t tlsf_size()
{
    return sizeof(Control);
}

tlsf_t tlsf_create(void* memory, size_t bytes)
{
    if (bytes < kTlsfMinCreateBytes || bytes > kTlsfMaxCreateBytes)
    {
        ConsolePrintf("tlsf_create: Pool size must be between %u and %u bytes.\n", (unsigned)kTlsfMinCreateBytes, (unsigned)kTlsfMaxCreateBytes);
        return nullptr;
    }
    Control* control = static_cast<Control*>(memory);
    // Zeroed offsets all name the null block, so every list starts empty.
    memset(control, 0, sizeof(Control));
    Heap h{control};

    size_t poolBytes = AlignDown(bytes - sizeof(Control) - kPoolOverhead, kAlignSize);
    BlockHeader* block = h.At((uint32_t)kFirstBlockOffset);
    block->size = 0;
    SetSize(block, poolBytes);
    SetFree(block);
    SetPrevUsed(block);
    Insert(h, block);
    BlockHeader* sentinel = LinkNext(h, block);
    // A zero-sized block marked used ends the heap walk and stops MergeNext at the end of the
    // pool.
    sentinel->size = 0;
    SetUsed(sentinel);
    SetPrevFree(sentinel);
    return control;
}

void tlsf_destroy(tlsf_t)
{
}

void* tlsf_malloc(tlsf_t tlsf, size_t size)
{
    Heap h = HeapOf(tlsf);
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    return PrepareUsed(h, LocateFree(h, adjust), adjust);
}

void* tlsf_memalign(tlsf_t tlsf, size_t alignment, size_t size)
{
    Heap h = HeapOf(tlsf);
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    // Room for a free block in front of the aligned pointer, should the first
    // fit be misaligned.
    const size_t gapMinimum = sizeof(BlockHeader);
    // The alignment must be a power of two for the rounding masks. For 100 bytes aligned to 32,
    // the search asks for 148 rounded up to 160.
    size_t sizeWithGap = AdjustRequestSize(adjust + alignment + gapMinimum, alignment);
    size_t alignedSize = alignment <= kAlignSize ? adjust : sizeWithGap;
    if (alignedSize == 0)
        return nullptr;
    BlockHeader* block = LocateFree(h, alignedSize);
    if (block == nullptr)
        return nullptr;
    char* ptr = static_cast<char*>(ToPtr(block));
    char* aligned = AlignPtr(ptr, alignment);
    size_t gap = aligned - ptr;
    if (gap != 0 && gap < gapMinimum)
    {
        // A gap too small to hold a block is widened to a later aligned address. With alignment 32
        // and a payload 24 bytes past a boundary, the gap of 8 becomes 40, and 40 + 100 still fits
        // in the 160 bytes searched for.
        size_t gapRemain = gapMinimum - gap;
        size_t offset = gapRemain > alignment ? gapRemain : alignment;
        aligned = AlignPtr(aligned + offset, alignment);
        gap = aligned - ptr;
    }
    if (gap != 0)
        block = TrimFreeLeading(h, block, gap);
    return PrepareUsed(h, block, adjust);
}

void tlsf_free(tlsf_t tlsf, void* ptr)
{
    if (ptr == nullptr)
        return;
    Heap h = HeapOf(tlsf);
    BlockHeader* block = FromPtr(ptr);
    // Comes before the merges because it flags the following block, whereas Absorb only updates
    // that block's prevPhys.
    MarkAsFree(h, block);
    block = MergePrev(h, block);
    block = MergeNext(h, block);
    Insert(h, block);
}

size_t tlsf_block_size(void* ptr)
{
    return ptr != nullptr ? Size(FromPtr(ptr)) : 0;
}

void* tlsf_realloc_aligned(tlsf_t tlsf, void* ptr, size_t alignment, size_t size)
{
    if (ptr != nullptr && size == 0)
    {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    if (ptr == nullptr)
        return tlsf_memalign(tlsf, alignment, size);

    Heap h = HeapOf(tlsf);
    BlockHeader* block = FromPtr(ptr);
    BlockHeader* next = Next(block);
    size_t current = Size(block);
    size_t combined = current + Size(next) + kBlockOverhead;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    if (!IsAligned(ptr, alignment) || (adjust > current && (!IsFree(next) || adjust > combined)))
    {
        void* moved = tlsf_memalign(tlsf, alignment, size);
        if (moved != nullptr)
        {
            memcpy(moved, ptr, current < size ? current : size);
            tlsf_free(tlsf, ptr);
        }
        return moved;
    }
    if (adjust > current)
    {
        // Absorbing leaves the following block flagged as having a free predecessor, so MarkAsUsed
        // must come next. Growing 100 bytes to 152 over a free neighbour of 200 gives 304, of
        // which TrimUsed splits off 148.
        MergeNext(h, block);
        MarkAsUsed(block);
    }
    TrimUsed(h, block, adjust);
    return ptr;
}

// Walks the free lists only, so used blocks are seen just as neighbours. Each listed block must be
// flagged free, have no free neighbour, and sit in the list its size maps to.
int tlsf_check(tlsf_t tlsf)
{
    Heap h = HeapOf(tlsf);
    Control* c = h.control;
    int status = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        for (int j = 0; j < kSlIndexCount; ++j)
        {
            bool flSet = c->flBitmap & (1u << i);
            bool slSet = c->slBitmap[i] & (1u << j);
            BlockHeader* block = h.At(c->blocks[i][j]);
            status += !flSet && slSet;
            status += slSet != !h.IsNull(block);
            for (; !h.IsNull(block); block = h.At(block->nextFree))
            {
                status += !IsFree(block);
                status += IsPrevFree(block);
                status += IsFree(Next(block));
                status += !IsPrevFree(Next(block));
                status += Size(block) < kBlockSizeMin;
                int fl, sl;
                MappingInsert(Size(block), fl, sl);
                status += fl != i || sl != j;
            }
        }
    }
    return status;
}

static void PrintBlock(void* ptr, size_t size, int used, void*)
{
    ConsolePrintf("\t%p %s size: %x (%p)\n", ptr, used ? "used" : "free", (unsigned)size, (void*)FromPtr(ptr));
}

void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user)
{
    Heap h = HeapOf(tlsf);
    if (walker == nullptr)
        walker = PrintBlock;
    BlockHeader* block = h.At((uint32_t)kFirstBlockOffset);
    while (!IsLast(block))
    {
        walker(ToPtr(block), Size(block), !IsFree(block), user);
        // The size is read again after the walker returns, so the walker must not free or resize
        // the block it is given.
        block = Next(block);
    }
}
