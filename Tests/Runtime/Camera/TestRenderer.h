#pragma once

#include <vector>

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/GraphicsClasses.h"

// A small renderer kind for queue and culling tests: its placement is the
// stored matrix, its slots a plain list, and it counts what the engine asks
// of it.
class TestRenderer : public BaseRenderer
{
public:
    explicit TestRenderer(int type = kRendererMesh, int layer = 0) : BaseRenderer(type), layer(layer) {}

    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return int(materials.size()); }
    PPtr<Material> GetMaterial(int slot) const override { return materials[size_t(slot)]; }
    int GetSubsetIndex(int slot) const override { return subsetBase + slot; }
    bool CanDynamicBatch() const override { return canBatch; }
    void UpdateTransformInfo() override
    {
        ++refreshes;
        UpdateWorldAABBFromLocal();
    }
    void SetSceneHandle(int handle) override { sceneHandle = handle; }
    void RendererBecameVisible() override
    {
        ++becameVisible;
        BaseRenderer::RendererBecameVisible();
    }
    void RendererBecameInvisible() override
    {
        ++becameInvisible;
        BaseRenderer::RendererBecameInvisible();
    }

    // Places a box of half-size `extent` at `center` in world space.
    void Place(const Vector3f& center, const Vector3f& extent)
    {
        SetLocalAABB(AABB(Vector3f(0, 0, 0), extent));
        Matrix4x4f matrix = Matrix4x4f::Identity();
        matrix.SetTranslate(center);
        SetWorldMatrix(matrix);
    }

    int layer;
    std::vector<PPtr<Material>> materials;
    int subsetBase = 0;
    bool canBatch = false;
    int refreshes = 0;
    int sceneHandle = -1;
    int becameVisible = 0;
    int becameInvisible = 0;
};
