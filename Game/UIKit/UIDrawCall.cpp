/*
 * Uploads a panel's quad buffers into one of two meshes and keeps the renderer's materials in step
 * with the clipping and depth settings. Set checks the buffers, finds or adds the filter and
 * renderer, prepares the triangle indices, fills the mesh that GetMesh hands out and shows it. The
 * clipping and depth setters only raise materialsDirty; OnWillRenderObject then runs
 * UpdateMaterials once, however many changes came before, and writes the clip rectangle to the
 * clipped copy. The meshes and materials made here belong to the draw call, and OnDestroy releases
 * them.
 */
#include "Game/UIKit/UIDrawCall.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"

using KemraEngine::Material;
using KemraEngine::Mesh;
using KemraEngine::Vector2;
using KemraEngine::Vector4;

namespace
{
// Gives an empty string for an object that is not live, so callers can build names without
// checking first.
std::string NameOf(KemraEngine::Object* object)
{
    return Game::IsLive(object) ? covane::StringToUTF8(object->get_name()) : std::string();
}

void LogError(const std::string& text)
{
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
}

const char* SuffixOf(int32_t clipping)
{
    switch (clipping)
    {
    case UIDrawCall::HardClip:
        return UIDrawCall::kHardClipSuffix;
    case UIDrawCall::AlphaClip:
        return UIDrawCall::kAlphaClipSuffix;
    case UIDrawCall::SoftClip:
        return UIDrawCall::kSoftClipSuffix;
    default:
        return "";
    }
}

// Searches again from the start after each removal, so a suffix formed by joining the two sides of
// a removed one goes too. The part must not be empty, or the loop would never end.
void EraseAll(std::string& text, const std::string& part)
{
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part))
        text.erase(at, part.size());
}

covane::Array* MaterialArray(std::initializer_list<Material*> materials)
{
    static covane::Class* klass = covane::ClassFromFullName(Material::kScriptTypeName);
    covane::Array* array = covane::ArrayNew(klass, static_cast<int64_t>(materials.size()));
    size_t i = 0;
    for (Material* material : materials)
        covane::ArraySetObject(array, i++, material);
    return array;
}
}

// With useSecondMesh true the first fill goes to mesh1. The dirty flag makes the first
// OnWillRenderObject set up the materials even when no setter was called.
void UIDrawCall::Construct()
{
    materialsDirty = true;
    useSecondMesh = true;
}

void UIDrawCall::SetDepthPass(bool value)
{
    if (depthPass == value)
        return;
    depthPass = value;
    materialsDirty = true;
}

void UIDrawCall::SetClipping(int32_t value)
{
    // An equal value must not raise the flag, because each update with clipping on destroys the
    // clipped copy and makes a new one.
    if (clipping == value)
        return;
    clipping = value;
    materialsDirty = true;
}

KemraEngine::Transform* UIDrawCall::GetCachedTransform()
{
    if (!cachedTransform)
        cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
    return cachedTransform.Get();
}

// The flag names the slot to fill next, so the shown mesh is in the other one: the first fill goes
// to mesh1 and turns the flag false, which selects mesh1 here. Before any fill this gives the
// still empty mesh0.
Mesh* UIDrawCall::ShownMesh()
{
    return useSecondMesh ? mesh0.Get() : mesh1.Get();
}

int32_t UIDrawCall::GetTriangles()
{
    Mesh* mesh = ShownMesh();
    // Four vertices make one quad of two triangles, hence half the vertex count: 400 vertices are
    // 200 triangles.
    return Game::IsLive(mesh) ? mesh->get_vertexCount() / 2 : 0;
}

// The filter only ever holds the mesh filled last, so that is the one cleared.
void UIDrawCall::ClearShownMesh()
{
    if (!meshFilter)
        return;
    Mesh* shown = ShownMesh();
    if (Game::IsLive(shown))
        shown->Clear(true);
}

