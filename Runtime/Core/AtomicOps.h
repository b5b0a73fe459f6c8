#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// The tagged words of the lock-free containers are a pointer and a 32-bit tag
// changed together by one 16-byte compare-and-swap (cmpxchg16b). The build
// passes -mcx16; without it the compiler would route 16-byte atomics through
// a lock in libatomic and the containers would no longer be lock-free.
#if !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
#error "The lock-free containers need a 16-byte compare-and-swap (build with -mcx16)"
#endif

// A pointer and a tag that change together. Every successful change of the
// pointer also changes the tag, so a compare-and-swap prepared from a stale
// read fails even when the same pointer came back (the ABA problem). The tag
// is a full 32 bits and wraps at 2^32. The padding stays zero so that whole
// 16-byte words compare equal exactly when pointer and tag do.
struct alignas(16) AtomicTaggedWord
{
    void* pointer;
    uint32_t tag;
    uint32_t padding;
};
static_assert(sizeof(AtomicTaggedWord) == 16, "a tagged word is one cmpxchg16b operand");

inline AtomicTaggedWord MakeTaggedWord(void* pointer, uint32_t tag)
{
    return AtomicTaggedWord{pointer, tag, 0};
}

namespace AtomicTaggedWordDetail
{
typedef unsigned __int128 Bits;

inline Bits ToBits(const AtomicTaggedWord& word)
{
    Bits bits;
    memcpy(&bits, &word, sizeof(bits));
    return bits;
}

inline AtomicTaggedWord FromBits(Bits bits)
{
    AtomicTaggedWord word;
    memcpy(&word, &bits, sizeof(word));
    return word;
}

inline Bits* Address(AtomicTaggedWord* word)
{
    return reinterpret_cast<Bits*>(word);
}
}

// Reads both halves at once. x86_64 has no plain 16-byte atomic load, so this
// is a compare-and-swap of 0 with 0: it writes back what it read (or 0 over 0),
// which is why the word must be writable. Full barrier.
inline AtomicTaggedWord AtomicLoadTagged(AtomicTaggedWord* word)
{
    using namespace AtomicTaggedWordDetail;
    return FromBits(__sync_val_compare_and_swap(Address(word), Bits(0), Bits(0)));
}

// A first guess for a compare-and-swap loop on a word whose tag changes with
// every change of the pointer: two plain 8-byte reads, so a thread that only
// looks does not take the cache line away from the threads that change it.
// The halves may come from different moments, but a compare-and-swap that
// succeeds with the guess proves the word held it unchanged from the tag's
// read onwards, so whatever the caller read after the guess (acquire) belongs
// to that word. Not for words whose pointer changes while the tag stays.
inline AtomicTaggedWord AtomicReadTaggedForCompareExchange(AtomicTaggedWord* word)
{
    AtomicTaggedWord guess;
    guess.pointer = __atomic_load_n(&word->pointer, __ATOMIC_ACQUIRE);
    guess.tag = __atomic_load_n(&word->tag, __ATOMIC_ACQUIRE);
    guess.padding = 0;
    return guess;
}

// Replaces *word by `desired` when it equals `expected`. True on success; on
// failure `expected` receives the value that was observed. Full barrier.
inline bool AtomicCompareExchangeTagged(AtomicTaggedWord* word, AtomicTaggedWord& expected, AtomicTaggedWord desired)
{
    using namespace AtomicTaggedWordDetail;
    const Bits expectedBits = ToBits(expected);
    const Bits observed = __sync_val_compare_and_swap(Address(word), expectedBits, ToBits(desired));
    if (observed == expectedBits)
        return true;
    expected = FromBits(observed);
    return false;
}

// Stores `desired` and returns the previous value. Full barrier.
inline AtomicTaggedWord AtomicExchangeTagged(AtomicTaggedWord* word, AtomicTaggedWord desired)
{
    AtomicTaggedWord observed = AtomicLoadTagged(word);
    while (!AtomicCompareExchangeTagged(word, observed, desired))
    {
    }
    return observed;
}

// The processor's yield hint, for spinning loops between attempts.
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// One link of the lock-free stack and queue: `next` and three payload words.
// Larger records (a job node) may begin with an AtomicNode; the containers
// only touch `next` and, in the queue, the payload. Nodes are aligned to 16.
//
// The words are atomics because a thread working from a stale head may still
// read a node that its owner is already refilling; that read is harmless (the
// following compare-and-swap fails on the tag) but must not be a data race.
// They are accessed relaxed: the ordering comes from the exchange and
// compare-and-swap that publish a node and the loads that find it.
struct alignas(16) AtomicNode
{
    std::atomic<AtomicNode*> next;
    std::atomic<void*> data[3];

    AtomicNode* Next() const { return next.load(std::memory_order_relaxed); }
    void SetNext(AtomicNode* node) { next.store(node, std::memory_order_relaxed); }
    void* GetData(int index) const { return data[index].load(std::memory_order_relaxed); }
    void SetData(int index, void* value) { data[index].store(value, std::memory_order_relaxed); }
};
static_assert(sizeof(AtomicNode) == 32 && alignof(AtomicNode) == 16, "AtomicNode is next plus three payload words");
