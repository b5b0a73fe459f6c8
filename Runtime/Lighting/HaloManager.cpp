/*
 * Keeps a list of halos and draws those a camera sees as textured, view-facing shapes. Callers
 * add, update and delete halos by handle. For a given camera, RenderRenderable leads to
 * RenderHalos, which copies the visible halos into view space, has batch jobs turn them into
 * vertices and draws the result as one strip. The manager and its material are shared statics:
 * Create and Destroy bound the manager's life, while the material is loaded by the first draw that
 * needs it.
 */
#include "Runtime/Lighting/HaloManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Lighting/ViewSpaceGeometryBatches.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
HaloManager* s_HaloManager = nullptr;
Material* s_HaloMaterial = nullptr;
constexpr int kHaloMaterialHideFlags = 61;
constexpr int kHalosPerBatch = 64;

// The halo shader by its name, else the built-in resource; a missing one is
// looked for again at the next draw.
Material* LoadHaloMaterial()
{
    if (s_HaloMaterial != nullptr)
        return s_HaloMaterial;
    Shader* shader = nullptr;
    if (const ScriptMapper* mapper = GetScriptMapperPtr())
        shader = mapper->FindShader("Hidden/Internal-Halo");
    if (shader == nullptr && GetShaderAssetHooks().getBuiltinResource != nullptr)
    {
        Object* found = GetShaderAssetHooks().getBuiltinResource(Shader::kClassID, "Internal-Halo.shader");
        shader = found != nullptr && found->GetClassID() == Shader::kClassID ? static_cast<Shader*>(found) : nullptr;
    }
    if (shader != nullptr)
        s_HaloMaterial = Material::CreateMaterial(shader, kHaloMaterialHideFlags);
    return s_HaloMaterial;
}

ColorRGBA32 ScaledColor(ColorRGBA32 c, int factor)
{
    // HaloGeometryJob passes factors from 1 to 256, so each product divided by 256 still fits a
    // byte: 200 at 128 gives 100, and 256 changes nothing.
    return ColorRGBA32(uint8_t(c.r * factor / 256), uint8_t(c.g * factor / 256), uint8_t(c.b * factor / 256),
        uint8_t(c.a * factor / 256));
}

ColorRGBA32 LinearizedColor(ColorRGBA32 c)
{
    // Adding 0.5 before the cut to a byte rounds to the nearest step. Alpha passes through, as
    // only the colour channels are gamma-encoded.
    auto channel = [](uint8_t v) { return uint8_t(std::clamp(GammaToLinearSpace(v / 255.0f), 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), c.a);
}

// The render manager's start-up makes the halo manager and its shutdown
// frees it, and each frame's off-screen pass ends with the reflection probes;
// the hooks are installed before the classes' start-up makes the manager.
const RenderManagerHooks kRenderManagerHooks = {&HaloManager::Create, &HaloManager::Destroy,
    &UpdateReflectionProbeRegistry};
}

void InstallHaloManagerHooks()
{
    SetRenderManagerHooks(&kRenderManagerHooks);
}

void HaloManager::Create()
{
    // A second call keeps the first manager, so it is not registered twice.
    if (s_HaloManager != nullptr)
        return;
    s_HaloManager = new HaloManager();
    GetRenderManager().AddCameraRenderable(s_HaloManager, kHaloRenderQueue);
}

Material* HaloManager::GetHaloMaterial()
{
    return s_HaloMaterial;
}

void HaloManager::Destroy()
{
    // The material goes with the scene's objects; a new manager looks again.
    s_HaloMaterial = nullptr;
    if (s_HaloManager == nullptr)
        return;
    // Deregistering comes before the delete, so that the render manager is not left with a
    // dangling pointer.
    GetRenderManager().RemoveCameraRenderable(s_HaloManager);
    delete s_HaloManager;
    s_HaloManager = nullptr;
}

