/*
 * Splits allocated view IDs into batches of equal size and finds an ID's owner by dividing it by
 * that size, so every peer must use the same size.
 */
#include "Runtime/Network/NetworkViewIDAllocator.h"

#include <algorithm>

void NetworkViewIDAllocator::ResetAllocator(int batchSize, int minimum, int serverIndex, int ownIndex)
{
    m_BatchSize = batchSize;
    m_Minimum = minimum;
    m_ServerIndex = serverIndex;
    m_OwnIndex = ownIndex;
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_FreeRanges.clear();
    m_Requested = 0;
}

int NetworkViewIDAllocator::AssignBatch(int playerIndex)
{
    m_BatchOwners.push_back(playerIndex);
    return static_cast<int>(m_BatchOwners.size()) - 1;
}

void NetworkViewIDAllocator::AddBatch(int batchIndex)
{
    // With a size of 50, batch 3 adds the free IDs 150 to 199.
    m_OwnBatches.push_back(batchIndex);
    m_FreeRanges.push_back({static_cast<uint32_t>(batchIndex) * static_cast<uint32_t>(m_BatchSize),
        static_cast<uint32_t>(m_BatchSize)});
}

int NetworkViewIDAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.m_Type == NetworkViewID::kSceneID)
        return m_ServerIndex;
    if (m_BatchSize <= 0)
        return -1;
    const int batch = static_cast<int>(id.m_ID / static_cast<uint32_t>(m_BatchSize));
    // A peer with batches of its own answers as a client: its own index for those, the server's
    // for the rest. Without any, the table AssignBatch filled decides, and an unlisted batch gives
    // -1.
    if (m_OwnBatches.empty())
        return batch < static_cast<int>(m_BatchOwners.size()) ? m_BatchOwners[batch] : -1;
    return std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end() ? m_OwnIndex
                                                                                               : m_ServerIndex;
}
