/*
 * Shows one renderer's GI texture as a screen overlay and outlines the renderer's world bounds in
 * the scene. Stepping or selecting through the scene mapping stores a renderer ID and a system
 * hash in the shared state. GIRealtimeCameraUpdate compares a key built from that choice with the
 * stored one, and on a difference has BuildGIDebugTexture copy fresh pixels from the system data,
 * the atlas or the solver. The box is drawn first, under the matrices already on the device; the
 * overlay then sets its own and puts the old ones back.
 */
#include "Runtime/GI/GIRealtimeDebug.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/StringUtilities.h"
#include "Platform/Enlighten/InputWorkspaceDebug.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"

namespace
{
// Null until the initialise callback has run, and null again after cleanup.
GIRealtimeState* s_State = nullptr;

RegisterRuntimeInitializeAndCleanup s_StateRegistration(
    [](void*) { s_State = KEMRA_NEW(GIRealtimeState, kMemGI)(); },
    [](void*) {
        if (s_State == nullptr)
            return;
        // The run may have destroyed the texture with every other object.
        if (Texture2D* texture = s_State->debugTexture.Dereference())
            DeleteObject(texture);
        KEMRA_DELETE(s_State, kMemGI);
        s_State = nullptr;
    });

// Clears the reference as well as the object, so the state does not keep the ID of a deleted
// texture. A texture that is already gone is simply skipped.
void DestroyDebugTexture(GIRealtimeState& state)
{
    if (Texture2D* texture = state.debugTexture.Dereference())
        DeleteObject(texture);
    state.debugTexture = PPtr<Texture2D>();
}
}  // namespace

bool HasGIRealtimeState()
{
    return s_State != nullptr;
}

// Dereferences without a check, so HasGIRealtimeState must be true before this is called.
GIRealtimeState& GetGIRealtimeState()
{
    return *s_State;
}

Hash128 GIDebugTextureKey(const EnlightenRuntimeManager& manager, const Hash128& systemHash, int textureType)
{
    const int32_t type = textureType;
    Hash128 key = ChainHash(systemHash, &type, sizeof(type));
    if (textureType == kGITextureAlbedo || textureType == kGITextureEmission)
        key = ChainValue(key, manager.GetAlbedoUpdateCount());
    else if (textureType == kGITextureIrradiance || textureType == kGITextureDirectionality ||
             textureType == kGITextureInputLighting)
        key = ChainValue(key, manager.GetTextureUploadCount());
    // Type 0 gets no counter, so its key changes only with the system or the type.
    return key;
}

namespace
{
// One pixel per input point, rows of max(1, trunc(√x)), each the lights'
// colour at the point clamped to a byte per channel (alpha 255); the rest
// zero. The lighting is the solver's, copied out through its queue.
Texture2D* BuildInputLightingTexture(EnlightenRuntimeManager& manager, const Hash128& systemHash, RadiosityData& data)
{
    const int32_t points = Enlighten::GetNumberOfPointsInInputWorkspace(data.inputWorkspace);
    HLRTManager* solver = manager.GetUpdateManager();
    if (points <= 0 || solver == nullptr)
        return nullptr;
    // The extra row makes room for the remainder of the division. For example, 10 points give
    // width 3 and height 10 / 3 + 1 = 4, so 12 pixels hold them; 9 points also give 3 × 4, with
    // the last row left empty.
    const int width = std::max(1, (int)std::sqrt((double)points));
    const int height = points / width + 1;
    std::vector<float> lighting((size_t)points * 3, 0.0f);
    Enlighten::GeoGuid id;
    std::memcpy(id.bytes, systemHash.bytes, 16);
    solver->CopyInputLighting(id, lighting.data(), points);
    // The copy goes through the solver's queue, so the queue is flushed before `lighting` is read.
    // Without the flush the floats could still be the zeros they were created with.
    solver->FlushQueue();
    const EngineString name = FormatString("Kemra GI textype:%d (%dx%d)", kGITextureInputLighting, width, height);
    Texture2D* texture = CreateGITexture(width, height, kGITextureInputLighting, name.c_str());
    if (texture == nullptr)
        return nullptr;
    uint8_t* pixels = texture->GetRawImageData();
    std::memset(pixels, 0, (size_t)width * height * 4);
    for (int32_t i = 0; i < points; ++i)
    {
        Enlighten::InputWorkspaceLitDebugPoint point;
        // A point that gives no result keeps its zeroed pixel, alpha included, which tells it
        // apart from an unlit point with alpha 255.
        if (!Enlighten::GetInputWorkspaceLitDebugPoint(data.inputWorkspace, &point, i, lighting.data()))
            continue;
        // Adding 0.5 before the truncating cast rounds to the nearest byte: 0.5 gives 127.5 + 0.5
        // = 128, and values of 1 or more give 255.
        for (int k = 0; k < 3; ++k)
            pixels[(size_t)i * 4 + k] = (uint8_t)(std::clamp(point.lighting[k], 0.0f, 1.0f) * 255.0f + 0.5f);
        pixels[(size_t)i * 4 + 3] = 255;
    }
    texture->Apply(false, false);
    return texture;
}
}  // namespace

