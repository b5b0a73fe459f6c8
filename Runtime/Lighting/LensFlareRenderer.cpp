/*
 * Keeps a fading brightness per flare slot and camera, and turns the visible flares into textured
 * quads. Enabling a flare layer registers its camera with a row of brightnesses, and lights fill
 * slots through AddFlare and UpdateFlare. RenderFlares then drives a camera's frame: it fades the
 * row by what the occlusion jobs find, gathers the elements of flares still above zero, has the
 * geometry jobs write their vertices and draws them by texture. A slot number indexes both the
 * slot list and each camera's row, so the two must grow together and slots are never erased.
 */
#include "Runtime/Lighting/LensFlareRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsBlit.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/ViewSpaceGeometryBatches.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TimeSeam.h"
#include "Runtime/Physics/IRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
LensFlareRenderer* s_Renderer = nullptr;
constexpr int kFlareMaterialHideFlags = 61;
// Position, colour and texture coordinate 0, as FlareVertex lays them out.
constexpr uint32_t kFlareChannelMask = 13;
// Each element's quad goes out as two triangles.
constexpr int kVerticesPerElement = 6;

// One flare's occlusion test: where the camera sees it and which way the ray goes.
struct OcclusionEntry
{
    // Index into the camera's brightness row. Unused slots make no entry, so this can differ from
    // the entry's own place in the list.
    int slot;
    Vector3f viewport;
    // A world position for a positional flare, a direction for a directional one. The direction
    // need not have unit length, as the job normalizes it.
    Vector3f target;
    bool directional;
    uint32_t ignoreLayers;
    // Full fade-in amount for this update: fade speed times the frame step. Fading out uses half
    // of it.
    float step;
};

// One job's share of the entries. The jobs share one brightness array without a lock, which works
// because each slot appears in one entry and so in one job.
struct OcclusionJobData
{
    const OcclusionEntry* entries;
    int count;
    float farPlane;
    Vector3f cameraPosition;
    float* brightness;
    IRaycast* raycast;
};

// `direction` must have unit length, since the segment ends at from + direction * distance. One
// hit is enough to block; where it lies doesn't matter.
bool RayIsBlocked(IRaycast& raycast, const Vector3f& from, const Vector3f& direction, float distance, int layerMask)
{
    dynamic_array<SegmentRecord> segments(kMemTempJobAlloc);
    segments.push_back(SegmentRecord{0, from, from + direction * distance, 0.0f});
    dynamic_array<SegmentHit> hits(kMemTempJobAlloc);
    hits.reserve(1);
    return raycast.IntersectSegments(segments, hits, layerMask, true, 1024, 0, false) > 0;
}

// `userData` is the whole job array and `index` picks this call's share. For each entry it settles
// a target of 1 (visible) or 0 (hidden), then moves the stored brightness one step towards it.
void OcclusionJob(void* userData, unsigned index)
{
    const OcclusionJobData& job = static_cast<const OcclusionJobData*>(userData)[index];
    for (int i = 0; i < job.count; ++i)
    {
        const OcclusionEntry& entry = job.entries[i];
        float target = 1.0f;
        const Vector3f& v = entry.viewport;
        // The far plane limits positional flares only. The viewport bounds are exclusive, and the
        // negated form also hides a flare whose coordinates are NaN. These cheap checks come
        // first, so an off-screen flare costs no ray.
        if ((!entry.directional && v.z >= job.farPlane) || !(v.x > 0.0f && v.x < 1.0f) || !(v.y > 0.0f && v.y < 1.0f))
            target = 0.0f;
        else if (job.raycast != nullptr)
        {
            Vector3f direction = entry.directional ? entry.target : entry.target - job.cameraPosition;
            const float length = Magnitude(direction);
            const float distance = entry.directional ? LensFlareRenderer::kDirectionalRayLength : length;
            // A zero length has no direction to normalize and would divide by zero. Such a flare
            // casts no ray and keeps its visible target, as does an on-screen flare when there is
            // no raycast interface.
            if (length > 0.0f)
            {
                direction = direction / length;
                // The ignored layers are inverted into the layers that can block: ignoring all of
                // them leaves an empty mask.
                if (RayIsBlocked(*job.raycast, job.cameraPosition, direction, distance, int(~entry.ignoreLayers)))
                    target = 0.0f;
            }
        }
        float& brightness = job.brightness[entry.slot];
        // With fade speed 3 and a 0.02 s frame the step is 0.06: dark to full takes 17 updates,
        // full to dark 34 at 0.03 each. The clamps stop at 1 and 0, so the value settles on its
        // target instead of swinging around it.
        if (target > brightness)
            brightness = std::min(1.0f, brightness + entry.step);
        else if (target < brightness)
            brightness = std::max(0.0f, brightness - entry.step * 0.5f);
    }
}

