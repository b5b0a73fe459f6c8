#pragma once

#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mesh/CPUSkinningData.h"
#include "Runtime/Mesh/MeshClasses.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

#include <vector>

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
    // The pose's bone matrices and influences for the CPU: null while this
    // form keeps no bones (readers then take the unskinned mesh).
    CPUSkinningData* PrepareCPUSkinningData() { return nullptr; }
    void ReleaseCPUSkinningData(CPUSkinningData*) {}
    // The bone the skinned vertices are relative to; null without bones (the
    // renderer's own transform stands in).
    Transform* GetRootBone() const { return nullptr; }

private:
    PPtr<Mesh> m_Mesh;
    std::vector<float> m_BlendShapeWeights;
};

// Called by a skinned mesh renderer that an optimised animator drives, for
// the animator's pose; the animation module installs it while it exists.
typedef const void* (*SkinningPoseHook)(Object& animator);
void SetSkinningPoseHook(SkinningPoseHook hook);
SkinningPoseHook GetSkinningPoseHook();
