#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class Material;
class Mesh;
class ShaderPropertySheet;

// One mesh subset drawn with one material at a matrix for one frame: the
// renderer behind a mesh drawn by hand. It lives in an intermediate renderer
// list, which destroys it when the frame (or the camera's render) is over.
// It refers to its mesh and material by reference, so either may be
// destroyed before the draw (nothing is drawn then); the property block is
// copied when the draw is asked for.
// Allocated from the "MeshIntermediateRenderer" pool.
class MeshIntermediateRenderer : public BaseRenderer
{
public:
    MeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh& mesh, Material* material, int layer, int subset,
        bool castShadows, bool receiveShadows);

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int slot) const override;
    int GetSubsetIndex(int slot) const override;
    void UpdateTransformInfo() override {}

private:
    PPtr<Mesh> m_Mesh;
    PPtr<Material> m_Material;
    int m_Layer;
    int m_Subset;
};

// Queues a mesh subset for this frame: for `camera` alone, or for every
// camera when it is null. Out-of-range subsets log an error and draw nothing;
// a null material draws with the default material.
void DrawMeshIntermediate(Mesh& mesh, const Matrix4x4f& matrix, Material* material, int layer, Camera* camera,
    int subset, const ShaderPropertySheet* properties, bool castShadows = true, bool receiveShadows = true);