// One drawn element for the geometry jobs.
struct DrawnElement
{
    // Points into the flare asset's own element list, which must stay unchanged until the geometry
    // jobs have finished.
    const FlareElement* element;
    float intensity;
    ColorRGBAf lightColor;
    int layout;
    Vector3f viewPosition;
    Vector2f halfTexel;
};

void FlareBatchJob(void* taskPointer)
{
    const ViewSpaceGeometryBatch<DrawnElement>& batch = BatchOfGeometryTask<DrawnElement>(taskPointer);
    FlareVertex* out = static_cast<FlareVertex*>(batch.output.vertexData);
    // Without an output buffer there is nowhere to write, so the batch is skipped.
    if (out == nullptr)
        return;
    for (int i = 0; i < batch.count; ++i)
    {
        const DrawnElement& drawn = batch.elements[i];
        FlareVertex corners[4];
        LensFlareRenderer::WriteElement(*drawn.element, drawn.intensity, drawn.lightColor, drawn.layout,
            drawn.viewPosition, drawn.halfTexel, batch.linearColorSpace, corners);
        // Element i owns vertices 6i to 6i + 5 of the batch's output. The four corners become
        // triangles 0-1-2 and 0-2-3, sharing the diagonal from corner 0 to corner 2.
        FlareVertex* v = out + size_t(i) * kVerticesPerElement;
        v[0] = corners[0];
        v[1] = corners[1];
        v[2] = corners[2];
        v[3] = corners[0];
        v[4] = corners[2];
        v[5] = corners[3];
    }
}

uint8_t ToByte(float value)
{
    // Clamping first keeps intensities above 1 from wrapping round in the byte. Adding 0.5 rounds
    // to nearest: 0.5 gives 128.
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

float GammaByteToLinear(uint8_t value)
{
    return GammaToLinearSpace(value / 255.0f);
}
}

LensFlareRenderer& LensFlareRenderer::Get()
{
    if (s_Renderer == nullptr)
        s_Renderer = new LensFlareRenderer();
    return *s_Renderer;
}

LensFlareRenderer* LensFlareRenderer::GetIfMade()
{
    return s_Renderer;
}

// Clearing the pointer lets GetIfMade report null afterwards. A later Get would make a new
// renderer with no slots or cameras.
void LensFlareRenderer::Destroy()
{
    delete s_Renderer;
    s_Renderer = nullptr;
}

LensFlareRenderer& GetLensFlareRenderer()
{
    return LensFlareRenderer::Get();
}

int LensFlareRenderer::AddFlare()
{
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        if (m_Slots[i].used)
            continue;
        m_Slots[i] = FlareSlot();
        // The previous owner's brightness may still be here. Clearing it makes the new flare fade
        // in from dark for each camera.
        for (auto& [camera, brightness] : m_CameraBrightness)
            brightness[i] = 0.0f;
        return int(i);
    }
    m_Slots.push_back(FlareSlot());
    // Every camera's row grows with the slot list, so the new index is valid in all of them.
    for (auto& [camera, brightness] : m_CameraBrightness)
        brightness.push_back(0.0f);
    return int(m_Slots.size()) - 1;
}

