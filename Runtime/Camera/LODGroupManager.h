#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"

// The LOD groups' shared record: entry 0 stands for "no LOD group", which is
// what every renderer belongs to until LOD groups are built. Cameras tell it
// when they go, so no group keeps a camera's LOD state past it.
// Thread safety: main thread only.
class LODGroupManager
{
public:
    struct Entry
    {
        float worldSpaceSize;
        uint32_t activeMask;
    };

    LODGroupManager();

    size_t GetEntryCount() const { return m_Entries.size(); }
    const Entry& GetEntry(size_t index) const { return m_Entries[index]; }
    // Drops what the groups kept for the camera; no group keeps anything yet.
    void RemoveCamera(int32_t cameraInstanceID) { (void)cameraInstanceID; }

    // The current quality level's LOD bias and the most detailed LOD level
    // the groups may show.
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }

private:
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
    dynamic_array<Entry> m_Entries;
};

LODGroupManager& GetLODGroupManager();
