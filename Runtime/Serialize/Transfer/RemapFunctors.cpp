/*
 * Swaps source instance IDs for clone IDs by binary search in a table sorted by source; IDs not in
 * it pass through.
 */
#include "Runtime/Serialize/Transfer/RemapFunctors.h"

#include <algorithm>

void CloneRemapTable::Sort()
{
    std::sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
}

const CloneRemapTable::Entry* CloneRemapTable::Find(int32_t source) const
{
    const Entry* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), source,
        [](const Entry& entry, int32_t id) { return entry.first < id; });
    // lower_bound only gives the first source not below the one sought: among 4 and 9, 6 lands on
    // 9 and must count as a miss.
    return found != m_Entries.end() && found->first == source ? found : m_Entries.end();
}

int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags)
{
    (void)metaFlags;
    const CloneRemapTable::Entry* found = m_Table.Find(instanceID);
    return found != m_Table.end() ? found->second : instanceID;
}
