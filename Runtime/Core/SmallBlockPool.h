#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/SlabIndex.h"

// Small blocks of the default allocator, carved from slabs the system heap
// hands out. A load takes thousands of small blocks in a burst with no free
// between, which the system heap serves from its top chunk at some two hundred
// instructions each; here a block is a bump of the current slab, and a freed
// block goes to a free list of its size class for the next request.
// All sizes share the current slab, so blocks made one after the other lie
// next to each other whatever their size: an object and the fields made with
// it share cache lines (size classes in slabs of their own would scatter
// them).
//
// A block has a 16-byte header in front of it, laid out by `Header`, that
// names its slab and its size. A free block holds its list links in its
// first 16 bytes; its header stays, so a slab can be walked block by block
// from its start to its bump.
// A slab whose last block is freed goes back to the system heap, unless it
// is the current one.
// With `kMarksLive` each slab also keeps a bit per 16 bytes, set while a
// block's user pointer there is live, and the pool keeps an index of its
// slabs by address: Owns then answers any pointer, foreign, interior or
// freed, reading only the pool's own memory, and marking a block costs a
// store into the slab the pool is already working in (an allocator's set of
// every live pointer, shared by all its blocks, costs several times that).
// Thread safety: none; the owning allocator holds its lock around every call.
// The default allocator's block header: the size word (size << 1 | 1) as for
// a padded system block, and in the length word the slab's address with its
// low bit set. A system block's padding length is a multiple of 8, so the odd
// word tells the two kinds apart.
struct SizeWordBlockHeader
{
    static void Write(char* slot, const void* slab, size_t size)
    {
        const uint64_t words[2] = {reinterpret_cast<uint64_t>(slab) | 1, ((uint64_t)size << 1) | 1};
        memcpy(slot, words, 16);
    }
    // Reads the 16 bytes in front of `user`.
    static bool IsBlock(const void* user)
    {
        uint64_t words[2];
        memcpy(words, static_cast<const char*>(user) - 16, 16);
        return (words[0] & 1) != 0 && (words[1] & 1) != 0;
    }
    static void* Slab(const void* user)
    {
        uint64_t word;
        memcpy(&word, static_cast<const char*>(user) - 16, 8);
        return reinterpret_cast<void*>(word & ~uint64_t(1));
    }
    static size_t Size(const void* user)
    {
        uint64_t word;
        memcpy(&word, static_cast<const char*>(user) - 8, 8);
        return (size_t)(word >> 1);
    }
    // A block taken again from a free list keeps its slab; only the size may differ.
    static void SetSize(void* user, size_t size)
    {
        const uint64_t word = ((uint64_t)size << 1) | 1;
        memcpy(static_cast<char*>(user) - 8, &word, 8);
    }
};

// Under AddressSanitizer every block comes from the system heap, so that the
// sanitizer keeps its red zones around each one: blocks side by side in a slab
// would let an overrun into a neighbour go unseen.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSmallBlockPoolsServe = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSmallBlockPoolsServe = false;
#else
inline constexpr bool kSmallBlockPoolsServe = true;
#endif
#else
inline constexpr bool kSmallBlockPoolsServe = true;
#endif

template<class LLAlloctor, class Header = SizeWordBlockHeader, bool kMarksLive = false>
class SmallBlockPool
{
public:
    SmallBlockPool() = default;
    ~SmallBlockPool();
    SmallBlockPool(const SmallBlockPool&) = delete;
    SmallBlockPool& operator=(const SmallBlockPool&) = delete;

    // Largest request served, and the only alignment served.
    static constexpr size_t kMaxSize = 512;
    static constexpr size_t kAlignment = 16;
    // Empty requests go to the system heap: a free block needs 16 bytes for its links.
    static bool Serves(size_t size, size_t alignment)
    {
        return kSmallBlockPoolsServe && size - 1 < kMaxSize && alignment == kAlignment;
    }

    // True for a block of any pool with this header; reads the header in front of `user`.
    static bool IsPoolBlock(const void* user) { return Header::IsBlock(user); }
    // Bytes asked for when `user`, a live block of a pool, was handed out.
    static size_t BlockSize(const void* user) { return Header::Size(user); }

    // Null when the system refuses a new slab (or a test asked for a failure).
    void* Allocate(size_t size);
    // The block Allocate(size) would hand out from the slabs held (user null
    // when it needs a new slab), and whether it comes from a free list: its
    // address is known, and can be checked, before anything changes.
    // Take(size, Next(size)) is then Allocate(size) but for the refusal a
    // test may ask for.
    struct Slot
    {
        void* user;
        bool reused;
    };
    Slot Next(size_t size) const;
    void Take(size_t size, Slot slot);
    // `user` must be a live block of this pool.
    void Free(void* user);
    // Slabs held (tests).
    size_t SlabCount() const { return m_SlabCount; }

