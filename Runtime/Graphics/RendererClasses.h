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
    explicit MeshRenderer(MemoryLabel label) : ObjectPlaceholder(label) { SetRendererType(kRendererMesh); }
    ~MeshRenderer() override {}
    DECLARE_OBJECT_SERIALIZE()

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
// The skinned mesh renderer in the least form animation needs until the
// renderers are built: its mesh and the weights of the mesh's blend-shape
// channels (0 until set).
class SkinnedMeshRenderer : public ObjectPlaceholder<137, Renderer, "SkinnedMeshRenderer">
{
public:
    explicit SkinnedMeshRenderer(MemoryLabel label) : ObjectPlaceholder(label) { SetRendererType(kRendererSkinnedMesh); }
    ~SkinnedMeshRenderer() override {}

    Mesh* GetMesh() const { return m_Mesh; }
    void SetMesh(Mesh* mesh) { m_Mesh = mesh; }
    // Ignored for a channel the mesh does not have.
    void SetBlendShapeWeight(int channel, float weight);
    float GetBlendShapeWeight(int channel) const;

private:
    PPtr<Mesh> m_Mesh;
    std::vector<float> m_BlendShapeWeights;
};

// Called by a skinned mesh renderer that an optimised animator drives, for
// the animator's pose; the animation module installs it while it exists.
typedef const void* (*SkinningPoseHook)(Object& animator);
void SetSkinningPoseHook(SkinningPoseHook hook);
SkinningPoseHook GetSkinningPoseHook();