Texture2D* BuildGIDebugTexture(EnlightenRuntimeManager& manager, const Hash128& systemHash, int textureType)
{
    // The system's data is found by its radiosity hash, while its atlas record and offset are
    // looked up by the input system hash, so both hashes are needed below.
    const Hash128 radiosity = manager.GetRadiosityHash(systemHash);
    RadiosityData* data = manager.GetDataStore().FindSystemData(radiosity);
    if (data == nullptr || data->core == nullptr)
        return nullptr;
    // Lit input points come from the solver and not from an existing image, so they leave before
    // the rectangle copy below.
    if (textureType == kGITextureInputLighting)
        return BuildInputLightingTexture(manager, systemHash, *data);
    int width = 0, height = 0;
    const uint8_t* source = nullptr;
    int sourcePitch = 0;
    AtlasTextureRecord* record = nullptr;
    switch (textureType)
    {
        case kGITextureAlbedo:
        case kGITextureEmission:
            source = textureType == kGITextureAlbedo ? data->albedoPixels : data->emissionPixels;
            width = data->core->albedoWidth;
            height = data->core->albedoHeight;
            // Albedo and emission are images of the system's own, with no padding between rows.
            sourcePitch = width * 4;
            break;
        case kGITextureOutput:
        case kGITextureIrradiance:
        case kGITextureDirectionality:
        {
            Texture2D* atlas = manager.GetSystemTexture(radiosity, textureType == kGITextureDirectionality ? 1 : 0);
            record = manager.GetSystemAtlasRecord(systemHash);
            int offsetX = 0, offsetY = 0;
            if (atlas == nullptr || record == nullptr || !manager.GetSystemAtlasOffset(systemHash, offsetX, offsetY))
                return nullptr;
            width = data->core->outputWidth;
            height = data->core->outputHeight;
            // The source is a rectangle inside the atlas, so rows step by the atlas's width. In an
            // atlas 1024 pixels wide the pitch is 4096 bytes, and a rectangle at (16, 8) starts at
            // byte 8 × 4096 + 16 × 4 = 32832.
            sourcePitch = atlas->GetDataWidth() * 4;
            source = atlas->GetRawImageData() + (size_t)offsetY * sourcePitch + (size_t)offsetX * 4;
            break;
        }
        default: return nullptr;
    }
    if (source == nullptr || width <= 0 || height <= 0)
        return nullptr;
    const EngineString name = FormatString("Kemra GI textype:%d (%dx%d)", textureType, width, height);
    Texture2D* texture = CreateGITexture(width, height, textureType, name.c_str());
    if (texture == nullptr)
        return nullptr;
    uint8_t* pixels = texture->GetRawImageData();
    // The solver may be writing the atlas: copy under its record's lock.
    if (record != nullptr)
        record->lock.Lock();
    // Copied row by row, since the source pitch can be larger than the width × 4 bytes a row of
    // the new texture takes.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + (size_t)y * width * 4, source + (size_t)y * sourcePitch, (size_t)width * 4);
    if (record != nullptr)
        record->lock.Unlock();
    texture->Apply(false, false);
    return texture;
}

namespace
{
// The state takes the mapping's renderer `index` and its system's input hash.
void WatchMappedRenderer(GIRealtimeState& state, const EnlightenSceneMapping& mapping, int index)
{
    state.index = index;
    const EnlightenRendererInformation& renderer = mapping.GetRenderers()[(size_t)index];
    state.renderer = renderer.renderer.GetInstanceID();
    // A negative or out-of-range system ID yields an empty hash, so the hash of the renderer
    // watched before is not kept by mistake.
    const EnlightenSystemInformation* system =
        renderer.systemId >= 0 && (size_t)renderer.systemId < mapping.GetSystems().size()
            ? &mapping.GetSystems()[(size_t)renderer.systemId]
            : nullptr;
    state.systemHash = system ? system->inputSystemHash : Hash128();
}
}  // namespace