    // Bytes of one slab: under the system heap's direct-map threshold, so
    // slabs come from its main arena beside the larger blocks.
    static constexpr size_t kSlabBytes = 64 * 1024 - 64;

    // kMarksLive only: where `ptr` lies. Elsewhere: in no slab of this pool;
    // NotLive: in a slab, but no live block starts there.
    enum class Ownership
    {
        Elsewhere,
        NotLive,
        Live,
    };
    Ownership Owns(const void* ptr) const;

private:
    static constexpr size_t kClassCount = kMaxSize / 16 + 1;
    static size_t ClassOf(size_t size) { return (size + 15) >> 4; }
    static size_t SlotBytes(size_t sizeClass) { return 16 + sizeClass * 16; }

    // A bit per 16 bytes of the slab, by offset from its start.
    struct LiveBits
    {
        uint64_t words[(kSlabBytes / 16 + 63) / 64];
    };
    struct NoLiveBits
    {
    };
    struct NoSlabIndex
    {
        static bool Insert(const void*) { return true; }
        static void Erase(const void*) {}
    };
    struct Slab
    {
        Slab* previous;
        Slab* next;
        size_t live;
        // Offset of the first byte not yet handed out.
        size_t bump;
        [[no_unique_address]] std::conditional_t<kMarksLive, LiveBits, NoLiveBits> marks;
    };
    // Slabs start their first block here, so that user pointers are 16-aligned.
    static constexpr size_t kFirstSlot = (sizeof(Slab) + 15) & ~size_t(15);

    struct FreeLinks
    {
        void* next;
        void* previous;
    };
    static FreeLinks& Links(void* user) { return *static_cast<FreeLinks*>(user); }
    static Slab* SlabOf(const void* user) { return static_cast<Slab*>(Header::Slab(user)); }
    static size_t SizeOf(const void* user) { return Header::Size(user); }
    static size_t MarkIndex(const Slab* slab, const void* user)
    {
        return (size_t)(static_cast<const char*>(user) - reinterpret_cast<const char*>(slab)) >> 4;
    }
    static void MarkLive(Slab* slab, const void* user)
    {
        if constexpr (kMarksLive)
        {
            const size_t index = MarkIndex(slab, user);
            slab->marks.words[index >> 6] |= uint64_t(1) << (index & 63);
        }
    }
    static void ClearLive(Slab* slab, const void* user)
    {
        if constexpr (kMarksLive)
        {
            const size_t index = MarkIndex(slab, user);
            slab->marks.words[index >> 6] &= ~(uint64_t(1) << (index & 63));
        }
    }

    void PushFree(size_t sizeClass, void* user);
    void Unlink(size_t sizeClass, void* user);
    // A new current slab; the old one goes back when it holds no live block.
    bool NewSlab();
    // Takes the slab's free blocks off their lists and gives it back.
    void ReleaseSlab(Slab* slab);

    void* m_Free[kClassCount] = {};
    Slab* m_Current = nullptr;
    Slab* m_Slabs = nullptr;
    size_t m_SlabCount = 0;
    [[no_unique_address]] std::conditional_t<kMarksLive, SlabIndex<LLAlloctor, kSlabBytes>, NoSlabIndex> m_Index;
};

template<class LLAlloctor, class Header, bool kMarksLive>
SmallBlockPool<LLAlloctor, Header, kMarksLive>::~SmallBlockPool()
{
    while (m_Slabs != nullptr)
    {
        Slab* next = m_Slabs->next;
        LLAlloctor::Free(m_Slabs);
        m_Slabs = next;
    }
}

template<class LLAlloctor, class Header, bool kMarksLive>
[[gnu::always_inline]] inline void* SmallBlockPool<LLAlloctor, Header, kMarksLive>::Allocate(size_t size)
{
    if (LLAlloctor::RequestRefused()) [[unlikely]]
        return nullptr;
    Slot slot = Next(size);
    if (slot.user == nullptr) [[unlikely]]
    {
        if (!NewSlab())
            return nullptr;
        slot = Next(size);
    }
    Take(size, slot);
    return slot.user;
}

template<class LLAlloctor, class Header, bool kMarksLive>
[[gnu::always_inline]] inline typename SmallBlockPool<LLAlloctor, Header, kMarksLive>::Slot SmallBlockPool<LLAlloctor, Header, kMarksLive>::Next(size_t size) const
{
    const size_t sizeClass = ClassOf(size);
    if (void* user = m_Free[sizeClass])
        return {user, true};
    if (m_Current == nullptr || m_Current->bump + SlotBytes(sizeClass) > kSlabBytes)
        return {nullptr, false};
    return {reinterpret_cast<char*>(m_Current) + m_Current->bump + 16, false};
}

