/*
 * Gives a new wind zone its default settings and links it into one shared list when it awakes.
 */
#include "Runtime/Mesh/WindZone.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(WindZone)

List<WindZone>& GetWindZoneList()
{
    static List<WindZone> zones;
    return zones;
}

WindZone::WindZone(MemoryLabel label)
    : Component(label), m_Mode(kDirectional), m_Radius(20.0f), m_WindMain(1.0f), m_WindPulseMagnitude(0.5f),
      m_WindPulseFrequency(0.01f), m_Node(this)
{
}

void WindZone::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A zone that awakes again is already linked; the test keeps it from being pushed twice.
    if (!m_Node.IsInList())
        GetWindZoneList().push_back(m_Node);
}
