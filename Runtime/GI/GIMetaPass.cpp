/*
 * Draws the mesh renderers of one lighting system flattened into UV space and reads the image back
 * as the albedo or emission bytes of that system. RenderGIMetaImage drives it: it takes a
 * temporary target, sets the global shader values, collects the system's renderers and draws them
 * material by material. Materials that do not contribute to the requested mode are skipped, and
 * those without a meta pass are replaced by the default material. All of this works on the shared
 * device, so the state it changes is saved first and put back before returning.
 */
#include "Runtime/GI/GIMetaPass.h"

#include <cstring>
#include <vector>

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
constexpr int kReadWriteDefault = 0;
constexpr int kReadWriteLinear = 1;
constexpr float kMaxOutputValue = 0.97f;

// One renderer of the system as the meta pass draws it.
struct MetaEntry
{
    MeshRenderer* renderer;
    Vector4f scaleOffset;
};

struct MetaProperties
{
    int vertexControl = FastPropertyName::IDFromName("kemra_MetaVertexControl");
    int fragmentControl = FastPropertyName::IDFromName("kemra_MetaFragmentControl");
    int oneOverOutputBoost = FastPropertyName::IDFromName("kemra_OneOverOutputBoost");
    int maxOutputValue = FastPropertyName::IDFromName("kemra_MaxOutputValue");
    int useLinearSpace = FastPropertyName::IDFromName("kemra_UseLinearSpace");
};

const MetaProperties& GetMetaProperties()
{
    // Built on the first call, so the names are looked up once and not during static
    // initialisation.
    static const MetaProperties s_Properties;
    return s_Properties;
}

std::vector<MetaEntry> CollectEntries(const Hash128& inputSystemHash)
{
    std::vector<MetaEntry> entries;
    // Missing settings or an unknown hash give an empty list. That is not an error:
    // RenderGIMetaImage then reads back the cleared target.
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return entries;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const int system = mapping.FindSystemIndex(inputSystemHash);
    if (system < 0)
        return entries;
    const EnlightenRendererInformation* first = mapping.GetSystemRenderer(system);
    const int count = mapping.GetSystemRendererCount(system);
    for (int i = 0; first != nullptr && i < count; ++i)
    {
        // The reference can resolve to nothing or to another kind of renderer, so the class is
        // checked before the static_cast below.
        Object* object = first[i].renderer.Dereference();
        // Other renderer kinds draw nothing here.
        if (object == nullptr || object->GetClassID() != MeshRenderer::kClassID)
            continue;
        entries.push_back(MetaEntry{static_cast<MeshRenderer*>(object), first[i].dynamicLightmapSTInSystem});
    }
    return entries;
}

void SetGlobalMetaProperties(ShaderPassContext& context, int metaMode, bool albedoRender)
{
    const MetaProperties& names = GetMetaProperties();
    const GISettings* gi = GetGISettings();
    // Missing settings or a boost of 0 count as 1, which keeps the division below finite. A boost
    // of 2 sends 0.5 to the shader.
    const float boost = gi != nullptr && gi->m_AlbedoBoost != 0.0f ? gi->m_AlbedoBoost : 1.0f;
    context.properties.SetVector(names.vertexControl, GIMetaVertexControl(metaMode));
    context.properties.SetVector(names.fragmentControl, GIMetaFragmentControl(metaMode, albedoRender));
    context.properties.SetFloat(names.oneOverOutputBoost, 1.0f / boost);
    context.properties.SetFloat(names.maxOutputValue, kMaxOutputValue);
    context.properties.SetFloat(names.useLinearSpace, GetActiveColorSpace() == kLinearColorSpace ? 1.0f : 0.0f);
}

