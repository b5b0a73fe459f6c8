#include "Runtime/Graphics/BaseRenderer.h"

BaseRenderer::BaseRenderer()
    : m_LocalAABB(AABB::zero), m_WorldMatrix(Matrix4x4f::Identity()), m_WorldAABB(AABB::zero), m_TransformDirty(true)
{
}

void BaseRenderer::GetWorldAABB(AABB& out)
{
    if (m_TransformDirty)
    {
        UpdateTransformInfo();
        m_TransformDirty = false;
    }
    out = m_WorldAABB;
}

void BaseRenderer::SetLocalAABB(const AABB& box)
{
    m_LocalAABB = box;
    m_TransformDirty = true;
}

void BaseRenderer::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_TransformDirty = true;
}

void BaseRenderer::UpdateTransformInfo()
{
    TransformAABB(m_LocalAABB, m_WorldMatrix, m_WorldAABB);
}