void HaloManager::RenderRenderable(int32_t cameraInstanceID, ShaderPropertySheet& sheet)
{
    (void)sheet;
    Object* object = Object::IDToPointer(cameraInstanceID);
    if (object == nullptr || !object->IsDerivedFromClassID(Camera::kClassID))
        return;
    RenderHalos(static_cast<Camera&>(*object));
}

int HaloManager::CollectDrawnHalos(const Matrix4x4f& worldToCamera, uint32_t cullingMask, dynamic_array<Halo>& out)
{
    out.clear();
    for (Halo& halo : m_Halos)
    {
        // The camera looks down negative z, so a halo of size 2 is kept at z = -2 and dropped at
        // -1.5.
        const Vector3f view = worldToCamera.MultiplyPoint3(halo.position);
        std::memcpy(halo.workingData, &view, sizeof(view));
        // The whole disc in front of the camera, on a layer it sees.
        if (view.z <= -halo.size && (halo.layerMask & cullingMask) != 0)
        {
            // Only the copy gets the view-space position; the stored one stays in world space for
            // the next camera.
            Halo drawn = halo;
            drawn.position = view;
            out.push_back(drawn);
        }
    }
    return int(out.size());
}

namespace
{
// Position, colour and texture coordinate 0, as HaloVertex lays them out.
constexpr uint32_t kHaloChannelMask = 13;

void HaloBatchJob(void* taskPointer)
{
    const ViewSpaceGeometryBatch<HaloManager::Halo>& batch = BatchOfGeometryTask<HaloManager::Halo>(taskPointer);
    if (batch.output.vertexData != nullptr)
        HaloGeometryJob(batch.elements, batch.count, batch.linearColorSpace, static_cast<HaloVertex*>(batch.output.vertexData));
}
}

void HaloManager::RenderHalos(const Camera& camera)
{
    if (m_Halos.empty())
        return;
    // The material, its shader and the first pass are checked before any geometry is written, so a
    // failed load starts no jobs.
    Material* material = LoadHaloMaterial();
    if (material == nullptr || material->GetShader() == nullptr || material->GetShader()->GetParsedShader() == nullptr)
        return;
    Tesslar::IntShader& parsed = *material->GetShader()->GetParsedShader();
    if (parsed.GetSubShaderCount() == 0)
        return;
    Tesslar::SubShader& subShader = parsed.GetSubShader(parsed.GetActiveSubShaderIndex());
    if (subShader.GetPassCount() == 0 || subShader.GetPass(0) == nullptr)
        return;
    // The drawn halos are the batches' copies: the jobs read nothing else.
    dynamic_array<Halo> drawn(kMemTempJobAlloc);
    const int count = CollectDrawnHalos(camera.GetWorldToCameraMatrix(), camera.GetCullingMask(), drawn);
    if (count == 0)
        return;

    // Batches of 64 halos, one geometry job each.
    GfxDevice& device = GetGfxDevice();
    // The stride, channel mask and vertices per halo must agree with what HaloGeometryJob writes
    // and with the draw below.
    const DynamicVBOChunkHandle chunk = WriteViewSpaceGeometry(device, drawn.data(), count, kHalosPerBatch,
        kVerticesPerHalo, sizeof(HaloVertex), GetActiveColorSpace() == kLinearColorSpace, &HaloBatchJob,
        kPrimitiveTriangleStrip, kHaloChannelMask);
    DynamicVBO& vbo = device.GetDynamicVBO();
    if (!vbo.IsChunkHandleValid(chunk))
        return;

    // The vertices are in view space: one strip under an identity view.
    DeviceMatricesState saved(device);
    device.SetViewMatrix(Matrix4x4f::Identity());
    device.SetWorldMatrix(Matrix4x4f::Identity());
    const ChannelAssigns* channels =
        material->SetPassWithShader(*subShader.GetPass(0), GetShaderPassContext(), *material->GetShader(), 0);
    if (channels == nullptr)
        return;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.vertexCount = uint32_t(count * kVerticesPerHalo);
    VertexDeclaration* declaration =
        GetMeshVertexFormatManager().GetFormatForChannelMask(kHaloChannelMask)->GetVertexDeclaration(channels->GetSourceMap());
    vbo.DrawChunk(chunk, *channels, kHaloChannelMask, declaration, &range, 1, sizeof(HaloVertex));
}

