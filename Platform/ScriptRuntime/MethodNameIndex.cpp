#include "Platform/ScriptRuntime/MethodNameIndex.h"

#include <atomic>

#include "Platform/ScriptRuntime/MethodIndexEpoch.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/HashFunctions.h"

namespace covane
{
namespace
{
std::atomic<uint32_t> s_MethodIndexEpoch{1};

// Raised on entry and on exit of a build, so an answer read while an index
// was half built never carries the epoch that follows it.
struct EpochRaise
{
    EpochRaise() { s_MethodIndexEpoch.fetch_add(1, std::memory_order_acq_rel); }
    ~EpochRaise() { s_MethodIndexEpoch.fetch_add(1, std::memory_order_acq_rel); }
};
}

uint32_t GetMethodIndexEpoch()
{
    return s_MethodIndexEpoch.load(std::memory_order_acquire);
}

void MethodNameIndex::Build(const Class* klass)
{
    const EpochRaise raise;
    Vector<const Method*> chain;
    for (const Class* c = klass; c != nullptr; c = c->parent)
        for (const Method& method : c->methods)
            chain.push_back(&method);

    m_Slots.assign(0, Slot{});
    m_Candidates.assign(chain.size(), nullptr);
    if (chain.empty())
        return;
    size_t slotCount = 4;
    while (slotCount < chain.size() * 2)
        slotCount *= 2;
    m_Slots.assign(slotCount, Slot{});

    // First count the methods of each name, then lay the groups out one
    // after another and place each method in its group in chain order.
    Vector<uint32_t> slotOfMethod(chain.size());
    for (size_t i = 0; i < chain.size(); ++i)
    {
        const uint32_t hash = NameHash(chain[i]->name);
        const uint32_t s = FindSlot(chain[i]->name, hash);
        if (m_Slots[s].count == 0)
        {
            m_Slots[s].name = chain[i]->name;
            m_Slots[s].hash = hash;
        }
        ++m_Slots[s].count;
        slotOfMethod[i] = s;
    }
    uint32_t next = 0;
    for (Slot& slot : m_Slots)
    {
        slot.first = next;
        next += slot.count;
    }
    Vector<uint32_t> placed(m_Slots.size(), 0);
    for (size_t i = 0; i < chain.size(); ++i)
    {
        const uint32_t s = slotOfMethod[i];
        m_Candidates[m_Slots[s].first + placed[s]++] = chain[i];
    }
}

uint32_t MethodNameIndex::NameHash(const char* name)
{
    return HashStringFNV(name);
}

const Method* const* MethodNameIndex::Find(const char* name, int32_t& count) const
{
    return Find(name, NameHash(name), count);
}

}