void StepGIRealtimeRenderer(GIRealtimeState& state, int step)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const int n = (int)mapping.GetRenderers().size();
    if (n <= 0)
        return;
    // Reducing the step first keeps the sum small for large steps. C++ remainders take the sign of
    // the dividend, so a negative result is moved up by n: with 5 renderers, index 0 and step -1
    // give -1, then 4. An index left from a longer mapping wraps too: index 7 and step 1 give 8 %
    // 5 = 3.
    int index = (state.index + step % n) % n;
    if (index < 0)
        index += n;
    index = index < 0 ? 0 : index >= n ? n - 1 : index;
    WatchMappedRenderer(state, mapping, index);
}

bool SelectGIRealtimeRenderer(GIRealtimeState& state, int32_t renderer)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // ID 0 means no renderer, so it is refused before the search.
    if (settings == nullptr || renderer == 0)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    for (size_t i = 0; i < mapping.GetRenderers().size(); ++i)
        if (mapping.GetRenderers()[i].renderer.GetInstanceID() == renderer)
        {
            WatchMappedRenderer(state, mapping, (int)i);
            return true;
        }
    return false;
}

namespace
{
constexpr int kDebugMaterialHideFlags = 61;
// The baked texture types, which the real-time view never builds a texture
// of, keep their overlay settings.
constexpr int kGITextureBakedIrradiance = 5;
constexpr int kGITextureBakedDirectionality = 6;
const ColorRGBAf kLayoutColour(0.490196f, 0.690196f, 0.980392f, 0.372549f);
const ColorRGBAf kBorderColour(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBAf kUnscaledBorderColour(0.949020f, 0.721569f, 0.266667f, 1.0f);

// The view's materials, made once from their shaders and kept by instance
// ID: a material the run destroyed is made again rather than used freed.
PPtr<Material> s_OverlayMaterial, s_ColourMaterial, s_LayoutMaterial;

Material* DebugMaterial(PPtr<Material>& kept, const char* shaderName)
{
    if (Material* material = kept.Dereference())
        return material;
    const ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, kDebugMaterialHideFlags) : nullptr;
    // A failed creation stores null, so the next call looks for the shader again.
    kept = PPtr<Material>(material);
    return material;
}

Material* ColourMaterial(const ColorRGBAf& colour)
{
    // The border and the bounding box share this one material, so the colour is set on each call,
    // before the caller applies the pass.
    Material* material = DebugMaterial(s_ColourMaterial, kGIDebugColourShader);
    if (material != nullptr)
        material->SetColor(FastPropertyName::IDFromName("_Color"), colour);
    return material;
}

// The unit square, texture coordinates equal to positions.
void DrawUnitQuad(Material& material)
{
    GfxDevice& device = GetGfxDevice();
    const ChannelAssigns* channels = material.SetPass(0, GetShaderPassContext());
    if (channels == nullptr)
        return;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // The corners run around the edge of the square; listing them row by row would make the quad
    // cross itself.
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}})
    {
        device.ImmediateTexCoordAll(x, y, 0.0f);
        device.ImmediateVertex(x, y, 0.0f);
    }
    device.ImmediateEnd();
}

// The renderer's scale-offset inside its system, from the scene mapping.
bool FindScaleOffsetInSystem(int32_t renderer, Vector4f& scaleOffset)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return false;
    for (const EnlightenRendererInformation& entry : settings->GetEnlightenSceneMapping().GetRenderers())
        if (entry.renderer.GetInstanceID() == renderer)
        {
            scaleOffset = entry.dynamicLightmapSTInSystem;
            return true;
        }
    return false;
}

// The renderer's mesh laid out in its lightmap UVs over the overlay, each
// material's sub-mesh drawn with the layout pass.
void DrawUVLayout(MeshRenderer& renderer)
{
    Material* layout = DebugMaterial(s_LayoutMaterial, kGIDebugLayoutShader);
    Mesh* mesh = renderer.GetCachedMesh();
    Vector4f scaleOffset;
    if (layout == nullptr || mesh == nullptr || !FindScaleOffsetInSystem(renderer.GetInstanceID(), scaleOffset))
        return;
    // The colour and the UV choice must be in place before SetPass in the loop below applies the
    // material.
    layout->SetColor(FastPropertyName::IDFromName("_Color"), kLayoutColour);
    layout->SetFloat(FastPropertyName::IDFromName("_StaticUV1"), 0.0f);
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParams& builtins = device.GetBuiltinParamValues();
    // Both lightmap parameters get the same scale-offset, the one that places the renderer inside
    // its system's rectangle. That rectangle is what the overlay shows, so the mesh's UVs land on
    // its own texels.
    builtins.GetVectorParam(kShaderVecLightmapST) = scaleOffset;
    builtins.GetVectorParam(kShaderVecDynamicLightmapST) = scaleOffset;
    if (mesh->HasPendingUpload())
        mesh->UploadToDevice();
    // This is device-wide state, so the old value is kept and put back after the loop; otherwise
    // later draws would run with 1.
    const int savedOverride = device.GetGlobalStencilRefBits();
    device.SetGlobalStencilRefBits(1);
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        if (const ChannelAssigns* channels = layout->SetPass(0, GetShaderPassContext()))
            DrawUtil::DrawMesh(*channels, *mesh, renderer.GetSubsetIndex(i));
    device.SetGlobalStencilRefBits(savedOverride);
}