// Picks the slot that is not shown and flips the flag, so each call must be followed by filling
// the mesh and giving it to the filter. rebuildIndices goes in as true when the index array is
// new, and comes out as true when the returned mesh needs its triangles set.
Mesh* UIDrawCall::GetMesh(bool& rebuildIndices, int32_t vertexCount)
{
    KemraEngine::Ref<Mesh>& slot = useSecondMesh ? mesh1 : mesh0;
    const char* prefix = useSecondMesh ? "[UI] Mesh1 for " : "[UI] Mesh0 for ";
    useSecondMesh = !useSecondMesh;
    if (!slot)
    {
        Mesh* mesh = Mesh::New();
        mesh->set_hideFlags(static_cast<KemraEngine::HideFlags>(kOwnedHideFlags));
        mesh->set_name(covane::StringNew((prefix + NameOf(material.Get())).c_str()));
        slot = mesh;
        rebuildIndices = true;
        return mesh;
    }
    // The mesh's own count is compared because the two meshes lag each other. Going from 8 to 12
    // vertices renews the index array and fills one mesh; on the next call the array already fits,
    // but the other mesh still holds 8 vertices and needs its triangles replaced.
    if (!rebuildIndices && slot->get_vertexCount() == vertexCount)
        return slot.Get();
    rebuildIndices = true;
    // Clearing drops the old triangles before the vertex count changes, so they can't point past a
    // shorter vertex array.
    slot->Clear(true);
    return slot.Get();
}

// verts, uvs and cols are required and must be equally long; norms and tans may be null and are
// then left out. On bad input the shown mesh is cleared, so the panel draws nothing instead of its
// previous contents.
void UIDrawCall::Set(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector3>* norms,
    BufferList<KemraEngine::Vector4>* tans, BufferList<KemraEngine::Vector2>* uvs, BufferList<KemraEngine::Color>* cols)
{
    const int32_t n = verts->size;
    if (n <= 0 || n != uvs->size || n != cols->size || n % 4 != 0)
    {
        ClearShownMesh();
        LogError("Widgets must fill the buffer with 4 vertices per quad. Found " + std::to_string(n));
        return;
    }
    KemraEngine::GameObject* object = get_gameObject();
    meshFilter = object->GetComponent<KemraEngine::MeshFilter>();
    if (!meshFilter)
        meshFilter = object->AddComponent<KemraEngine::MeshFilter>();
    meshRenderer = object->GetComponent<KemraEngine::MeshRenderer>();
    if (!meshRenderer)
    {
        meshRenderer = object->AddComponent<KemraEngine::MeshRenderer>();
        // Gives the new renderer its materials at once, without waiting for OnWillRenderObject.
        // The dirty flag is not touched here, so a pending update still runs later.
        UpdateMaterials();
    }
    // The count is a multiple of 4 by now, so the largest mesh that gets through has 64996
    // vertices.
    if (n >= kVertexLimit)
    {
        ClearShownMesh();
        LogError("Too many vertices on one panel: " + std::to_string(n));
        return;
    }
    // Six indices per four vertices: 8 vertices need 12.
    const int32_t indexCount = (n / 2) * 3;
    bool rebuildIndices = false;
    // The index pattern depends on the vertex count alone, so the array is kept while its length
    // fits. The second quad, for example, gets 4, 5, 6 and 6, 7, 4, sharing the edge between its
    // first and third vertex.
    if (indices == nullptr || covane::ArrayLength(indices) != static_cast<size_t>(indexCount))
    {
        static covane::Class* intClass = covane::ClassFromFullName("System.Int32");
        indices = covane::ArrayNew(intClass, indexCount);
        auto* out = reinterpret_cast<int32_t*>(covane::ArrayElements(indices));
        for (int32_t v = 0, i = 0; v < n; v += 4)
        {
            out[i++] = v;
            out[i++] = v + 1;
            out[i++] = v + 2;
            out[i++] = v + 2;
            out[i++] = v + 3;
            out[i++] = v;
        }
        rebuildIndices = true;
    }
    Mesh* mesh = GetMesh(rebuildIndices, n);
    // Vertices go in first: the other arrays run parallel to them and the triangles index into
    // them.
    mesh->set_vertices(verts->ToArray());
    if (norms != nullptr)
        mesh->set_normals(norms->ToArray());
    if (tans != nullptr)
        mesh->set_tangents(tans->ToArray());
    mesh->set_uv(uvs->ToArray());
    mesh->set_colors(cols->ToArray());
    if (rebuildIndices)
        mesh->set_triangles(indices);
    mesh->RecalculateBounds();
    meshFilter->set_mesh(mesh);
}

