/*
 * Draws full-screen quads that copy or filter one render texture into another. A plain blit either
 * grabs pixels or passes the shared copy material to the material blit. The material and multi-tap
 * blits run in the same order: note whether the active target is multisampled, switch target, bind
 * the source, draw over the unit square with saved matrices, then unbind the source. That first
 * check has to precede the switch, because it looks at whichever target is active at the time.
 */
#include "Runtime/Camera/GraphicsBlit.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr int kBlitMaterialHideFlags = 61;
constexpr int kTextureUsageAlwaysPadded = 6;
constexpr uint32_t kResolveMultisampled = 2;
Material* s_BlitCopyMaterial = nullptr;

const FastPropertyName& MainTex()
{
    static FastPropertyName name;
    if (!name.IsValid())
        name.Init("_MainTex");
    return name;
}

// A null active target, the back buffer, counts as not multisampled here.
bool IsMultisampledActive()
{
    const RenderTexture* active = RenderTexture::GetActive();
    return active != nullptr && active->GetAntiAliasing() > 1;
}

// The blit's projection: the unit square, near -1, far 100; world and view
// identity.
void LoadBlitMatrices(GfxDevice& device)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::Identity());
    device.SetWorldMatrix(Matrix4x4f::Identity());
}

Shader* FindBlitCopyShader()
{
    return FindInternalShader("Hidden/BlitCopy", "Internal-BlitCopy.shader");
}

// Sets "_MainTex" to the source when the material has it; answers whether it did.
bool BindSource(Material& material, RenderTexture* source, const Vector2f& scale, const Vector2f& offset)
{
    if (source == nullptr || !material.HasProperty(MainTex().index))
        return false;
    material.SetTexture(MainTex().index, source);
    material.SetTextureScaleAndOffset(MainTex().index, scale, offset);
    return true;
}

// A pass without channel assignments draws nothing. The two extents limit the quad's texture
// coordinates to the used part of a padded source.
void DrawBlitPass(Material& material, int pass, bool flip, float uExtent, float vExtent)
{
    GfxDevice& device = GetGfxDevice();
    const ChannelAssigns* channels = material.SetPass(pass, GetShaderPassContext());
    if (channels != nullptr)
        DrawFullScreenQuadImmediate(device, channels, flip, uExtent, vExtent);
}
} // namespace

Shader* FindInternalShader(const char* name, const char* builtinFile)
{
    // The script mapper is asked first, and the built-in resource is tried only when there is no
    // mapper or it doesn't know the name.
    if (const ScriptMapper* mapper = GetScriptMapperPtr())
        if (Shader* shader = mapper->FindShader(name))
            return shader;
    Object* (*getResource)(int, const char*) = GetShaderAssetHooks().getBuiltinResource;
    Object* found = getResource != nullptr ? getResource(Shader::kClassID, builtinFile) : nullptr;
    // The class ID check has to come before the static_cast, since the hook returns a plain
    // Object.
    return found != nullptr && found->GetClassID() == Shader::kClassID ? static_cast<Shader*>(found) : nullptr;
}

