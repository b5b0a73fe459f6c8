/*
 * Turns the stored object references into a flat array of instance IDs, one per entry.
 */
#include "Runtime/Serialize/PreloadData.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

PreloadData::PreloadData(MemoryLabel label) : NamedObject(label), m_Assets(kMemDynamicArray)
{
}

void PreloadData::GetAssets(dynamic_array<int32_t>& out) const
{
    // New slots hold garbage until the loop below writes every one.
    out.resize_uninitialized(m_Assets.size());
    for (size_t i = 0; i < m_Assets.size(); ++i)
        out[i] = m_Assets[i].GetInstanceID();
}

IMPLEMENT_OBJECT_SERIALIZE(PreloadData)
