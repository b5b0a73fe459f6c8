#pragma once

#include <cstdint>
#include <initializer_list>

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Curves.h"
#include "ScriptAPI/core/SystemInfo.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "ScriptAPI/rendering/Textures.h"

// What the second group of image effects shares beside their base: the
// pooled temporaries they size from the source, property names, blits of a
// texture onto itself, immediate-mode frames and quads, and the caches of
// screen-covering point meshes that the bokeh draws.
namespace Effects
{
// Everything this group creates is not saved (and not shown as such).
constexpr int32_t kHideFlags = 52;
constexpr int32_t kQuadsPerMesh = 10833;
constexpr int32_t kTrianglesPerMesh = 21666;

// A size computed from the source (a division, a scale) as the pool gets it:
// never below one pixel, since an empty request gives no texture and the
// chain would then write nothing.
inline int32_t AtLeastOne(int32_t size) { return size > 0 ? size : 1; }
// A pooled temporary of at least 1 x 1.
KemraEngine::RenderTexture* Temporary(int32_t width, int32_t height,
    KemraEngine::RenderTextureFormat format = KemraEngine::RenderTextureFormat::Default, int32_t depthBits = 0);

// A script string for a property or message name.
covane::String* Text(const char* text);
void SetHidden(KemraEngine::Object* object);
// Destroys a made object at once and clears its field.
template<class T>
void DestroyMade(T*& object)
{
    if (object != nullptr)
        KemraEngine::Object::DestroyImmediateNow(object);
    object = nullptr;
}

// One pass of `material` from `texture` into the same texture. Reading and
// rendering one texture at once is undefined on OpenGL ES, so the pass reads
// a pooled copy of the texture's description, released at once.
void BlitOntoItself(KemraEngine::RenderTexture* texture, KemraEngine::Material* material, int32_t pass);

// Clears a one-texel frame of the destination through every pass of the
// material: four quads at its edges at z 0.1.
void DrawEdgeFrame(KemraEngine::RenderTexture* destination, KemraEngine::Material* material);
// The source drawn as one quad (x1, y1) to (x2, y2) of the orthographic
// 0..1 space through every pass.
void DrawOrthoQuad(float x1, float x2, float y1, float y2, KemraEngine::RenderTexture* source,
    KemraEngine::RenderTexture* destination, KemraEngine::Material* material);
// The source on a plane facing the camera at `distance`, filling its view.
void DrawCameraFacingPlane(float distance, KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination,
    KemraEngine::Material* material, KemraEngine::Camera* camera);
}

// The immediate-mode drawing routines as a component of their own; it
// draws nothing itself.
struct PostEffectsDrawing : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PostEffectsDrawing";

    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    void DrawCameraFacingPlane(float distance, KemraEngine::RenderTexture* source,
        KemraEngine::RenderTexture* destination, KemraEngine::Material* material, KemraEngine::Camera* camera);
    void DrawEdgeFrame(KemraEngine::RenderTexture* destination, KemraEngine::Material* material);
    void DrawOrthoQuad(float x1, float x2, float y1, float y2, KemraEngine::RenderTexture* source,
        KemraEngine::RenderTexture* destination, KemraEngine::Material* material);
    void Main() {}
};

// Meshes whose quads cover a grid of W x H cells, each quad's four vertices
// at its cell's lower-left corner in -1..1 (told apart by their first
// texture coordinates), at most 10833 quads a mesh; kept across frames and
// effects until the grid's cell count changes or they are released.
struct QuadMeshCache : covane::Object
{
    static constexpr const char* kScriptTypeName = "QuadMeshCache";

    static covane::Array* cachedMeshes;
    static int32_t cachedQuadCount;

    static bool MeshesReady();
    static void ReleaseMeshes();
    static covane::Array* MeshesForGrid(int32_t totalWidth, int32_t totalHeight);
    static KemraEngine::Mesh* BuildPointMesh(int32_t quadCount, int32_t firstIndex, int32_t totalWidth,
        int32_t totalHeight);
};

// The same with three vertices a cell and at most 21666 triangles a mesh.
struct TriangleMeshCache : covane::Object
{
    static constexpr const char* kScriptTypeName = "TriangleMeshCache";

    static covane::Array* cachedMeshes;
    static int32_t cachedTriangleCount;

    static bool MeshesReady();
    static void ReleaseMeshes();
    static covane::Array* MeshesForGrid(int32_t totalWidth, int32_t totalHeight);
    static KemraEngine::Mesh* BuildPointMesh(int32_t triangleCount, int32_t firstIndex, int32_t totalWidth,
        int32_t totalHeight);
};

namespace Effects
{
// A lookup table's texture: ARGB32, no mipmaps, linear, not saved.
KemraEngine::Texture2D* NewTableTexture(int32_t width, int32_t height);
// A curve through (time, value) keys with flat tangents.
KemraEngine::AnimationCurve* NewCurve(std::initializer_list<KemraEngine::Keyframe> keys);
// The steps of a 256-texel bake: t = x / 255 for x = 0 ... 255.
constexpr int32_t kTableSize = 256;
inline float TableTime(int32_t x) { return static_cast<float>(x) / 255.0f; }
}