template<class LLAlloctor, class Header, bool kMarksLive>
[[gnu::always_inline]] inline void SmallBlockPool<LLAlloctor, Header, kMarksLive>::Take(size_t size, Slot slot)
{
    const size_t sizeClass = ClassOf(size);
    void* user = slot.user;
    if (slot.reused)
    {
        void* next = Links(user).next;
        m_Free[sizeClass] = next;
        if (next != nullptr)
            Links(next).previous = nullptr;
        Slab* slab = SlabOf(user);
        slab->live += 1;
        MarkLive(slab, user);
        Header::SetSize(user, size);
        return;
    }
    Slab* slab = m_Current;
    slab->bump += SlotBytes(sizeClass);
    slab->live += 1;
    MarkLive(slab, user);
    Header::Write(static_cast<char*>(user) - 16, slab, size);
}

template<class LLAlloctor, class Header, bool kMarksLive>
[[gnu::always_inline]] inline void SmallBlockPool<LLAlloctor, Header, kMarksLive>::PushFree(size_t sizeClass, void* user)
{
    void* head = m_Free[sizeClass];
    Links(user) = {head, nullptr};
    if (head != nullptr)
        Links(head).previous = user;
    m_Free[sizeClass] = user;
}

template<class LLAlloctor, class Header, bool kMarksLive>
void SmallBlockPool<LLAlloctor, Header, kMarksLive>::Unlink(size_t sizeClass, void* user)
{
    const FreeLinks links = Links(user);
    if (links.previous != nullptr)
        Links(links.previous).next = links.next;
    else
        m_Free[sizeClass] = links.next;
    if (links.next != nullptr)
        Links(links.next).previous = links.previous;
}

template<class LLAlloctor, class Header, bool kMarksLive>
[[gnu::always_inline]] inline void SmallBlockPool<LLAlloctor, Header, kMarksLive>::Free(void* user)
{
    PushFree(ClassOf(SizeOf(user)), user);
    Slab* slab = SlabOf(user);
    ClearLive(slab, user);
    slab->live -= 1;
    if (slab->live == 0 && slab != m_Current) [[unlikely]]
        ReleaseSlab(slab);
}

template<class LLAlloctor, class Header, bool kMarksLive>
bool SmallBlockPool<LLAlloctor, Header, kMarksLive>::NewSlab()
{
    Slab* slab = static_cast<Slab*>(LLAlloctor::Malloc(kSlabBytes));
    if (slab == nullptr)
        return false;
    if (!m_Index.Insert(slab))
    {
        LLAlloctor::Free(slab);
        return false;
    }
    *slab = {nullptr, m_Slabs, 0, kFirstSlot, {}};
    if (m_Slabs != nullptr)
        m_Slabs->previous = slab;
    m_Slabs = slab;
    m_SlabCount += 1;
    Slab* old = m_Current;
    m_Current = slab;
    if (old != nullptr && old->live == 0)
        ReleaseSlab(old);
    return true;
}

template<class LLAlloctor, class Header, bool kMarksLive>
void SmallBlockPool<LLAlloctor, Header, kMarksLive>::ReleaseSlab(Slab* slab)
{
    char* const start = reinterpret_cast<char*>(slab);
    for (size_t offset = kFirstSlot; offset < slab->bump;)
    {
        void* user = start + offset + 16;
        const size_t sizeClass = ClassOf(SizeOf(user));
        Unlink(sizeClass, user);
        offset += SlotBytes(sizeClass);
    }
    if (slab->previous != nullptr)
        slab->previous->next = slab->next;
    else
        m_Slabs = slab->next;
    if (slab->next != nullptr)
        slab->next->previous = slab->previous;
    m_SlabCount -= 1;
    m_Index.Erase(slab);
    LLAlloctor::Free(slab);
}

template<class LLAlloctor, class Header, bool kMarksLive>
[[gnu::always_inline]] inline typename SmallBlockPool<LLAlloctor, Header, kMarksLive>::Ownership SmallBlockPool<LLAlloctor, Header, kMarksLive>::Owns(const void* ptr) const
{
    static_assert(kMarksLive, "only a pool that marks live blocks knows its own");
    const Slab* slab = static_cast<const Slab*>(m_Index.Find(ptr));
    if (slab == nullptr)
        return Ownership::Elsewhere;
    const size_t offset = (size_t)(static_cast<const char*>(ptr) - reinterpret_cast<const char*>(slab));
    if ((offset & 15) != 0)
        return Ownership::NotLive;
    const size_t index = offset >> 4;
    return ((slab->marks.words[index >> 6] >> (index & 63)) & 1) != 0 ? Ownership::Live : Ownership::NotLive;
}