// Works in three steps: the clipped copy, the depth material, then the renderer's list. The steps
// depend on this order, since the list is built from what the first two leave behind.
void UIDrawCall::UpdateMaterials()
{
    if (clipping != None)
    {
        std::string name = Game::IsLive(material) ? NameOf(material->get_shader()) : std::string();
        // The base shader may already be a clip variant. Stripping every suffix first turns a name
        // ending in " (SoftClip)" into one ending in " (HardClip)" instead of stacking both.
        EraseAll(name, kHardClipSuffix);
        EraseAll(name, kAlphaClipSuffix);
        EraseAll(name, kSoftClipSuffix);
        name += SuffixOf(clipping);
        KemraEngine::Shader* shader = KemraEngine::Shader::Find(covane::StringNew(name.c_str()));
        // With no such variant the draw call falls back to unclipped drawing. Clipping itself is
        // reset, so GetClipping reports None afterwards and the block below drops any older copy.
        if (!Game::IsLive(shader))
            clipping = None;
        else
        {
            if (clippedMaterial)
                UiTools::Destroy(clippedMaterial.Get());
            // The shader is changed on a copy because the source material is not owned here and
            // must keep its own shader.
            Material* copy = Material::NewCopy(material.Get());
            copy->set_hideFlags(static_cast<KemraEngine::HideFlags>(kOwnedHideFlags));
            copy->set_shader(shader);
            clippedMaterial = copy;
        }
    }
    if (clipping == None && clippedMaterial)
    {
        UiTools::Destroy(clippedMaterial.Get());
        clippedMaterial = nullptr;
    }
    if (depthPass)
    {
        // An existing depth material is reused; it is made only when the pass is switched on.
        if (!depthMaterial)
        {
            KemraEngine::Shader* shader = KemraEngine::Shader::Find(covane::StringNew(kDepthShaderName));
            Material* depth = Material::New(shader);
            depth->set_hideFlags(static_cast<KemraEngine::HideFlags>(kOwnedHideFlags));
            if (Game::IsLive(material))
                depth->set_mainTexture(material->get_mainTexture());
            depthMaterial = depth;
        }
    }
    else if (depthMaterial)
    {
        UiTools::Destroy(depthMaterial.Get());
        depthMaterial = nullptr;
    }
    if (!meshRenderer)
        return;
    // The clipped copy stands in for the source material whenever there is one.
    Material* m = clippedMaterial ? clippedMaterial.Get() : material.Get();
    if (depthMaterial)
    {
        covane::Array* current = meshRenderer->get_sharedMaterials();
        // In a pair the depth material comes first and the visible one second, so entry 1 is the
        // one to compare. A remade clipped copy is a different object, which fails the test and
        // gets the list assigned again.
        if (current != nullptr && covane::ArrayLength(current) == 2 &&
            KemraEngine::Object::op_Equality(
                static_cast<KemraEngine::Object*>(covane::ArrayGetObject(current, 1)), m))
            return;
        meshRenderer->set_sharedMaterials(MaterialArray({depthMaterial.Get(), m}));
    }
    else if (!KemraEngine::Object::op_Equality(meshRenderer->get_sharedMaterial(), m))
        meshRenderer->set_sharedMaterials(MaterialArray({m}));
}