void HaloGeometryJob(const HaloManager::Halo* halos, int count, bool linearColorSpace, HaloVertex* out)
{
    for (int i = 0; i < count; ++i)
    {
        const HaloManager::Halo& halo = halos[i];
        const float x = halo.position.x, y = halo.position.y, z = halo.position.z, r = halo.size;
        // At 1.5 sizes from the camera the fade factor is lround(127.5) + 1 = 129, about half; at
        // one size it is 1, which turns every channel to 0. A size of 0 does not reach the
        // division, since CollectDrawnHalos keeps only z at or below 0 for it.
        ColorRGBA32 c = halo.color;
        // Fades in between one and two sizes from the camera.
        if (z > -2.0f * r)
            c = ScaledColor(c, int(std::lround(255.0f * (-z / r - 1.0f))) + 1);
        // Converted after the fade, which therefore scales the gamma-encoded values.
        if (linearColorSpace)
            c = LinearizedColor(c);
        // Moves the centre a third of the size towards the camera, making a shallow cone: z = -10
        // with size 3 gives about -9.
        const HaloVertex centre{x, y, z + 0.333f * r, c, 0.5f, 0.5f};
        // Eight points around a square, with the first repeated at the end to close the ring.
        const HaloVertex outline[9] = {
            {x - r, y, z, c, 0.0f, 0.5f}, {x - r, y - r, z, c, 0.0f, 0.0f}, {x, y - r, z, c, 0.5f, 0.0f},
            {x + r, y - r, z, c, 1.0f, 0.0f}, {x + r, y, z, c, 1.0f, 0.5f}, {x + r, y + r, z, c, 1.0f, 1.0f},
            {x, y + r, z, c, 0.5f, 1.0f}, {x - r, y + r, z, c, 0.0f, 1.0f}, {x - r, y, z, c, 0.0f, 0.5f}};
        // Each halo starts at its own multiple of kVerticesPerHalo, which has to equal the 1 + 9 ×
        // 2 + 2 = 21 vertices written here. Returning to the centre between outline points makes a
        // fan out of a strip, and the repeated centres at both ends give zero-area triangles that
        // join one halo to the next unseen.
        HaloVertex* v = out + size_t(i) * HaloManager::kVerticesPerHalo;
        *v++ = centre;
        for (const HaloVertex& point : outline)
        {
            *v++ = centre;
            *v++ = point;
        }
        *v++ = centre;
        *v++ = centre;
    }
}

HaloManager* GetHaloManager()
{
    return s_HaloManager;
}

int32_t HaloManager::AddHalo()
{
    Halo halo;
    // Handles rise along the list, so the last plus one is unused among the living halos. After
    // deleting 3 from 1, 2, 3, the next add returns 3 again, so a deleted handle must not be kept.
    halo.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(halo);
    return halo.handle;
}

void HaloManager::DeleteHalo(int32_t handle)
{
    // An unknown handle does nothing. Erasing keeps the others in order, which AddHalo relies on.
    const auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [&](const Halo& h) { return h.handle == handle; });
    if (found != m_Halos.end())
        m_Halos.erase(found);
}

void HaloManager::UpdateHalo(int32_t handle, const Vector3f& position, ColorRGBA32 color, float size,
    uint32_t layerMask)
{
    // Handles are unique, so the search stops at the first match; an unknown one changes nothing.
    for (Halo& halo : m_Halos)
    {
        if (halo.handle != handle)
            continue;
        halo.position = position;
        halo.color = color;
        halo.size = size;
        halo.layerMask = layerMask;
        return;
    }
}
