#pragma once

#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Objects/Object.h"

// One listener of one object. A null callback marks an entry removed during
// an invocation; it is skipped and freed after the outermost invocation.
struct EventEntry
{
    void* userData;
    EventEntry* next;
    ObjectEventCallback callback;
};

// Hands out and takes back listener records for every object's event list,
// from a pool of 24-byte blocks in 4,096-byte bubbles (170 per bubble).
// Created and destroyed through the runtime initialise table.
// Thread safety: main thread only, like the event lists.
class EventManager
{
public:
    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    EventEntry* Allocate();
    void Free(EventEntry* entry);
    // Records handed out and not yet returned.
    size_t GetLiveEntryCount() const { return m_LiveEntries; }
    const MemoryPool& GetPool() const { return m_Pool; }

    static constexpr size_t kBubbleSize = 4096;

private:
    MemoryPool m_Pool;
    size_t m_LiveEntries;
};

// The process's manager; created on first use when the runtime table has not run.
EventManager& GetEventManager();

// The world-playing flag: true from process start. A player never stops the
// world; hosts that step a frame without simulating it (tests of the frame
// order among them) switch it off. Main thread.
bool IsWorldPlaying();
void SetWorldPlaying(bool playing);
