#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/AtomicOps.h"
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
// owners, so its head is an AtomicNode.
struct PlayableConnectionBlock
{
    AtomicNode node;
    dynamic_array<PlayableInput> inputs;
    dynamic_array<PlayableOutput> outputs;
    int sizeClass;

    explicit PlayableConnectionBlock(int sizeClass);
};

// Connection blocks in five size classes of 4 << c entries, kept on
// lock-free free stacks so that job threads connecting nodes seldom reach the
// allocator; the director tops up each dry class once per frame (Trim).
// Blocks are made with label Director.
//
// Thread safety: Acquire, Release and Grow are lock-free and may run on any
// thread; counters change by atomic add and `dirty` by compare-and-swap.
// Initialize, Trim and Cleanup run on the main thread while no job uses the
// pool. Before Initialize (and after Cleanup) blocks come from and go back
// to the heap directly.
class PlayableConnectionPool
{
public:
    static constexpr int kSizeClassCount = 5;
    static constexpr int kLargestSizeClass = kSizeClassCount - 1;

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

    int32_t GetAllocated(int sizeClass) const { return m_Allocated[sizeClass].load(); }
    int32_t GetInUse(int sizeClass) const { return m_InUse[sizeClass].load(); }
    bool IsDirty() const { return m_Dirty.load() != 0; }
    float GetGrowthFactor() const { return m_GrowthFactor; }

private:
    PlayableConnectionBlock* NewBlock(int sizeClass);
    static void DeleteBlock(PlayableConnectionBlock* block);
    void MarkDirty();

    float m_GrowthFactor;
    std::atomic<int32_t> m_Dirty;
    std::atomic<int32_t> m_Allocated[kSizeClassCount];
    std::atomic<int32_t> m_InUse[kSizeClassCount];
    AtomicStack* m_Free[kSizeClassCount];
};

// The process's pool, which the director sets up and cleans up.
PlayableConnectionPool& GetPlayableConnectionPool();
