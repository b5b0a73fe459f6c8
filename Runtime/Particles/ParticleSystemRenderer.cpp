#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>

#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

namespace
{
void MarkParticleSystemRenderer(Object& object, GenericSlowGarbageCollector& collector)
{
    const ParticleSystemRenderer& renderer = static_cast<const ParticleSystemRenderer&>(object);
    for (const PPtr<Material>& material : renderer.m_Materials)
        collector.MarkInstanceID(material.GetInstanceID());
    for (const PPtr<Mesh>& mesh : renderer.m_Meshes)
        collector.MarkInstanceID(mesh.GetInstanceID());
}
}

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label) : ObjectPlaceholder(label)
{
    SetDefaults();
}

void ParticleSystemRenderer::InitializeClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, &MarkParticleSystemRenderer);
}

void ParticleSystemRenderer::CleanupClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, nullptr);
}

void ParticleSystemRenderer::SetDefaults()
{
    m_RenderMode = kParticleRenderBillboard;
    m_SortMode = kParticleSortNone;
    m_MinParticleSize = 0.0f;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_RenderAlignment = kParticleAlignView;
    m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    for (PPtr<Mesh>& mesh : m_Meshes)
        mesh = PPtr<Mesh>();
    m_MaxMeshExtent = 0.0f;
    m_Bounds = AABB::zero;
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (!(m_MinParticleSize > 0.0f))
        m_MinParticleSize = 0.0f;
    if (m_MaxParticleSize < m_MinParticleSize)
        m_MaxParticleSize = m_MinParticleSize;
    m_NormalDirection = m_NormalDirection > 0.0f ? std::min(m_NormalDirection, 1.0f) : 0.0f;
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    SetDefaults();
}

void ParticleSystemRenderer::SetWorldAABB(const AABB& bounds)
{
    m_Bounds = bounds;
    // Until the renderers keep an update list, the next bounds query picks
    // the new box up through the dirty transform info.
    SetTransformDirty();
}