void LensFlareRenderer::UpdateFlare(int slot, PPtr<Flare> flare, const Vector3f& position, bool directional,
    float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers)
{
    // An out-of-range slot is ignored. Updating a removed slot stores the values but does not
    // bring it back into use.
    if (slot < 0 || size_t(slot) >= m_Slots.size())
        return;
    FlareSlot& record = m_Slots[size_t(slot)];
    record.flare = flare;
    record.position = position;
    record.directional = directional;
    record.brightness = brightness;
    record.color = color;
    record.fadeSpeed = fadeSpeed;
    record.layerMask = layerMask;
    record.ignoreLayers = ignoreLayers;
}

// Only marks the slot free, so the indices held by other lights stay valid. The caller must drop
// its index afterwards: AddFlare may hand the same slot to another light, and a second removal
// would then free that one.
void LensFlareRenderer::RemoveFlare(int slot)
{
    if (slot >= 0 && size_t(slot) < m_Slots.size())
        m_Slots[size_t(slot)].used = false;
}

void LensFlareRenderer::AddCamera(const Camera& camera)
{
    m_CameraBrightness[camera.GetInstanceID()] = std::vector<float>(m_Slots.size(), 0.0f);
}

void LensFlareRenderer::RemoveCamera(const Camera& camera)
{
    m_CameraBrightness.erase(camera.GetInstanceID());
}

const std::vector<float>* LensFlareRenderer::GetBrightness(const Camera& camera) const
{
    const auto found = m_CameraBrightness.find(camera.GetInstanceID());
    return found != m_CameraBrightness.end() ? &found->second : nullptr;
}

void LensFlareRenderer::UpdateOcclusion(const Camera& camera)
{
    const auto found = m_CameraBrightness.find(camera.GetInstanceID());
    if (found == m_CameraBrightness.end())
        return;
    std::vector<float>& brightness = found->second;
    brightness.resize(m_Slots.size(), 0.0f);
    // Outside play the step is the whole fade speed, so at a speed of 2 or more a flare reaches
    // either target in a single update.
    const float frameStep = IsWorldPlaying() ? GetTimeSource().GetFrameDeltaTime() : 1.0f;
    const Vector3f cameraPosition = camera.GetPosition();
    dynamic_array<OcclusionEntry> entries(kMemTempJobAlloc);
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        const FlareSlot& slot = m_Slots[i];
        if (!slot.used)
            continue;
        const Vector3f seen = slot.directional ? cameraPosition + slot.position : slot.position;
        entries.push_back(OcclusionEntry{int(i), camera.WorldToViewportPoint(seen), slot.position, slot.directional,
            slot.ignoreLayers, slot.fadeSpeed * frameStep});
    }
    if (entries.empty())
        return;
    // Rounds up, so the last job takes the remainder: 23 entries make 3 jobs of 10, 10 and 3.
    const int jobCount = (int(entries.size()) + kFlaresPerOcclusionJob - 1) / kFlaresPerOcclusionJob;
    dynamic_array<OcclusionJobData> jobs(kMemTempJobAlloc);
    for (int j = 0; j < jobCount; ++j)
    {
        const int first = j * kFlaresPerOcclusionJob;
        // The jobs hold raw pointers into `entries` and `brightness`, so both must have reached
        // their final size by now.
        jobs.push_back(OcclusionJobData{entries.data() + first, std::min(kFlaresPerOcclusionJob, int(entries.size()) - first),
            camera.GetFar(), cameraPosition, brightness.data(), GetIRaycast()});
    }
    JobFence fence;
    ScheduleJobForEach(fence, &OcclusionJob, jobs.data(), unsigned(jobCount), nullptr);
    // The entries and job records are locals and the caller reads the brightness next, so the jobs
    // must be finished before returning.
    WaitForJobFence(fence);
}

