/*
 * Draws quads in the engine's immediate mode, blits a texture onto itself, and builds and keeps
 * meshes that hold one quad or triangle for each cell of a grid. The drawing routines set the
 * target, load their matrices and submit their quads once per material pass; the component's
 * methods only forward to them. The two mesh caches keep their array and cell count in statics and
 * share one helper that decides between reuse and rebuilding, while each supplies its own build
 * function and mesh limit. The tables at the end register the component and both caches with the
 * script runtime by name.
 */
#include "Game/Effects/EffectDrawing.h"

#include <cmath>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/rendering/Graphics.h"

using KemraEngine::GL;
using KemraEngine::Material;
using KemraEngine::Mesh;
using KemraEngine::RenderTexture;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
constexpr int32_t kQuadsPrimitive = 7;
constexpr float kQuadDepth = 0.1f;
constexpr float kDegreesToRadians = 0.017453292f;

// One quad with the texture corners (0, 1), (1, 1), (1, 0), (0, 0) on its
// corners in order.
void Quad(const float (&corners)[4][2], float z)
{
    static constexpr float kUV[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    for (int32_t i = 0; i < 4; ++i)
    {
        // The texture coordinate goes first, because a vertex takes the one that is current when
        // it is submitted.
        GL::TexCoord2(kUV[i][0], kUV[i][1]);
        GL::Vertex3(corners[i][0], corners[i][1], z);
    }
}

covane::Array* NewArray(const char* elementClass, int32_t length)
{
    return covane::ArrayNew(covane::ClassFromFullName(elementClass), length);
}

// The cast is unchecked: T must have the layout of the element class the array was made with, as
// int32_t has for System.Int32.
template<class T>
T* Elements(covane::Array* array)
{
    return reinterpret_cast<T*>(covane::ArrayElements(array));
}

// One missing or destroyed mesh fails the whole array. An empty array passes, so a grid of no
// cells counts as ready once its array exists.
bool AllMeshesLive(covane::Array* meshes)
{
    if (meshes == nullptr)
        return false;
    for (size_t i = 0; i < covane::ArrayLength(meshes); ++i)
        if (!KemraEngine::Object::op_Implicit(static_cast<Mesh*>(covane::ArrayGetObject(meshes, i))))
            return false;
    return true;
}

// Takes the pointer by reference so that the cache's own static ends up null. Meshes that are
// already gone are skipped.
void DestroyMeshes(covane::Array*& meshes)
{
    if (meshes == nullptr)
        return;
    for (size_t i = 0; i < covane::ArrayLength(meshes); ++i)
    {
        auto* mesh = static_cast<Mesh*>(covane::ArrayGetObject(meshes, i));
        if (KemraEngine::Object::op_Implicit(mesh))
            KemraEngine::Object::DestroyImmediateNow(mesh);
        // MeshesForGrid hands out this same array, so a caller still holding it finds null here
        // and not a destroyed mesh.
        covane::ArraySetObject(meshes, i, nullptr);
    }
    meshes = nullptr;
}

using BuildFunction = Mesh* (*)(int32_t, int32_t, int32_t, int32_t);

// The cache's array for a grid: reused for the same cell count, else rebuilt
// in meshes of at most `perMesh` cells.
covane::Array* MeshesFor(covane::Array*& cached, int32_t& cachedCount, int32_t perMesh, BuildFunction build,
    int32_t width, int32_t height)
{
    const int32_t cells = width * height;
    if (AllMeshesLive(cached) && cachedCount == cells)
        return cached;
    cachedCount = cells;
    // The old meshes go before the pointer is overwritten, since the cache would have no other way
    // to reach them.
    DestroyMeshes(cached);
    // Rounds up so that a remainder gets a mesh of its own: 25000 cells at 10833 a mesh give 35832
    // / 10833 = 3 meshes, of 10833, 10833 and 3334 cells.
    const int32_t count = (cells + perMesh - 1) / perMesh;
    // No cells give an empty array; a negative count is raised to 0 because it cannot be a length.
    cached = NewArray(Mesh::kScriptTypeName, count > 0 ? count : 0);
    for (int32_t i = 0; i < count && i * perMesh < cells; ++i)
    {
        const int32_t left = cells - i * perMesh;
        covane::ArraySetObject(cached, i, build(left < perMesh ? left : perMesh, i * perMesh, width, height));
    }
    return cached;
}

// The lower-left corner of cell `index` of the grid in 0..1.
Vector2 CellCorner(int32_t index, int32_t width, int32_t height)
{
    // Cells run row by row from the bottom: index 5 in a 4 x 2 grid is column 1, row 1, so (0.25,
    // 0.5). Both sizes must be nonzero, which holds for calls through MeshesFor, as a grid of no
    // cells builds no mesh.
    return Vector2{static_cast<float>(index % width) / static_cast<float>(width),
        static_cast<float>(index / width) / static_cast<float>(height)};
}
}

