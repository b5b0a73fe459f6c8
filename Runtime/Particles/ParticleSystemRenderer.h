#pragma once

// INTERIM stand-in for class 199 until its stored form lands.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/ObjectPlaceholder.h"

enum ParticleRenderMode
{
    kParticleRenderModeBillboard = 0,
    kParticleRenderModeStretch = 1,
    kParticleRenderModeMesh = 4
};

class ParticleSystemRenderer : public ObjectPlaceholder<199, Renderer, "ParticleSystemRenderer">
{
public:
    explicit ParticleSystemRenderer(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~ParticleSystemRenderer() override {}
    static void InitializeClass() {}
    static void CleanupClass() {}
    int GetRenderMode() const { return 0; }
    float GetVelocityScale() const { return 0.0f; }
    float GetLengthScale() const { return 2.0f; }
    float GetMeshScale() const { return 1.0f; }
    Vector3f GetPivotOffset() const { return Vector3f(0.0f, 0.0f, 0.0f); }
    bool IsInScene() const { return true; }
    void SetWorldAABB(const AABB& box) { m_WorldAABB = box; }
    const AABB& GetWorldAABB() const { return m_WorldAABB; }

private:
    AABB m_WorldAABB;
};