void DrawEntry(const MetaEntry& entry, int metaMode, bool albedoRender, ShaderPassContext& context)
{
    Mesh* mesh = entry.renderer->GetCachedMesh();
    const int materials = entry.renderer->GetMaterialCount();
    if (mesh == nullptr || materials == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParams& builtins = device.GetBuiltinParamValues();
    // Both lightmap slots get the same placement, so a pass can read either one and land in the
    // same spot.
    builtins.GetVectorParam(kShaderVecLightmapST) = entry.scaleOffset;
    builtins.GetVectorParam(kShaderVecDynamicLightmapST) = entry.scaleOffset;
    // Material i is drawn on the mesh part that GetSubsetIndex(i) names, so the index has to stay
    // the same for both.
    for (int i = 0; i < materials; ++i)
    {
        Material* material = entry.renderer->GetMaterial(i).Dereference();
        if (material == nullptr || !GIMaterialTakesPart(material->GetLightmapFlags(), metaMode, albedoRender))
            continue;
        Shader* shader = material->GetShader();
        // The lightmap flags were tested on the renderer's own material; the fallback below does
        // not test them again.
        int pass = FindGIMetaPass(shader);
        if (pass < 0)
        {
            // Material and shader are replaced together because the pass index is only valid for
            // the shader it was found in. FindGIMetaPass accepts null, so a missing default
            // material ends in the message below.
            material = Material::GetDefaultStandardMaterial();
            shader = material != nullptr ? material->GetShader() : nullptr;
            pass = FindGIMetaPass(shader);
        }
        if (pass < 0)
        {
            ConsolePrintf("GI: material does not have Meta pass, and could not find default material. Object will "
                          "not be affecting GI.\n");
            continue;
        }
        // Pending mesh data has to reach the device before the draw reads it.
        if (mesh->HasPendingUpload())
            mesh->UploadToDevice();
        // SetPass gives the vertex channels the draw needs; when it returns null, this part of the
        // mesh is skipped.
        if (const ChannelAssigns* channels = material->SetPass(pass, context, shader->GetActiveSubShaderIndex()))
            DrawUtil::DrawMesh(*channels, *mesh, entry.renderer->GetSubsetIndex(i));
    }
}

// UV space to clip space: x' = 2u − 1, y' = 2v − 1, z' = −z.
Matrix4x4f UVToClipProjection()
{
    Matrix4x4f projection;
    projection.SetIdentity();
    // UV (0, 0) lands on (-1, -1) and (1, 1) on (1, 1), so the unit UV square fills the whole
    // target.
    projection.Get(0, 0) = 2.0f;
    projection.Get(0, 3) = -1.0f;
    projection.Get(1, 1) = 2.0f;
    projection.Get(1, 3) = -1.0f;
    projection.Get(2, 2) = -1.0f;
    return projection;
}
}  // namespace

// Exactly one of the first two components is 1: x when the mode asks for the first UV layout,
// otherwise y.
Vector4f GIMetaVertexControl(int metaMode)
{
    return (metaMode & kGIMetaFirstUVLayout) != 0 ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0);
}

