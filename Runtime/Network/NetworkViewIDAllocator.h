#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Network/NetworkViewID.h"

// Hands out allocated view IDs in batches: the server keeps which player owns
// each batch, a client the batches it was given and the IDs still free in them.
// Thread safety: main thread only.
class NetworkViewIDAllocator
{
public:
    void ResetAllocator(int batchSize, int minimum, int serverIndex, int ownIndex);
    // Server: the new batch's index, now owned by `playerIndex`.
    int AssignBatch(int playerIndex);
    // Client: a batch the server gave this peer.
    void AddBatch(int batchIndex);
    // The player index that owns `id`, or -1.
    int FindOwner(const NetworkViewID& id) const;

    int GetBatchSize() const { return m_BatchSize; }
    int GetMinimum() const { return m_Minimum; }
    int GetRequested() const { return m_Requested; }
    void SetRequested(int requested) { m_Requested = requested; }
    const std::vector<int>& GetOwnBatches() const { return m_OwnBatches; }

private:
    struct FreeRange
    {
        uint32_t first;
        uint32_t count;
    };
    std::vector<int> m_BatchOwners;
    std::vector<int> m_OwnBatches;
    std::vector<FreeRange> m_FreeRanges;
    int m_BatchSize = 50;
    int m_Minimum = 100;
    int m_Requested = 0;
    int m_OwnIndex = -1;
    int m_ServerIndex = 0;
};