// Follows the sRGB curve below 1 and a plain 1/2.2 power above it: 0.5 gives about 0.735 and 2
// about 1.37. Results above 1 are not capped here, only when the colour becomes bytes.
float LensFlareRenderer::IntensityToGamma(float intensity)
{
    if (intensity <= 0.0f)
        return 0.0f;
    if (intensity <= 0.0031308f)
        return intensity * 12.92f;
    if (intensity < 1.0f)
        return 1.055f * std::pow(intensity, 1.0f / 2.4f) - 0.055f;
    if (intensity == 1.0f)
        return 1.0f;
    return std::pow(intensity, 1.0f / 2.2f);
}

// Layouts 0 and 1 mix image sizes, with image 0 filling the v range 0 to 0.5 across the full
// width. Higher layouts are even grids. The half-texel inset keeps filtering from reaching into
// the neighbouring image.
Vector4f LensFlareRenderer::GetElementUV(int layout, int i, const Vector2f& halfTexel)
{
    float u0, v0, u1, v1;
    bool insetBothCorners = true;
    if (layout <= 1 && i == 0)
    {
        u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 0.5f;
        insetBothCorners = layout == 0;
    }
    else if (layout == 0)
    {
        // Two columns of quarter-height cells below the large image: image 4 has k = 3, so u runs
        // 0.5 to 1 and v 0.75 to 1.
        const int k = i - 1;
        u0 = 0.5f * float(k % 2), u1 = 0.5f * float(k % 2 + 1);
        v0 = 0.5f + 0.25f * float(k / 2), v1 = 0.5f + 0.25f * float(k / 2 + 1);
    }
    else if (layout == 1 && i <= 2)
    {
        u0 = 0.0f, u1 = 0.5f;
        v0 = i == 1 ? 0.5f : 0.75f, v1 = i == 1 ? 0.75f : 1.0f;
        insetBothCorners = false;
    }
    else if (layout == 1)
    {
        // Images from 3 on are small cells in the right half: image 6 has k = 3, giving u 0.75 to
        // 1 and v 0.625 to 0.75.
        const int k = i - 3;
        u0 = 0.5f + 0.25f * float(k % 2), u1 = 0.5f + 0.25f * float(k % 2 + 1);
        v0 = 0.5f + 0.125f * float(k / 2), v1 = 0.5f + 0.125f * float(k / 2 + 1);
    }
    else
    {
        // Layout 2 is a single image, 3 is 2×2, 4 is 3×3. In layout 4, image 5 lands in column 2,
        // row 1: u 2/3 to 1, v 1/3 to 2/3.
        const int n = layout - 1;
        const int column = i % n, row = i / n;
        u0 = float(column) / float(n), u1 = float(column + 1) / float(n);
        v0 = float(row) / float(n), v1 = float(row + 1) / float(n);
    }
    if (insetBothCorners)
    {
        u0 += halfTexel.x;
        v0 += halfTexel.y;
    }
    return Vector4f(u0, v0, u1 - halfTexel.x, v1 - halfTexel.y);
}