// The twelve edges of the renderer's world bounds grown by 1 % of the
// extent on each side, in world space.
void DrawBoundingBox(Renderer& renderer)
{
    Material* material = ColourMaterial(kLayoutColour);
    if (material == nullptr)
        return;
    const AABB& bounds = renderer.GetWorldAABB();
    const Vector3f low = bounds.GetMin() - bounds.m_Extent * 0.01f;
    const Vector3f high = bounds.GetMax() + bounds.m_Extent * 0.01f;
    // Corner i takes the high value along each axis whose bit it has; an
    // edge joins a corner to the one with one more bit.
    auto corner = [&](int i) {
        return Vector3f((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z);
    };
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The corners are already in world space, so the world matrix must be identity while they are
    // drawn. The view and projection are left as they are.
    device.SetWorldMatrix(Matrix4x4f::Identity());
    if (const ChannelAssigns* channels = material->SetPass(0, GetShaderPassContext()))
    {
        device.ImmediateBegin(kPrimitiveLines, channels);
        // Skipping the bits a corner already has visits each edge once: 8 corners × 3 axes give 24
        // pairs, and half are skipped, leaving 12. Corner 5, for example, is (high x, low y, high
        // z) and starts only the edge to corner 7.
        for (int i = 0; i < 8; ++i)
            for (int bit = 1; bit < 8; bit <<= 1)
            {
                if ((i & bit) != 0)
                    continue;
                const Vector3f a = corner(i), b = corner(i | bit);
                device.ImmediateVertex(a.x, a.y, a.z);
                device.ImmediateVertex(b.x, b.y, b.z);
            }
        device.ImmediateEnd();
    }
    device.SetWorldMatrix(savedWorld);
}
}  // namespace

GIOverlayRect GIDebugOverlayRect(int textureWidth, int textureHeight, int screenWidth, int screenHeight, float scale)
{
    // A texture width of 0 or less also returns here, which keeps the aspect below from dividing
    // by zero.
    if (scale <= 0.0f || textureWidth <= 0)
        return GIOverlayRect{textureWidth, textureHeight};
    const float aspect = (float)textureHeight / (float)textureWidth;
    // The height is the smaller of what the screen's height allows and what its width allows at
    // this aspect. A 512 × 256 texture on a 1920 × 1080 screen at scale 1 has aspect 0.5: the
    // height allows 1070, the width allows 0.5 × 1910 = 955, so the result is 1910 × 955.
    const int byHeight = (int)(scale * ((float)screenHeight - 10.0f + 0.5f));
    const float byWidth = aspect * (float)(int)(scale * ((float)screenWidth - 10.0f + 0.5f));
    const int height = (int)std::min((float)byHeight, byWidth);
    return GIOverlayRect{(int)((float)height / aspect), height};
}

Vector4f GIDebugDecodeInstructions(int textureType)
{
    if (textureType == kGITextureEmission)
        return Vector4f(97.0f, 1.0f, 0.0f, 0.0f);
    if (textureType == kGITextureIrradiance || textureType == kGITextureBakedIrradiance)
        return Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    // Type 0 ends here too: it shows the atlas irradiance texels still encoded, where type 3
    // decodes the same texels.
    return Vector4f(-1.0f, 1.0f, 0.0f, 0.0f);
}