namespace Effects
{
RenderTexture* Temporary(int32_t width, int32_t height, KemraEngine::RenderTextureFormat format, int32_t depthBits)
{
    // The engine call takes the depth bits before the format, the reverse of this function's own
    // order.
    return RenderTexture::GetTemporaryFormat(AtLeastOne(width), AtLeastOne(height), depthBits, format);
}

covane::String* Text(const char* text) { return covane::StringNew(text); }

void SetHidden(KemraEngine::Object* object)
{
    object->set_hideFlags(static_cast<KemraEngine::HideFlags>(kHideFlags));
}

KemraEngine::Texture2D* NewTableTexture(int32_t width, int32_t height)
{
    // The class is looked up on the first call only and kept for later ones.
    static covane::Class* textureClass = covane::ClassFromFullName(KemraEngine::Texture2D::kScriptTypeName);
    auto* texture = static_cast<KemraEngine::Texture2D*>(covane::NewObject(textureClass));
    // Construction is a separate step after NewObject, so it comes before the hide flags are set.
    // The two flags are mipmaps off and linear on.
    texture->ConstructWithFormatLinear(width, height, KemraEngine::TextureFormat::ARGB32, false, true);
    SetHidden(texture);
    return texture;
}

KemraEngine::AnimationCurve* NewCurve(std::initializer_list<KemraEngine::Keyframe> keys)
{
    covane::Array* array = NewArray(KemraEngine::Keyframe::kScriptTypeName, static_cast<int32_t>(keys.size()));
    int32_t i = 0;
    // Keys are written straight into the array's storage in the order given; nothing here sorts
    // them by time.
    for (const KemraEngine::Keyframe& key : keys)
        Elements<KemraEngine::Keyframe>(array)[i++] = key;
    static covane::Class* curveClass = covane::ClassFromFullName(KemraEngine::AnimationCurve::kScriptTypeName);
    auto* curve = static_cast<KemraEngine::AnimationCurve*>(covane::NewObject(curveClass));
    curve->ConstructWithKeys(array);
    return curve;
}

void BlitOntoItself(RenderTexture* texture, Material* material, int32_t pass)
{
    // The copy has the same size and format but no depth buffer, as only its colour is read.
    RenderTexture* copy = RenderTexture::GetTemporaryFormat(texture->get_width(), texture->get_height(), 0,
        texture->get_format());
    KemraEngine::Graphics::Blit(texture, copy);
    // The copy must be filled before this pass and stay held until after it, so the release comes
    // last.
    KemraEngine::Graphics::BlitPass(copy, texture, material, pass);
    RenderTexture::ReleaseTemporary(copy);
}

void DrawEdgeFrame(RenderTexture* destination, Material* material)
{
    // The destination stays the active target on return. It must be a real texture here, because
    // its size gives the frame's thickness.
    RenderTexture::set_active(destination);
    GL::PushMatrix();
    GL::LoadOrtho();
    // One texel in the 0..1 space: a 256 wide target gives x = 0.00390625.
    const float x = 1.0f / static_cast<float>(destination->get_width());
    const float y = 1.0f / static_cast<float>(destination->get_height());
    // Left, right, bottom and top strips, each running the full length of its side, so the four
    // corner texels are covered twice in each pass.
    const float edges[4][4][2] = {
        {{0.0f, 0.0f}, {x, 0.0f}, {x, 1.0f}, {0.0f, 1.0f}},
        {{1.0f - x, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {1.0f - x, 1.0f}},
        {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, y}, {0.0f, y}},
        {{0.0f, 1.0f - y}, {1.0f, 1.0f - y}, {1.0f, 1.0f}, {0.0f, 1.0f}},
    };
    for (int32_t pass = 0; pass < material->get_passCount(); ++pass)
    {
        // The pass is chosen before Begin, so all four quads of this batch are drawn with it.
        material->SetPass(pass);
        GL::Begin(kQuadsPrimitive);
        for (const auto& edge : edges)
            Quad(edge, kQuadDepth);
        GL::End();
    }
    GL::PopMatrix();
}

void DrawOrthoQuad(float x1, float x2, float y1, float y2, RenderTexture* source, RenderTexture* destination,
    Material* material)
{
    RenderTexture::set_active(destination);
    // The source stays bound to the material after the call.
    material->SetTexture(Text("_MainTex"), source);
    GL::PushMatrix();
    GL::LoadOrtho();
    // Quad gives the first corner the texture coordinate (0, 1), so the source's v = 1 edge lands
    // on y1 and its v = 0 edge on y2. With y1 = 0 and y2 = 1, v runs against y; swapping the two
    // values reverses that.
    const float corners[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    for (int32_t pass = 0; pass < material->get_passCount(); ++pass)
    {
        material->SetPass(pass);
        GL::Begin(kQuadsPrimitive);
        Quad(corners, kQuadDepth);
        GL::End();
    }
    GL::PopMatrix();
}

void DrawCameraFacingPlane(float distance, RenderTexture* source, RenderTexture* destination, Material* material,
    KemraEngine::Camera* camera)
{
    RenderTexture::set_active(destination);
    material->SetTexture(Text("_MainTex"), source);
    GL::PushMatrix();
    // With an identity matrix the corners are taken in the camera's own space, so its position and
    // rotation play no part and only its projection applies.
    GL::LoadIdentity();
    GL::LoadProjectionMatrix(camera->get_projectionMatrix());
    const float half = camera->get_fieldOfView() * 0.5f * kDegreesToRadians;
    // The cotangent of half the vertical view angle is distance over half height. At 90 degrees it
    // is 1, so a distance of 2 and an aspect of 1.5 give y = 2 and x = 3, exactly the edges of the
    // view.
    const float cotangent = std::cos(half) / std::sin(half);
    const float aspect = camera->get_aspect();
    const float x = distance * aspect / cotangent;
    const float y = distance / cotangent;
    const float corners[4][2] = {{-x, -y}, {x, -y}, {x, y}, {-x, y}};
    for (int32_t pass = 0; pass < material->get_passCount(); ++pass)
    {
        material->SetPass(pass);
        GL::Begin(kQuadsPrimitive);
        // The camera looks along negative z in its own space, hence the minus sign.
        Quad(corners, -distance);
        GL::End();
    }
    GL::PopMatrix();
}
}

// Ignores both textures and leaves the destination unwritten; every call logs the message again.
void PostEffectsDrawing::RenderImage(RenderTexture*, RenderTexture*)
{
    KemraEngine::Debug::Log(Effects::Text("PostEffectsDrawing only lends its drawing routines; it draws nothing."));
}

void PostEffectsDrawing::DrawCameraFacingPlane(float distance, RenderTexture* source, RenderTexture* destination,
    Material* material, KemraEngine::Camera* camera)
{
    // The qualifier matters: inside this method the bare name would find the method itself and
    // recurse without end. The same holds for the two forwarders below.
    Effects::DrawCameraFacingPlane(distance, source, destination, material, camera);
}

void PostEffectsDrawing::DrawEdgeFrame(RenderTexture* destination, Material* material)
{
    Effects::DrawEdgeFrame(destination, material);
}

void PostEffectsDrawing::DrawOrthoQuad(float x1, float x2, float y1, float y2, RenderTexture* source,
    RenderTexture* destination, Material* material)
{
    Effects::DrawOrthoQuad(x1, x2, y1, y2, source, destination, material);
}

// Shared by every user of a cache. A null array is never ready, so the first request builds
// whatever the count says.
covane::Array* QuadMeshCache::cachedMeshes = nullptr;
int32_t QuadMeshCache::cachedQuadCount = 0;
covane::Array* TriangleMeshCache::cachedMeshes = nullptr;
int32_t TriangleMeshCache::cachedTriangleCount = 0;

bool QuadMeshCache::MeshesReady() { return AllMeshesLive(cachedMeshes); }
// The cell count keeps its old value; the null array alone forces the next request to rebuild.
void QuadMeshCache::ReleaseMeshes() { DestroyMeshes(cachedMeshes); }

// Returns the cache's own array, not a copy. Callers should not alter it or rely on its meshes
// after a release or a request for another cell count.
covane::Array* QuadMeshCache::MeshesForGrid(int32_t totalWidth, int32_t totalHeight)
{
    return MeshesFor(cachedMeshes, cachedQuadCount, Effects::kQuadsPerMesh, &BuildPointMesh, totalWidth, totalHeight);
}

// Builds quadCount cells starting at firstIndex of the whole grid, so the second mesh of a large
// grid starts at cell 10833. A full mesh has 43332 vertices and 64998 indices, both below 65536.
Mesh* QuadMeshCache::BuildPointMesh(int32_t quadCount, int32_t firstIndex, int32_t totalWidth, int32_t totalHeight)
{
    Mesh* mesh = Mesh::New();
    Effects::SetHidden(mesh);
    covane::Array* positions = NewArray(Vector3::kScriptTypeName, 4 * quadCount);
    covane::Array* first = NewArray(Vector2::kScriptTypeName, 4 * quadCount);
    covane::Array* second = NewArray(Vector2::kScriptTypeName, 4 * quadCount);
    covane::Array* indices = NewArray("System.Int32", 6 * quadCount);
    static constexpr Vector2 kCorners[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int32_t i = 0; i < quadCount; ++i)
    {
        const Vector2 corner = CellCorner(firstIndex + i, totalWidth, totalHeight);
        for (int32_t v = 0; v < 4; ++v)
        {
            // All four vertices share one point, so the quad has no area until a vertex shader
            // spreads it by the first texture coordinates. A corner of 0.25 maps to -0.5.
            Elements<Vector3>(positions)[4 * i + v] = Vector3{2.0f * corner.x - 1.0f, 2.0f * corner.y - 1.0f, 1.0f};
            Elements<Vector2>(first)[4 * i + v] = kCorners[v];
            Elements<Vector2>(second)[4 * i + v] = corner;
        }
        // Two triangles sharing the edge between vertices 1 and 2. Quad 1 gets 4, 5, 6 and 5, 6,
        // 7.
        const int32_t quad[6] = {4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 1, 4 * i + 2, 4 * i + 3};
        for (int32_t k = 0; k < 6; ++k)
            Elements<int32_t>(indices)[6 * i + k] = quad[k];
    }
    // Vertices go in first, since the indices and both coordinate sets refer to them by position.
    mesh->set_vertices(positions);
    mesh->set_triangles(indices);
    mesh->set_uv(first);
    mesh->set_uv2(second);
    return mesh;
}

bool TriangleMeshCache::MeshesReady() { return AllMeshesLive(cachedMeshes); }
void TriangleMeshCache::ReleaseMeshes() { DestroyMeshes(cachedMeshes); }

// Twice the cells fit in a mesh compared with quads, so 25000 cells need two meshes, of 21666 and
// 3334.
covane::Array* TriangleMeshCache::MeshesForGrid(int32_t totalWidth, int32_t totalHeight)
{
    return MeshesFor(cachedMeshes, cachedTriangleCount, Effects::kTrianglesPerMesh, &BuildPointMesh, totalWidth,
        totalHeight);
}

// A full mesh has 3 x 21666 = 64998 vertices and as many indices.
Mesh* TriangleMeshCache::BuildPointMesh(int32_t triangleCount, int32_t firstIndex, int32_t totalWidth,
    int32_t totalHeight)
{
    Mesh* mesh = Mesh::New();
    Effects::SetHidden(mesh);
    covane::Array* positions = NewArray(Vector3::kScriptTypeName, 3 * triangleCount);
    covane::Array* first = NewArray(Vector2::kScriptTypeName, 3 * triangleCount);
    covane::Array* second = NewArray(Vector2::kScriptTypeName, 3 * triangleCount);
    covane::Array* indices = NewArray("System.Int32", 3 * triangleCount);
    static constexpr Vector2 kCorners[3] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    for (int32_t i = 0; i < triangleCount; ++i)
    {
        const Vector2 corner = CellCorner(firstIndex + i, totalWidth, totalHeight);
        for (int32_t v = 0; v < 3; ++v)
        {
            Elements<Vector3>(positions)[3 * i + v] = Vector3{2.0f * corner.x - 1.0f, 2.0f * corner.y - 1.0f, 1.0f};
            Elements<Vector2>(first)[3 * i + v] = kCorners[v];
            Elements<Vector2>(second)[3 * i + v] = corner;
            // No vertex is shared, so the indices simply count up: triangle 2 uses 6, 7 and 8.
            Elements<int32_t>(indices)[3 * i + v] = 3 * i + v;
        }
    }
    mesh->set_vertices(positions);
    mesh->set_triangles(indices);
    mesh->set_uv(first);
    mesh->set_uv2(second);
    return mesh;
}

namespace
{
using namespace covane;
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// The cachedMeshes entries below are written out in full because their C++ type, a plain array
// pointer, does not tell the element type Mesh.
constexpr uint16_t kStaticField = static_cast<uint16_t>(kFieldPrivate | kFieldStatic);

// RenderImage is registered under the name OnRenderImage, so the script name differs from the C++
// one.
constexpr MethodDef kDrawingMethods[] = {
    COVANE_METHOD_NAMED("OnRenderImage", &PostEffectsDrawing::RenderImage, kMethodPrivate),
    COVANE_METHOD(PostEffectsDrawing, DrawCameraFacingPlane, kMethodPublic),
    COVANE_METHOD(PostEffectsDrawing, DrawEdgeFrame, kMethodPublic),
    COVANE_METHOD(PostEffectsDrawing, DrawOrthoQuad, kMethodPublic),
    COVANE_METHOD(PostEffectsDrawing, Main, kMethodPublic),
};
// The name must stay equal to the struct's kScriptTypeName, and the size follows the struct by
// itself.
KEMRA_GAME_CLASS(PostEffectsDrawingClass, WithMethods(Game::DeclareGameClass("PostEffectsDrawing",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(PostEffectsDrawing)), kDrawingMethods))

constexpr FieldDef kQuadCacheFields[] = {
    FieldDef{"cachedMeshes", "KemraEngine.Mesh[]", 0, kStaticField, &QuadMeshCache::cachedMeshes, nullptr},
    COVANE_STATIC_FIELD(QuadMeshCache, cachedQuadCount, kFieldPrivate),
};
// BuildPointMesh is public to scripts too, and a direct call bypasses the per-mesh limit that
// MeshesFor applies.
constexpr MethodDef kQuadCacheMethods[] = {
    COVANE_METHOD(QuadMeshCache, MeshesReady, kStatic),
    COVANE_METHOD(QuadMeshCache, ReleaseMeshes, kStatic),
    COVANE_METHOD(QuadMeshCache, MeshesForGrid, kStatic),
    COVANE_METHOD(QuadMeshCache, BuildPointMesh, kStatic),
};
KEMRA_GAME_CLASS(QuadMeshCacheClass, With(Game::DeclareGameClass("QuadMeshCache", "System.Object", kTypePublic,
    sizeof(QuadMeshCache)), kQuadCacheFields, kQuadCacheMethods))

constexpr FieldDef kTriangleCacheFields[] = {
    FieldDef{"cachedMeshes", "KemraEngine.Mesh[]", 0, kStaticField, &TriangleMeshCache::cachedMeshes, nullptr},
    COVANE_STATIC_FIELD(TriangleMeshCache, cachedTriangleCount, kFieldPrivate),
};
constexpr MethodDef kTriangleCacheMethods[] = {
    COVANE_METHOD(TriangleMeshCache, MeshesReady, kStatic),
    COVANE_METHOD(TriangleMeshCache, ReleaseMeshes, kStatic),
    COVANE_METHOD(TriangleMeshCache, MeshesForGrid, kStatic),
    COVANE_METHOD(TriangleMeshCache, BuildPointMesh, kStatic),
};
KEMRA_GAME_CLASS(TriangleMeshCacheClass, With(Game::DeclareGameClass("TriangleMeshCache", "System.Object",
    kTypePublic, sizeof(TriangleMeshCache)), kTriangleCacheFields, kTriangleCacheMethods))
}
