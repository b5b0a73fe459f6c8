/*
 * Reads and writes a probe's settings directly in its record, then lends that record to the
 * registry from AddToManager until RemoveFromManager. The fields that come from the game object
 * (name, transform, ID) are filled in just before the record is registered. The component keeps
 * ownership of the record, so the registry must let go of it before the component is destroyed.
 */
#include "Runtime/Lighting/ReflectionProbe.h"

#include <algorithm>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    ReflectionProbeRecord& r = m_Record;
    transfer.Transfer(r.type, "m_Type");
    transfer.Transfer(r.mode, "m_Mode");
    transfer.Transfer(r.refreshMode, "m_RefreshMode");
    transfer.Transfer(r.timeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(r.resolution, "m_Resolution");
    transfer.Transfer(r.importance, "m_Importance");
    transfer.Transfer(r.boxSize, "m_BoxSize");
    transfer.Transfer(r.boxOffset, "m_BoxOffset");
    transfer.Transfer(r.blendDistance, "m_BlendDistance");
    transfer.Transfer(r.nearClip, "m_NearClip");
    transfer.Transfer(r.farClip, "m_FarClip");
    transfer.Transfer(r.shadowDistance, "m_ShadowDistance");
    transfer.Transfer(r.clearFlags, "m_ClearFlags");
    transfer.Transfer(r.backgroundColor, "m_BackGroundColor");
    transfer.Transfer(r.cullingMask, "m_CullingMask");
    transfer.Transfer(r.intensity, "m_IntensityMultiplier");
    transfer.Transfer(r.hdr, "m_HDR");
    transfer.Transfer(r.boxProjection, "m_BoxProjection");
    transfer.Transfer(r.occlusionCulling, "m_UseOcclusionCulling");
    transfer.Align();
    transfer.Transfer(r.bakedTexture, "m_BakedTexture");
    transfer.Transfer(r.customTexture, "m_CustomBakedTexture");
}

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    // Becomes the width and height of every texture made for the probe, so 0 is raised to 1 and
    // 4096 is cut to 2048.
    m_Record.resolution = std::clamp(m_Record.resolution, 1, 2048);
    if (m_Record.type != ReflectionProbeRecord::kCube && m_Record.type != ReflectionProbeRecord::kCard)
        m_Record.type = ReflectionProbeRecord::kCube;
}

void ReflectionProbe::AddToManager()
{
    ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    if (registry == nullptr || gameObject == nullptr)
        return;
    m_ProbeName = gameObject->GetName();
    // Only a pointer into m_ProbeName is stored, so the string is assigned first and must stay
    // unchanged while the record is in use.
    m_Record.name = m_ProbeName.c_str();
    m_Record.transform = gameObject->GetTransformComponent();
    m_Record.gameObjectID = gameObject->GetInstanceID();
    registry->AddProbe(m_Record);
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->RemoveProbe(m_Record);
    // The registry's update skips records without a transform. This runs even with no registry, so
    // the pointer never outlasts the registration.
    m_Record.transform = nullptr;
}
