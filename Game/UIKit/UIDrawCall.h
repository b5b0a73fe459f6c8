#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/BufferList.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

// Everything of one material for one panel: the panel's assembled quads as a
// mesh (two triangles per quad), drawn by a mesh renderer on an object of its
// own. Two meshes are filled in turn, so the one being drawn is never the one
// being written. The clipping variant of the material's shader is chosen by
// name, and just before rendering the clip rectangle reaches it as a texture
// offset and scale (clip coordinate = (p - centre) / half size) and a
// sharpness vector.
struct UIDrawCall : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIDrawCall";

    enum Clipping : int32_t
    {
        None = 0,
        HardClip = 1,
        AlphaClip = 2,
        SoftClip = 3,
    };

    // Where the kit's shaders meet the draw call: the clip variants are
    // named by appending a suffix to the base shader's name.
    static constexpr const char* kHardClipSuffix = " (HardClip)";
    static constexpr const char* kAlphaClipSuffix = " (AlphaClip)";
    static constexpr const char* kSoftClipSuffix = " (SoftClip)";
    static constexpr const char* kDepthShaderName = "UIKit/Depth";
    static constexpr const char* kSharpnessProperty = "_ClipSharpness";
    // Hide flags of the meshes and materials a draw call makes.
    static constexpr int32_t kOwnedHideFlags = 52;
    // Whole quads below this count are drawn.
    static constexpr int32_t kVertexLimit = 65000;

    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;
    KemraEngine::Ref<KemraEngine::Material> material;
    KemraEngine::Ref<KemraEngine::Mesh> mesh0;
    KemraEngine::Ref<KemraEngine::Mesh> mesh1;
    KemraEngine::Ref<KemraEngine::MeshFilter> meshFilter;
    KemraEngine::Ref<KemraEngine::MeshRenderer> meshRenderer;
    int32_t clipping;
    KemraEngine::Vector4 clipRange;
    KemraEngine::Vector2 clipSoftness;
    KemraEngine::Ref<KemraEngine::Material> clippedMaterial;
    KemraEngine::Ref<KemraEngine::Material> depthMaterial;
    covane::Array* indices;
    bool depthPass;
    bool materialsDirty;
    bool useSecondMesh;

    void Construct();

    bool GetDepthPass() { return depthPass; }
    void SetDepthPass(bool value);
    int32_t GetClipping() { return clipping; }
    void SetClipping(int32_t value);
    KemraEngine::Vector4 GetClipRange() { return clipRange; }
    void SetClipRange(KemraEngine::Vector4 value) { clipRange = value; }
    KemraEngine::Vector2 GetClipSoftness() { return clipSoftness; }
    void SetClipSoftness(KemraEngine::Vector2 value) { clipSoftness = value; }
    KemraEngine::Material* GetMaterial() { return material.Get(); }
    void SetMaterial(KemraEngine::Material* value) { material = value; }
    KemraEngine::Transform* GetCachedTransform();
    int32_t GetTriangles();

    void Set(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector3>* norms,
        BufferList<KemraEngine::Vector4>* tans, BufferList<KemraEngine::Vector2>* uvs,
        BufferList<KemraEngine::Color>* cols);
    void UpdateMaterials();

    // Messages.
    void OnWillRenderObject();
    void OnDestroy();

private:
    KemraEngine::Mesh* GetMesh(bool& rebuildIndices, int32_t vertexCount);
    KemraEngine::Mesh* ShownMesh();
    void ClearShownMesh();
};