bool DrawGIDebugOverlay(Texture2D& texture, Renderer* renderer, int textureType, float scale)
{
    if (!IsGfxDevicePresent())
        return false;
    GfxDevice& device = GetGfxDevice();
    const RectInt savedViewport = device.GetViewport();
    // The matrices come back when this object goes out of scope, while the viewport has to be
    // restored by hand at the end.
    DeviceMatricesState savedMatrices(device);
    const ScreenManager* screen = GetScreenManagerPtr();
    const int screenWidth = screen != nullptr ? screen->GetWidth() : savedViewport.width;
    const int screenHeight = screen != nullptr ? screen->GetHeight() : savedViewport.height;
    const GIOverlayRect size =
        GIDebugOverlayRect(texture.GetDataWidth(), texture.GetDataHeight(), screenWidth, screenHeight, scale);
    Matrix4x4f projection;
    // The projection maps the unit square to the whole viewport, so the viewport alone decides
    // where a quad lands and how large it is.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::Identity());
    device.SetWorldMatrix(Matrix4x4f::Identity());

    Material* border = ColourMaterial(scale > 0.0f ? kBorderColour : kUnscaledBorderColour);
    Material* overlay = DebugMaterial(s_OverlayMaterial, kGIDebugOverlayShader);
    if (border != nullptr)
    {
        // The border is a filled quad one pixel larger on each side than the texture, drawn first
        // so that the texture covers all but its rim. For a 100 × 50 overlay it is 102 × 52 at (4,
        // 4), with the texture at (5, 5).
        device.SetViewport(RectInt(4, 4, size.width + 2, size.height + 2));
        DrawUnitQuad(*border);
    }
    if (overlay != nullptr)
    {
        const bool staticUV = textureType == kGITextureBakedIrradiance || textureType == kGITextureBakedDirectionality;
        // Only emission and irradiance ask the shader for a conversion to linear, and only when
        // the active colour space is gamma.
        const bool convert = (textureType == kGITextureEmission || textureType == kGITextureIrradiance) &&
            GetActiveColorSpace() == kGammaColorSpace;
        overlay->SetTexture(FastPropertyName::IDFromName("_MainTex"), &texture);
        overlay->SetFloat(FastPropertyName::IDFromName("_StaticUV1"), staticUV ? 1.0f : 0.0f);
        overlay->SetVector(FastPropertyName::IDFromName("_Decode_HDR"), GIDebugDecodeInstructions(textureType));
        overlay->SetFloat(FastPropertyName::IDFromName("_ConvertToLinearSpace"), convert ? 1.0f : 0.0f);
        device.SetViewport(RectInt(5, 5, size.width, size.height));
        DrawUnitQuad(*overlay);
    }
    const bool drawn = border != nullptr && overlay != nullptr;
    // The viewport is still the texture's rectangle here, so the layout lines up with the texels.
    // This has to run before the viewport is restored.
    if (drawn && scale > 0.0f && renderer != nullptr && renderer->GetClassID() == MeshRenderer::kClassID)
        DrawUVLayout(*static_cast<MeshRenderer*>(renderer));
    device.SetViewport(savedViewport);
    return drawn;
}

void GIRealtimeCameraUpdate(GIRealtimeState& state, double now)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (!IsWorldPlaying() || manager == nullptr)
        return;
    if (state.cycling && !state.paused && now > state.nextStep)
    {
        // The next step is timed from now and not from the missed due time, so a long gap leads to
        // one step and not to a burst.
        state.nextStep = now + state.interval;
        StepGIRealtimeRenderer(state, 1);
    }
    // The renderer may have been destroyed since it was chosen. Its ID then resolves to null and
    // nothing is drawn, but the choice stays in the state.
    if (state.renderer == 0 || Object::IDToPointer(state.renderer) == nullptr)
        return;
    const Hash128 key = GIDebugTextureKey(*manager, state.systemHash, state.textureType);
    if (key != state.textureKey)
    {
        // The old texture is freed before its replacement is built. The key is stored even when
        // the build returns null, so missing data is not looked up again for every camera, only
        // once the key changes.
        state.textureKey.Reset();
        DestroyDebugTexture(state);
        state.debugTexture = PPtr<Texture2D>(BuildGIDebugTexture(*manager, state.systemHash, state.textureType));
        state.textureKey = key;
    }
    // Null when the build found no data, or when something else has destroyed the texture since.
    Texture2D* debugTexture = state.debugTexture.Dereference();
    if (debugTexture == nullptr)
        return;
    Texture2D& texture = *debugTexture;
    const int filterMode = texture.GetSettings().m_FilterMode;
    // The view's filter mode applies only during this draw; the texture's own mode is put back at
    // the end.
    texture.SetFilterMode(state.filterMode);
    Object* object = Object::IDToPointer(state.renderer);
    Renderer* renderer = object->IsDerivedFromClassID(Renderer::kClassID) ? static_cast<Renderer*>(object) : nullptr;
    // Other kinds of renderer get no box, but their texture is still drawn below. The box comes
    // before the overlay, which would otherwise lie beneath its lines.
    if (renderer != nullptr && renderer->GetClassID() == MeshRenderer::kClassID && IsGfxDevicePresent())
        DrawBoundingBox(*renderer);
    DrawGIDebugOverlay(texture, renderer, state.textureType, 1.0f);
    texture.SetFilterMode(filterMode);
}
