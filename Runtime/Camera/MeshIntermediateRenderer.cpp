/*
 * Queues a single mesh subset as a short-lived renderer, so that a draw asked for by hand goes
 * through the same culling and render loops as other renderers. DrawMeshIntermediate checks the
 * request, fills in the renderer and adds it to a camera's list or the scene's; the render loop
 * later asks it for its material and subset and calls Render. Its memory comes from a pool, so the
 * class's own new and delete must stay a pair.
 */
#include "Runtime/Camera/MeshIntermediateRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

MeshIntermediateRenderer::MeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh& mesh, Material* material, int layer,
    int subset, bool castShadows, bool receiveShadows)
    : BaseRenderer(kRendererMesh), m_Mesh(&mesh), m_Material(material), m_Layer(layer), m_Subset(subset)
{
    m_TransformInfo.worldMatrix = matrix;
    // The matrix and the local box go in before the world box is worked out from them.
    // UpdateTransformInfo is empty for this class, so these values stand until the draw.
    m_TransformInfo.localAABB = mesh.GetLocalAABB();
    UpdateWorldAABBFromLocal();
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
    SetCastShadows(castShadows ? 1 : 0);
    SetReceiveShadows(receiveShadows);
}

void* MeshIntermediateRenderer::operator new(size_t size)
{
    return AllocateIntermediateRenderer(kMeshIntermediateRendererPool, size);
}

void MeshIntermediateRenderer::operator delete(void* memory)
{
    FreeIntermediateRenderer(kMeshIntermediateRendererPool, memory);
}

PPtr<Material> MeshIntermediateRenderer::GetMaterial(int) const
{
    return m_Material;
}

int MeshIntermediateRenderer::GetSubsetIndex(int) const
{
    return m_Subset;
}

void MeshIntermediateRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    // Looked up again at each draw and range-checked again, since the mesh may have been destroyed
    // or changed since it was queued.
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr || subsetIndex < 0 || subsetIndex >= mesh->GetSubMeshCount())
        return;
    if (mesh->HasPendingUpload())
        mesh->UploadToDevice();
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetPerObjectProperties(m_CustomProperties);
    if (auto draw = GetRendererSceneHooks().drawMesh)
        draw(channels, *mesh, subsetIndex);
}

void DrawMeshIntermediate(Mesh& mesh, const Matrix4x4f& matrix, Material* material, int layer, Camera* camera,
    int subset, const ShaderPropertySheet* properties, bool castShadows, bool receiveShadows)
{
    if (subset < 0 || subset >= mesh.GetSubMeshCount())
    {
        LogError(FormatString("Failed getting triangles. Submesh index is out of bounds (%d of %d).", subset,
            mesh.GetSubMeshCount()));
        return;
    }
    if (material == nullptr)
        material = Material::GetDefaultMaterial();
    MeshIntermediateRenderer* renderer =
        new MeshIntermediateRenderer(matrix, mesh, material, layer, subset, castShadows, receiveShadows);
    if (properties != nullptr)
    {
        ShaderPropertySheet* copy = KEMRA_NEW(ShaderPropertySheet, kMemShader)(kMemShader, *properties);
        renderer->SetCustomProperties(copy);
        // Gives up this function's own reference, leaving the copy to the renderer. The caller may
        // change its sheet as soon as this returns.
        copy->Release(kMemShader);
    }
    IntermediateRenderers& list =
        camera != nullptr ? camera->GetIntermediateRenderers() : GetCullingScene().GetIntermediateRenderers();
    list.Add(renderer, layer, renderer->GetTransformInfo().worldAABB);
}
