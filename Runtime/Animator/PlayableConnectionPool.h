#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/AtomicOps.h"
#include "Runtime/Core/ThreadSlot.h"
#include "Runtime/Core/dynamic_array.h"

class AtomicStack;
class Playable;

struct PlayableInput
{
    float weight;
    Playable* source;
};
struct PlayableOutput
{
    int32_t reserved;
    Playable* target;
};
static_assert(sizeof(PlayableInput) == 16 && sizeof(PlayableOutput) == 16, "connection entries are 16 bytes");

// The connections of one node. It sits on the pool's free stacks between
// owners, so its head is an AtomicNode. The entries of its size class lie
// right behind it (inputs, then outputs), borrowed by the two arrays: a
// traversal finds a node's input count and its first inputs on one cache
// line, not behind a second allocation. Only the largest class, doubled in
// place, moves its entries to storage of their own.
struct PlayableConnectionBlock
{
    AtomicNode node;
    dynamic_array<PlayableOutput> outputs;
    int sizeClass;
    // Counts the input weights written through Playable::SetInputWeight, so
    // that a walk which keeps weights it wrote itself sees any other writer.
    uint32_t weightWrites = 0;
    // Last, on the line its first entries share.
    dynamic_array<PlayableInput> inputs;

    explicit PlayableConnectionBlock(int sizeClass);
};

// Connection blocks in five size classes of 4 << c entries, kept on
// lock-free free stacks so that job threads connecting nodes seldom reach the
// allocator; the director tops up each dry class once per frame (Trim).
// Blocks are made with label Director.
//
// In front of the shared stacks each thread keeps a short free list per
// class and its own share of the counters, in its thread slot: a node made
// and destroyed on one thread never writes a cache line another thread
// writes, so threads connecting nodes side by side do not queue on the
// stacks' heads or the counters. A thread without a slot uses the shared
// stacks and counters directly. The counters read are the sums.
//
// Thread safety: Acquire, Release and Grow may run on any thread without a
// lock; shared counters change by atomic add and `dirty` by
// compare-and-swap. Initialize, Trim, Cleanup and the counter reads run on
// the main thread while no job uses the pool (a thread's list and share are
// read there). Before Initialize (and after Cleanup) blocks come from and go
// back to the heap directly.
class PlayableConnectionPool
{
public:
    static constexpr int kSizeClassCount = 5;
    static constexpr int kLargestSizeClass = kSizeClassCount - 1;
    // Blocks a thread keeps per class before it hands them to the shared stack.
    static constexpr int32_t kThreadCacheDepth = 16;

    PlayableConnectionPool();
    ~PlayableConnectionPool();

    void Initialize();
    // Frees every pooled block and the free stacks; blocks in use stay theirs.
    void Cleanup();

    PlayableConnectionBlock* Acquire(int sizeClass);
    void Release(PlayableConnectionBlock* block);
    // Room for one more input: the next class up keeping order and weights,
    // or the largest class doubled in place. Answers the block to use.
    PlayableConnectionBlock* Grow(PlayableConnectionBlock* block);
    void Trim();

    static constexpr uint32_t CapacityOf(int sizeClass) { return 4u << sizeClass; }

    int32_t GetAllocated(int sizeClass) const;
    int32_t GetInUse(int sizeClass) const;
    bool IsDirty() const { return m_Dirty.load() != 0; }
    float GetGrowthFactor() const { return m_GrowthFactor; }

private:
    // One thread's free lists (linked through the blocks' nodes) and its
    // share of the counters. Only the slot's owner writes it while jobs run,
    // by plain load and store; a share may go below zero where blocks made
    // on one thread are given back on another.
    struct alignas(64) ThreadCache
    {
        AtomicNode* free[kSizeClassCount];
        std::atomic<int32_t> freeCount[kSizeClassCount];
        std::atomic<int32_t> allocated[kSizeClassCount];
        std::atomic<int32_t> inUse[kSizeClassCount];
    };

    PlayableConnectionBlock* NewBlock(int sizeClass);
    static void DeleteBlock(PlayableConnectionBlock* block);
    void MarkDirty();
    void ClearThreadCaches();

    float m_GrowthFactor;
    std::atomic<int32_t> m_Dirty;
    std::atomic<int32_t> m_Allocated[kSizeClassCount];
    std::atomic<int32_t> m_InUse[kSizeClassCount];
    AtomicStack* m_Free[kSizeClassCount];
    ThreadCache m_Threads[kMaxThreadSlots];
};

// The process's pool, which the director sets up and cleans up.
PlayableConnectionPool& GetPlayableConnectionPool();