void UIDrawCall::OnWillRenderObject()
{
    if (materialsDirty)
    {
        // Lowered before the update, so a change made while it runs would be kept for the next
        // render.
        materialsDirty = false;
        UpdateMaterials();
    }
    if (!clippedMaterial)
        return;
    const float cx = clipRange.x, cy = clipRange.y, hx = clipRange.z, hy = clipRange.w;
    // Scale and offset together give p / half - centre / half. With centre 100 and half size 50, p
    // = 150 becomes 3 - 2 = 1, the clip edge, and p = 100 becomes 0.
    clippedMaterial->set_mainTextureOffset(Vector2(-cx / hx, -cy / hy));
    clippedMaterial->set_mainTextureScale(Vector2(1.0f / hx, 1.0f / hy));
    // Sharpness is the half size counted in softness widths: half size 50 with softness 10 gives
    // 5. An axis without softness keeps 1000, which also avoids dividing by zero.
    Vector2 sharpness(1000.0f, 1000.0f);
    if (clipSoftness.x > 0.0f)
        sharpness.x = hx / clipSoftness.x;
    if (clipSoftness.y > 0.0f)
        sharpness.y = hy / clipSoftness.y;
    clippedMaterial->SetVector(covane::StringNew(kSharpnessProperty), Vector4(sharpness.x, sharpness.y, 0.0f, 0.0f));
}

// Releases only what the draw call made. The source material came in through SetMaterial and is
// left alone.
void UIDrawCall::OnDestroy()
{
    if (mesh0)
        UiTools::Destroy(mesh0.Get());
    if (mesh1)
        UiTools::Destroy(mesh1.Get());
    if (clippedMaterial)
        UiTools::Destroy(clippedMaterial.Get());
    if (depthMaterial)
        UiTools::Destroy(depthMaterial.Get());
}

namespace
{
using namespace covane;

// Every field is marked as not serialized: the state comes from Construct, the setters and Set at
// run time.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIDrawCall, cachedTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, material, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, mesh0, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, mesh1, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, meshFilter, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, meshRenderer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, clipping, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, clipRange, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, clipSoftness, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, clippedMaterial, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, depthMaterial, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, indices, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, depthPass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, materialsDirty, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDrawCall, useSecondMesh, kFieldPrivate | kFieldNotSerialized),
};
// The accessors are registered under get_ and set_ names, so renaming a C++ method leaves the
// script name as it is. The mesh helpers are not listed and stay internal to C++.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIDrawCall::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_depthPass", &UIDrawCall::GetDepthPass, kMethodPublic),
    COVANE_METHOD_NAMED("set_depthPass", &UIDrawCall::SetDepthPass, kMethodPublic),
    COVANE_METHOD_NAMED("get_clipping", &UIDrawCall::GetClipping, kMethodPublic),
    COVANE_METHOD_NAMED("set_clipping", &UIDrawCall::SetClipping, kMethodPublic),
    COVANE_METHOD_NAMED("get_clipRange", &UIDrawCall::GetClipRange, kMethodPublic),
    COVANE_METHOD_NAMED("set_clipRange", &UIDrawCall::SetClipRange, kMethodPublic),
    COVANE_METHOD_NAMED("get_clipSoftness", &UIDrawCall::GetClipSoftness, kMethodPublic),
    COVANE_METHOD_NAMED("set_clipSoftness", &UIDrawCall::SetClipSoftness, kMethodPublic),
    COVANE_METHOD_NAMED("get_material", &UIDrawCall::GetMaterial, kMethodPublic),
    COVANE_METHOD_NAMED("set_material", &UIDrawCall::SetMaterial, kMethodPublic),
    COVANE_METHOD_NAMED("get_cachedTransform", &UIDrawCall::GetCachedTransform, kMethodPublic),
    COVANE_METHOD_NAMED("get_triangles", &UIDrawCall::GetTriangles, kMethodPublic),
    COVANE_METHOD(UIDrawCall, Set, kMethodPublic),
    COVANE_METHOD(UIDrawCall, UpdateMaterials, kMethodPrivate),
    COVANE_METHOD(UIDrawCall, OnWillRenderObject, kMethodPrivate),
    COVANE_METHOD(UIDrawCall, OnDestroy, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIDrawCallClass, With(Game::DeclareGameClass("UIDrawCall", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIDrawCall)), kFields, kMethods))
}
