#pragma once

#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Mesh/MeshClasses.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

#include <vector>

// The mesh renderer and mesh filter in the least form the object model needs
// until the renderers are built: the references that keep their assets
// loaded.
class MeshRenderer : public ObjectPlaceholder<23, Renderer, "MeshRenderer">
{
public:
    explicit MeshRenderer(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~MeshRenderer() override {}
    DECLARE_OBJECT_SERIALIZE()

    std::vector<PPtr<Material>> m_Materials;
    PPtr<Transform> m_ProbeAnchor;
    PPtr<Mesh> m_AdditionalVertexStreams;
};

class MeshFilter : public ObjectPlaceholder<33, Component, "MeshFilter">
{
public:
    explicit MeshFilter(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~MeshFilter() override {}
    DECLARE_OBJECT_SERIALIZE()
    // Register and remove its marking for the unused-asset collector.
    static void InitializeClass();
    static void CleanupClass();

    PPtr<Mesh> m_Mesh;
};

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams");
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}
typedef ObjectPlaceholder<137, Renderer, "SkinnedMeshRenderer"> SkinnedMeshRenderer;
