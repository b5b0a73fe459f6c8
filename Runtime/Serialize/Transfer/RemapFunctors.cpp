#include "Runtime/Serialize/Transfer/RemapFunctors.h"

#include <algorithm>

#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"

void CloneRemapTable::Sort()
{
    std::sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
}

const CloneRemapTable::Entry* CloneRemapTable::Find(int32_t source) const
{
    const Entry* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), source,
        [](const Entry& entry, int32_t id) { return entry.first < id; });
    return found != m_Entries.end() && found->first == source ? found : m_Entries.end();
}

int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags)
{
    (void)metaFlags;
    const CloneRemapTable::Entry* found = m_Table.Find(instanceID);
    return found != m_Table.end() ? found->second : instanceID;
}

int32_t IDCollectorFunctor::GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kStrongPPtrMask) == 0)
        return instanceID;
    if (m_Walking)
        m_Found.push_back(instanceID);
    else
        Walk(instanceID);
    return instanceID;
}

void IDCollectorFunctor::Walk(int32_t start)
{
    // The references an object's transfer meets go on the stack in reverse,
    // so they come off in field order: the same visits as descending into
    // each reference where it is met.
    dynamic_array<int32_t> stack(kMemSerialization);
    stack.push_back(start);
    m_Walking = true;
    while (!stack.empty())
    {
        const int32_t instanceID = stack.back();
        stack.pop_back();
        Object* object = DereferenceInstanceID(instanceID);
        if (object == nullptr)
            continue;
        if (!m_IDs.insert(instanceID).second)
            continue;
        m_Found.clear();
        PPtrRemapTransfer transfer(kNoTransferInstructionFlags, false);
        transfer.SetGenerateIDFunctor(this);
        object->VirtualRedirectTransfer(transfer);
        for (size_t i = m_Found.size(); i > 0; --i)
            stack.push_back(m_Found[i - 1]);
    }
    m_Walking = false;
}

void CollectReferencedIDs(Object& object, InstanceIDSet& ids)
{
    IDCollectorFunctor collector(ids);
    collector.GenerateInstanceID(object.GetInstanceID(), kStrongPPtrMask);
}