Material* GetBlitCopyMaterial()
{
    if (s_BlitCopyMaterial != nullptr)
        return s_BlitCopyMaterial;
    Shader* shader = FindBlitCopyShader();
    if (shader == nullptr)
    {
        LogError("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    s_BlitCopyMaterial = Material::CreateMaterial(shader, kBlitMaterialHideFlags);
    return s_BlitCopyMaterial;
}

void SetBlitRenderTarget(RenderTexture* texture, uint32_t resolveFlags, int cubeFace)
{
    RenderTexture* chainSource = ImageFilters::GetChainSource();
    // Depth is borrowed only for the chain's own destination, and only when the source has the
    // same width and height, so the colour and depth surfaces match in size.
    const bool borrowDepth = ImageFilters::IsInChain() && texture != nullptr && texture == ImageFilters::GetChainDestination() &&
        chainSource != nullptr && chainSource->GetWidth() == texture->GetWidth() &&
        chainSource->GetHeight() == texture->GetHeight();
    if (!borrowDepth)
    {
        RenderTexture::SetActive(texture, 0, cubeFace, resolveFlags);
        return;
    }
    // Both textures must exist before their surface handles are read for the combined target.
    RenderTexture::EnsureCreated(chainSource);
    RenderTexture::EnsureCreated(texture);
    RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
    RenderTexture::SetActiveSurfaces(1, &color, chainSource->GetDepthSurfaceHandle(), &texture, 0, cubeFace,
        resolveFlags);
}

namespace Graphics
{
void Blit(RenderTexture* source, RenderTexture* destination)
{
    if (source == nullptr && destination != nullptr)
    {
        const Camera* camera = GetRenderManager().GetCurrentCamera();
        const Rectf rect = camera != nullptr ? camera->GetRenderRectangle()
                                             : Rectf(0.0f, 0.0f, float(destination->GetWidth()), float(destination->GetHeight()));
        // Each value is rounded to the nearest integer on its own, with halves going away from
        // zero, so 12.5 becomes 13.
        destination->GrabPixels(int(std::lround(rect.x)), int(std::lround(rect.y)), int(std::lround(rect.width)),
            int(std::lround(rect.height)));
        return;
    }
    Material* copy = GetBlitCopyMaterial();
    if (copy == nullptr)
        return;
    // Pass -1 runs all passes of the copy material, and a scale of 1 with no offset samples the
    // source unchanged.
    BlitWithMaterial(source, destination, *copy, -1, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

void BlitWithMaterial(RenderTexture* source, RenderTexture* destination, Material& material, int pass,
    bool setTarget, int cubeFace, const Vector2f& textureScale, const Vector2f& textureOffset)
{
    GfxDevice& device = GetGfxDevice();
    const bool multisampled = IsMultisampledActive();
    // Even with setTarget false, the target is set when the active one is multisampled or
    // random-write targets are bound. Otherwise the draw goes to whatever is already active.
    if (multisampled || setTarget || device.HasRandomWriteTargets())
        SetBlitRenderTarget(destination, multisampled ? kResolveMultisampled : 0, cubeFace);
    const bool bound = BindSource(material, source, textureScale, textureOffset);
    // A negative vertical texel size marks a source whose rows are upside down, and the quad is
    // flipped to compensate.
    const bool flip = source != nullptr && source->GetTexelSizeY() < 0.0f;
    float uExtent = 1.0f, vExtent = 1.0f;
    if (source != nullptr && source->GetUsageMode() == kTextureUsageAlwaysPadded && source->GetGLWidth() > 0 &&
        source->GetGLHeight() > 0)
    {
        // A padded source fills only part of its storage: 640 texels of data in a width of 1024
        // give an extent of 0.625, which keeps the padding out of the copy.
        uExtent = float(source->GetDataWidth()) / float(source->GetGLWidth());
        vExtent = float(source->GetDataHeight()) / float(source->GetGLHeight());
    }
    const int passCount = material.GetPassCount();
    {
        // The saved state covers just the drawing in this block, including the branch that only
        // logs an invalid pass.
        DeviceMatricesState savedMatrices(device);
        LoadBlitMatrices(device);
        if (pass == -1)
        {
            for (int p = 0; p < passCount; ++p)
                DrawBlitPass(material, p, flip, uExtent, vExtent);
        }
        else if (pass >= 0 && pass < passCount)
            DrawBlitPass(material, pass, flip, uExtent, vExtent);
        else
            LogError(FormatString("Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass,
                material.GetName(), passCount));
    }
    // Clearing the texture stops the material from holding on to the source after the blit. It is
    // done only if BindSource set it, so a material without the property is left alone.
    if (bound)
        material.SetTexture(MainTex().index, nullptr);
}

void BlitMultiTap(RenderTexture* source, RenderTexture* destination, Material& material, const Vector2f* offsets,
    int offsetCount, int cubeFace)
{
    // This check comes before the target or the material is touched, so a rejected call changes
    // neither.
    if (offsets == nullptr || offsetCount <= 0)
    {
        LogError("Graphics.BlitMultiTap needs at least one offset");
        return;
    }
    // Ten offsets, for example, are cut to the first eight.
    const int units = offsetCount < kMaxBlitTapUnits ? offsetCount : kMaxBlitTapUnits;
    GfxDevice& device = GetGfxDevice();
    SetBlitRenderTarget(destination, IsMultisampledActive() ? kResolveMultisampled : 0, cubeFace);
    const bool bound = BindSource(material, source, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    const bool flip = source != nullptr && source->GetTexelSizeY() < 0.0f;
    // Offsets are given in texels, so they are multiplied by one over the size: 2 texels of a
    // 256-wide source move u by 0.0078125. Without a source the factor is 0 and all taps fall on
    // the corner itself.
    const float texelX = source != nullptr && source->GetWidth() > 0 ? 1.0f / float(source->GetWidth()) : 0.0f;
    const float texelY = source != nullptr && source->GetHeight() > 0 ? 1.0f / float(source->GetHeight()) : 0.0f;
    static FastPropertyName blurOffsets;
    if (!blurOffsets.IsValid())
        blurOffsets.Init("_BlurOffsets");
    {
        DeviceMatricesState savedMatrices(device);
        LoadBlitMatrices(device);
        const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        for (int p = 0; p < material.GetPassCount(); ++p)
        {
            // The colour is set before SetPass so that the pass is applied with the current offset
            // and flip.
            material.SetColor(blurOffsets.index, ColorRGBAf(offsets[0].x, offsets[0].y, 0.0f, flip ? 1.0f : 0.0f));
            const ChannelAssigns* channels = material.SetPass(p, GetShaderPassContext());
            if (channels == nullptr)
                continue;
            device.ImmediateBegin(kPrimitiveQuads, channels);
            for (const auto& corner : corners)
            {
                // When flipped, both the corner and the offset change direction, which equals 1 -
                // (corner + dy). For corner 1 and dy 0.01 the result is -0.01.
                const float v = flip ? 1.0f - corner[1] : corner[1];
                for (int unit = 0; unit < units; ++unit)
                {
                    const float dy = offsets[unit].y * texelY;
                    device.ImmediateTexCoord(unit, corner[0] + offsets[unit].x * texelX, flip ? v - dy : v + dy, 0.0f);
                }
                // The vertex comes after the coordinates for all units, because in immediate mode
                // it takes the ones set before it. Its depth of 0.1 lies inside the projection's
                // range of -1 to 100.
                device.ImmediateVertex(corner[0], corner[1], 0.1f);
            }
            device.ImmediateEnd();
        }
    }
    if (bound)
        material.SetTexture(MainTex().index, nullptr);
}
} // namespace Graphics
