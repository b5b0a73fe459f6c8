#include "Platform/ScriptRuntime/MethodNameIndex.h"

#include <cstring>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/HashFunctions.h"

namespace covane
{
uint32_t MethodNameIndex::FindSlot(const char* name, uint32_t hash) const
{
    const uint32_t mask = static_cast<uint32_t>(m_Slots.size()) - 1;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask)
    {
        const Slot& slot = m_Slots[i];
        if (slot.count == 0 || (slot.hash == hash && std::strcmp(m_Candidates[slot.first]->name, name) == 0))
            return i;
    }
}

void MethodNameIndex::Build(const Class* klass)
{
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

    // First count the methods of each name (a slot's first candidate stands
    // for its name while the table fills), then lay the groups out one after
    // another and place each method in its group in chain order.
    Vector<uint32_t> slotOfMethod(chain.size());
    for (size_t i = 0; i < chain.size(); ++i)
    {
        const uint32_t hash = HashStringFNV(chain[i]->name);
        const uint32_t s = FindSlot(chain[i]->name, hash);
        if (m_Slots[s].count == 0)
        {
            m_Slots[s].hash = hash;
            m_Slots[s].first = static_cast<uint32_t>(i);
            m_Candidates[i] = chain[i];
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

const Method* const* MethodNameIndex::Find(const char* name, int32_t& count) const
{
    count = 0;
    if (m_Slots.empty())
        return nullptr;
    const Slot& slot = m_Slots[FindSlot(name, HashStringFNV(name))];
    count = static_cast<int32_t>(slot.count);
    return m_Candidates.data() + slot.first;
}
}