void LensFlareRenderer::WriteElement(const FlareElement& element, float intensity, const ColorRGBAf& lightColor,
    int layout, const Vector3f& view, const Vector2f& halfTexel, bool linearColorSpace, FlareVertex out[4])
{
    Vector2f d(view.x, view.y);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // A flare at the view's centre has no direction from it, so a fixed one stands in and avoids
    // dividing by zero.
    d = length <= 1e-5f ? Vector2f(1.0f, 0.0f) : Vector2f(d.x / length, d.y / length);
    const Vector4f uv = GetElementUV(layout, element.m_ImageIndex, halfTexel);
    // Slides the element along the line through the light and the view centre. For a light at (4,
    // 2), position 0 sits on the light, 0.5 at (2, 1), 1 at the centre and 2 mirrored at (-4, -2).
    const float cx = (1.0f - element.m_Position) * view.x, cy = (1.0f - element.m_Position) * view.y;
    // Scaling by depth cancels the perspective divide, so the size on screen doesn't depend on
    // distance. View space looks down negative z, so s is negative in front of the camera: size 2
    // at z -10 with intensity 1 gives -0.2.
    const float s = element.m_Size * view.z * intensity * 0.01f;
    const float g = IntensityToGamma(intensity);
    ColorRGBAf c = element.m_Color;
    if (element.m_UseLightColor)
    {
        c = ColorRGBAf(c.r * lightColor.r, c.g * lightColor.g, c.b * lightColor.b, c.a * lightColor.a);
        // A light-coloured element without fade keeps its full colour, so the intensity then
        // changes only its size.
        if (element.m_Fade)
            c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
    }
    else
        c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
    ColorRGBA32 color(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    // The colour is rounded to bytes before this conversion, so both colour spaces start from the
    // same gamma values. Alpha is not converted.
    if (linearColorSpace)
        color = ColorRGBA32(ToByte(GammaByteToLinear(color.r)), ToByte(GammaByteToLinear(color.g)),
            ToByte(GammaByteToLinear(color.b)), color.a);
    // A rotated quad has its corners along and across the direction d. The factor 1.4, close to
    // the square root of 2, keeps them about as far from the centre as those of the upright quad.
    const float a = element.m_Rotate ? 1.4f * s * d.x : s;
    const float b = element.m_Rotate ? 1.4f * s * d.y : s;
    const float z = view.z;
    // With a negative s, corner 0 ends up at the upper right of an upright quad, which is why it
    // takes the largest u and the flipped smallest v.
    out[0] = FlareVertex{cx - a, cy - b, z, color, uv.z, 1.0f - uv.y};
    out[1] = FlareVertex{cx + b, cy - a, z, color, uv.x, 1.0f - uv.y};
    out[2] = FlareVertex{cx + a, cy + b, z, color, uv.x, 1.0f - uv.w};
    out[3] = FlareVertex{cx - b, cy + a, z, color, uv.z, 1.0f - uv.w};
}

Material* LensFlareRenderer::LoadMaterial()
{
    // Made once and then reused. While the shader can't be found the pointer stays null, so each
    // later call searches again.
    if (m_Material != nullptr)
        return m_Material;
    Shader* shader = FindInternalShader("Hidden/Internal-Flare", "Internal-Flare.shader");
    if (shader != nullptr)
        m_Material = Material::CreateMaterial(shader, kFlareMaterialHideFlags);
    return m_Material;
}

void LensFlareRenderer::RenderFlares()
{
    Material* material = LoadMaterial();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (material == nullptr || material->GetShader() == nullptr || material->GetShader()->GetParsedShader() == nullptr ||
        camera == nullptr)
        return;
    // Must run before the brightness is read: it applies this frame's fade and brings the row to
    // the slot count. For a camera without a row it does nothing, and the null check below ends
    // the draw.
    UpdateOcclusion(*camera);
    const std::vector<float>* brightness = GetBrightness(*camera);
    if (brightness == nullptr)
        return;
    Tesslar::IntShader& parsed = *material->GetShader()->GetParsedShader();
    if (parsed.GetSubShaderCount() == 0)
        return;
    Tesslar::SubShader& subShader = parsed.GetSubShader(parsed.GetActiveSubShaderIndex());
    if (subShader.GetPassCount() == 0 || subShader.GetPass(0) == nullptr)
        return;

    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
    const RenderSettings* settings = GetRenderSettings();
    dynamic_array<DrawnElement> drawn(kMemTempJobAlloc);
    // Each flare's first element and texture, in drawing order.
    struct FlareRun
    {
        int firstElement;
        Texture* texture;
    };
    std::vector<FlareRun> runs;
    for (size_t i = 0; i < m_Slots.size() && i < brightness->size(); ++i)
    {
        const FlareSlot& slot = m_Slots[i];
        const float seen = (*brightness)[i];
        const Flare* flare = slot.flare.Dereference();
        Texture* texture = flare != nullptr ? flare->m_FlareTexture.Dereference() : nullptr;
        // A hidden flare goes on being drawn until its brightness has faded all the way to zero.
        if (!slot.used || seen <= 0.0f || texture == nullptr)
            continue;
        Vector3f view;
        if (slot.directional)
        {
            const Vector3f rotated = worldToCamera.MultiplyVector3(slot.position);
            view = rotated * (-2.0f * camera->GetNear());
        }
        else
            view = worldToCamera.MultiplyPoint3(slot.position);
        float intensity = seen * slot.brightness;
        // The negated z is the depth in front of the camera, which is what the fog factor is taken
        // from.
        if (flare->m_UseFog && settings != nullptr)
            intensity *= 1.0f - settings->CalcFogFactor(-view.z);
        const Vector2f halfTexel(texture->GetTexelSizeX() * 0.5f, texture->GetTexelSizeY() * 0.5f);
        // Records where this flare's elements start before they are appended; the next run's start
        // marks their end.
        runs.push_back(FlareRun{int(drawn.size()), texture});
        for (const FlareElement& element : flare->m_Elements)
            drawn.push_back(DrawnElement{&element, intensity, slot.color, flare->m_TextureLayout, view, halfTexel});
    }
    const int count = int(drawn.size());
    if (count == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    const DynamicVBOChunkHandle chunk = WriteViewSpaceGeometry(device, drawn.data(), count, kElementsPerGeometryJob,
        kVerticesPerElement, sizeof(FlareVertex), GetActiveColorSpace() == kLinearColorSpace, &FlareBatchJob,
        kPrimitiveTriangles, kFlareChannelMask);
    DynamicVBO& vbo = device.GetDynamicVBO();
    if (!vbo.IsChunkHandleValid(chunk))
        return;

    // The quads are in view space: drawn under an identity view, one range
    // per run of flares that share a texture.
    DeviceMatricesState saved(device);
    device.SetViewMatrix(Matrix4x4f::Identity());
    device.SetWorldMatrix(Matrix4x4f::Identity());
    const int textureID = FastPropertyName::IDFromName("_FlareTexture");
    // Only neighbouring runs are merged, so the slot order is kept. Runs starting at elements 0, 5
    // and 9 of 12 with textures A, A, B give two draws: vertices 0 to 53, then 54 to 71.
    for (size_t r = 0; r < runs.size();)
    {
        size_t end = r + 1;
        while (end < runs.size() && runs[end].texture == runs[r].texture)
            ++end;
        const int firstElement = runs[r].firstElement;
        const int lastElement = end < runs.size() ? runs[end].firstElement : count;
        material->SetTexture(textureID, runs[r].texture);
        const ChannelAssigns* channels =
            material->SetPassWithShader(*subShader.GetPass(0), GetShaderPassContext(), *material->GetShader(), 0);
        // If the pass can't be set, this range is skipped and the remaining ones are still tried.
        if (channels != nullptr)
        {
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.firstVertex = uint32_t(firstElement * kVerticesPerElement);
            range.vertexCount = uint32_t((lastElement - firstElement) * kVerticesPerElement);
            VertexDeclaration* declaration = GetMeshVertexFormatManager()
                                                 .GetFormatForChannelMask(kFlareChannelMask)
                                                 ->GetVertexDeclaration(channels->GetSourceMap());
            vbo.DrawChunk(chunk, *channels, kFlareChannelMask, declaration, &range, 1, sizeof(FlareVertex));
        }
        r = end;
    }
}

// Registers the camera on the same game object; without one, nothing happens. Registering replaces
// the row with zeros, so flares fade in afresh each time the layer is added.
void FlareLayer::AddToManager()
{
    if (Kemra::GameObject* gameObject = GetGameObjectPtr())
        if (Component* camera = gameObject->QueryComponentByType(Camera::kClassID))
            GetLensFlareRenderer().AddCamera(static_cast<const Camera&>(*camera));
}

void FlareLayer::RemoveFromManager()
{
    // Uses the non-creating accessor, so a layer removed after Destroy doesn't bring the renderer
    // back.
    LensFlareRenderer* flares = LensFlareRenderer::GetIfMade();
    if (Kemra::GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && flares != nullptr)
        if (Component* camera = gameObject->QueryComponentByType(Camera::kClassID))
            flares->RemoveCamera(static_cast<const Camera&>(*camera));
}
