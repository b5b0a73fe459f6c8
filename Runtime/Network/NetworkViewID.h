#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Serialize/Transfer/SerializeUtility.h"

namespace RakNet
{
class BitStream;
}

// A networked object's identity: a scene view ID (type 1, with the level
// prefix it was loaded under) or an allocated one (type 0). All zero is
// unassigned. 12 bytes, the layout state records keep.
struct NetworkViewID
{
    uint32_t levelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = 0;

    enum { kAllocatedID = 0, kSceneID = 1 };

    // Stored form: "m_ID", "m_Type"; the level prefix is set at run time.
    DECLARE_SERIALIZE(NetworkViewID)

    static NetworkViewID Scene(uint32_t id, uint32_t prefix) { return {prefix, id, kSceneID}; }
    static NetworkViewID Allocated(uint32_t id) { return {0, id, kAllocatedID}; }
    static NetworkViewID GetUnassignedViewID() { return {}; }

    // "SceneID: %u Level Prefix: %u" or "AllocatedID: %u".
    std::string ToString() const;
    bool operator==(const NetworkViewID& o) const
    {
        return levelPrefix == o.levelPrefix && m_ID == o.m_ID && m_Type == o.m_Type;
    }
    bool operator!=(const NetworkViewID& o) const { return !(*this == o); }
    bool operator<(const NetworkViewID& o) const
    {
        if (m_Type != o.m_Type)
            return m_Type < o.m_Type;
        return levelPrefix != o.levelPrefix ? levelPrefix < o.levelPrefix : m_ID < o.m_ID;
    }
};
template<class TransferFunction>
void NetworkViewID::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_Type, "m_Type");
}

static_assert(sizeof(NetworkViewID) == 12, "state records keep view IDs as 12 bytes");

// The compact wire form: 16 bits for small IDs, 32 for larger ones. An ID too
// large for every form writes nothing and answers false.
bool WriteViewID(RakNet::BitStream& stream, const NetworkViewID& id);
// False, `id` unassigned (or zero fields with the announced type for the
// reserved 64-bit form), when the bits run out.
bool ReadViewID(RakNet::BitStream& stream, NetworkViewID& id);