Vector4f GIMetaFragmentControl(int metaMode, bool albedoRender)
{
    // The two switches are independent, so a mode that combines albedo and emission bits turns
    // both on.
    const bool albedo = albedoRender || (metaMode & kGIMetaAlbedo) != 0;
    const bool emission = (metaMode & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0;
    return Vector4f(albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0.0f, 0.0f);
}

bool GIMaterialTakesPart(uint32_t lightmapFlags, int metaMode, bool albedoRender)
{
    // The order decides. An albedo render takes every material; after that, the black-emissive
    // flag overrules both emissive flags. A mode with both emission bits is settled by the
    // realtime flag alone, as that test returns first.
    if (albedoRender)
        return true;
    if ((lightmapFlags & kGIEmissiveIsBlack) != 0)
        return false;
    if ((metaMode & kGIMetaRealtimeEmission) != 0)
        return (lightmapFlags & kGIRealtimeEmissive) != 0;
    if ((metaMode & kGIMetaBakedEmission) != 0)
        return (lightmapFlags & kGIBakedEmissive) != 0;
    return false;
}

int FindGIMetaPass(const Shader* shader)
{
    const Tesslar::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return -1;
    const int active = parsed->GetActiveSubShaderIndex();
    if (active < 0 || active >= parsed->GetSubShaderCount())
        return -1;
    const Tesslar::SubShader& subShader = parsed->GetSubShader(active);
    // Searches from the end, so the last meta pass wins: with meta passes at 1 and 3 the result is
    // 3. A missing shader, an empty one or an active index out of range gives -1.
    for (int pass = subShader.GetPassCount() - 1; pass >= 0; --pass)
        if (subShader.GetPass(pass)->GetPassType() == Tesslar::kLightModeMeta)
            return pass;
    return -1;
}

bool RenderGIMetaImage(const Hash128& inputSystemHash, int width, int height, int metaMode, uint8_t* pixels)
{
    // Exact equality: a mode with albedo plus another bit is not an albedo render, so its
    // materials are still filtered by their emissive flags.
    const bool albedoRender = metaMode == kGIMetaAlbedo;
    // Without a usable device the pixels stay untouched and the result is false; only the albedo
    // request logs it.
    if (!IsGfxDevicePresent() || GetGfxDevice().GetRenderer() == kGfxRendererNull)
    {
        if (albedoRender)
            LogError("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    RenderTexture* target = pool != nullptr ? pool->GetTexture(width, height, 0, kRTFormatARGB32, 0,
                                                   albedoRender ? kReadWriteDefault : kReadWriteLinear, 1)
                                            : nullptr;
    if (target == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    // A frame is opened only when none is running, and only then closed at the end, so a caller's
    // own frame goes on.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    const bool savedSRGB = device.GetSRGBWrite();
    // Colour conversion on write follows the target, which is requested with a different
    // read-write mode for albedo than for emission.
    device.SetSRGBWrite(target->GetSRGB());
    RenderTexture* previous = RenderTexture::GetActive();
    RenderTexture::SetActive(target);
    const float clear[4] = {0, 0, 0, 0};
    device.Clear(kGfxClearAll, clear, 1.0f, 0);
    // Stays false until the readback, which has to happen inside the block below while the target
    // is still active. The pixels need four bytes each, so a 64 × 64 image takes 16384.
    bool read = false;
    {
        // The enclosing braces end this object's life before the previous target is made active
        // again.
        DeviceMatricesState savedMatrices(device);
        const bool savedInvert = device.GetInvertProjectionMatrix();
        // Inversion is off while the UV projection is in use; it is saved and restored by hand.
        device.SetInvertProjectionMatrix(false);
        device.SetProjectionMatrix(UVToClipProjection());
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);

        ShaderPassContext& context = GetShaderPassContext();
        SetGlobalMetaProperties(context, metaMode, albedoRender);
        const std::vector<MetaEntry> entries = CollectEntries(inputSystemHash);
        const int savedOverride = device.GetGlobalStencilRefBits();
        // The whole list is drawn with reference bits 0 and then again with 1, so the second round
        // starts only after every entry of the first. The device's earlier value is put back
        // afterwards.
        for (int overrideFlag : {0, 1})
        {
            device.SetGlobalStencilRefBits(overrideFlag);
            for (const MetaEntry& entry : entries)
                DrawEntry(entry, metaMode, albedoRender, context);
        }
        device.SetGlobalStencilRefBits(savedOverride);
        // The device reads back R, G, B, A bytes: the order the solver's images keep.
        read = device.ReadPixels(0, 0, width, height, reinterpret_cast<ColorRGBA32*>(pixels));
        device.SetInvertProjectionMatrix(savedInvert);
    }
    // The previous target becomes active before the release, so the pool does not get back a
    // texture that is still being rendered to.
    RenderTexture::SetActive(previous);
    pool->Release(target);
    if (beganFrame)
        device.EndFrame();
    device.SetSRGBWrite(savedSRGB);
    return read;
}
