#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"

// What the render loop keeps per renderer: the local bounds, the matrix that
// places them, and the world bounds cached from both until marked dirty.
// Thread safety: main thread only.
class BaseRenderer
{
public:
    BaseRenderer();
    virtual ~BaseRenderer() {}

    // Refreshes the cached world box when dirty, then copies it.
    void GetWorldAABB(AABB& out);

    void SetLocalAABB(const AABB& box);
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    void SetWorldMatrix(const Matrix4x4f& matrix);
    void SetTransformDirty() { m_TransformDirty = true; }
    bool IsTransformDirty() const { return m_TransformDirty; }

protected:
    // Where transforms supply the matrix; by default the stored one is used.
    virtual void UpdateTransformInfo();

    AABB m_LocalAABB;
    Matrix4x4f m_WorldMatrix;
    AABB m_WorldAABB;
    bool m_TransformDirty;
};
