#pragma once

#include <atomic>
#include <cstdint>

// The procedural-material system: generates material textures in the
// background. Loads count themselves in so the system knows generations may
// follow; it is busy while generations are queued or running. The procedural
// module makes and installs its system when the first procedural material
// needs it; until then GetSubstanceSystem answers null.
//
// Thread safety: the counters are atomics, touched from any thread; Update
// on the main thread.
class SubstanceSystem
{
public:
    virtual ~SubstanceSystem() {}

    void IncrementLoadsInFlight() { m_LoadsInFlight.fetch_add(1, std::memory_order_acq_rel); }
    int32_t GetLoadsInFlight() const { return m_LoadsInFlight.load(std::memory_order_acquire); }
    void SetQueuedGenerations(int32_t count) { m_QueuedGenerations.store(count, std::memory_order_release); }
    virtual bool IsBusy() const { return m_QueuedGenerations.load(std::memory_order_acquire) > 0; }
    // Works through the queue; `stopping` finishes everything at once.
    virtual void Update(bool stopping)
    {
        (void)stopping;
        m_QueuedGenerations.store(0, std::memory_order_release);
    }

private:
    std::atomic<int32_t> m_LoadsInFlight{0};
    std::atomic<int32_t> m_QueuedGenerations{0};
};

// Null when there is no procedural-material system.
SubstanceSystem* GetSubstanceSystem();
// Installs `system` (null removes it); borrowed, it must outlive its use.
void SetSubstanceSystem(SubstanceSystem* system);
