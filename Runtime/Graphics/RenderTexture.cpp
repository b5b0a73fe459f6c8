/*
 * Manages the settings, device surfaces and activation of render textures. Settings can change
 * only while no surfaces exist: Create validates them, picks a sample count, makes the colour,
 * resolve and depth surfaces and enters them in the surface registry, and Release undoes this.
 * SetActive creates a texture on demand and passes its surfaces to SetActiveSurfaces, which
 * resolves multisampled targets being left, binds the new ones and sets the viewport. GetActive
 * goes the other way, from the device's bound surface through the registry to the texture. Awoken
 * textures are also linked in a static list, which ReleaseAll walks.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>
#include <climits>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MipMapCount.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderSurfaceRegistry.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
RenderTextureCameraHooks s_CameraHooks = {};
// Every render texture that ran its after-load step.
List<RenderTexture> s_RenderTextureList;

// Bytes per pixel of each colour format in the memory estimate.
constexpr int kColorBytesPerPixel[RenderTexture::kColorFormatCount] = {
    4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
// Indexed by depth format: 0 is no depth buffer, 1 the 16 bit one and 2 the deeper one, matching
// DepthFormatFromBits.
constexpr int kDepthBytesPerPixel[RenderTexture::kDepthFormatCount] = {0, 2, 4};

// The device's sample-count masks: colour formats, their sRGB variants, then the depth formats.
constexpr int kSRGBSampleMaskOffset = RenderTexture::kColorFormatCount;
// With N colour formats, colour format 3 has its mask at 3, its sRGB variant at N + 3, and depth
// format 1 at 2N + 1.
constexpr int kDepthSampleMaskOffset = 2 * RenderTexture::kColorFormatCount;

// What the device's surface-creation flags mean to it.
constexpr uint32_t kColorMipMaps = 0x02;
constexpr uint32_t kColorSRGB = 0x04;
constexpr uint32_t kDepthCompare = 0x08;
constexpr uint32_t kDepthPoolOption = 0x20;
constexpr uint32_t kNoStorage = 0x40;
constexpr uint32_t kGenerateMips = 0x80;
constexpr uint32_t kResolveTarget = 0x200;

bool IsPowerOfTwo(int value)
{
    // A power of two has a single bit set, so subtracting 1 clears it and sets those below: 64 &
    // 63 is 0, but 96 & 95 is 64. Zero would pass the bit test, hence the check for a positive
    // value.
    return value > 0 && (value & (value - 1)) == 0;
}

bool IsValidColorFormat(int format)
{
    return format >= 0 && format < RenderTexture::kColorFormatCount;
}

bool IsValidDepthFormat(int format)
{
    return format >= 0 && format < RenderTexture::kDepthFormatCount;
}

// Formats whose surface is a sampled depth buffer on this device.
bool IsNativeDepthFormat(int format, const GraphicsCaps& caps)
{
    return (format == kRTFormatDepth && caps.hasDepthTextures) ||
        (format == kRTFormatShadowMap && caps.hasNativeShadowMap);
}

void LogRenderTextureError(const char* message, int instanceID)
{
    LogString(message, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

void LogRenderTextureWarning(const char* message, int instanceID)
{
    LogString(message, 0, __FILE__, __LINE__, kLogModeWarning, instanceID);
}

// Renumbers the caller's flag bits for the device: 4 becomes 1, 8 becomes 2, 2 becomes 8 and 16
// stays. Bit 1 is not passed on, because SetActiveSurfaces acts on it itself when it chooses the
// viewport. Flags of 13 (1 + 4 + 8) thus give 3.
uint32_t DeviceSetupFlags(uint32_t flags)
{
    uint32_t setup = 0;
    if (flags & 4)
        setup |= 1;
    if (flags & 8)
        setup |= 2;
    if (flags & 2)
        setup |= 8;
    if (flags & 16)
        setup |= 16;
    return setup;
}
} // namespace

void SetRenderTextureCameraHooks(const RenderTextureCameraHooks* hooks)
{
    // The hooks are copied, so the caller's struct may go away after the call; null clears both
    // functions to null, which their callers test for.
    s_CameraHooks = hooks != nullptr ? *hooks : RenderTextureCameraHooks{};
}

const RenderTextureCameraHooks& GetRenderTextureCameraHooks()
{
    return s_CameraHooks;
}

RenderTexture::RenderTexture(MemoryLabel label)
    : Texture(label), m_SecondaryTextureID(GetGfxDevice().CreateTextureID()), m_ListNode(this)
{
    // Wrap mode 1 is what NormalizeSettings falls back to, so a new texture starts with a mode
    // that is allowed for any size and format.
    m_TextureSettings.m_WrapMode = 1;
}

RenderTexture::~RenderTexture()
{
    // A texture never awoken or cleaned up still leaves the list.
    m_ListNode.RemoveFromList();
    // Only the secondary texture ID is given back here. Surfaces are released by
    // MainThreadCleanup, so a created texture has to go through it before it is destroyed.
    GetGfxDevice().FreeTextureID(m_SecondaryTextureID);
}

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the layout of binary data, so moving, adding or removing one
    // changes how stored textures are read.
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Runs before the texel size and mip count are worked out, since it may raise a stored width
    // or height of 0 to 1.
    NormalizeSettings();
    // Loading can awaken the same object more than once; a node that is already linked must not be
    // pushed again.
    if (!m_ListNode.IsInList())
        s_RenderTextureList.push_back(m_ListNode);
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::NormalizeSettings()
{
    // Stored codes skipped the setters' checks: they would index the format tables.
    if (!IsValidColorFormat(m_ColorFormat))
    {
        LogString("Invalid RenderTextureFormat!", 0, __FILE__, __LINE__, kLogModeError);
        m_ColorFormat = kRTFormatARGB32;
    }
    if (!IsValidDepthFormat(m_DepthFormat))
    {
        LogString("Invalid DepthBufferFormat!", 0, __FILE__, __LINE__, kLogModeError);
        m_DepthFormat = 2;
    }
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    const bool depthFormat = RTFormatIsDepth(m_ColorFormat);
    if (depthFormat)
        m_MipMap = false;
    // Dimension 4 is the cube map, whose faces must be square; the width wins, so 256 x 128
    // becomes 256 x 256.
    if (m_Dimension == 4)
        m_Height = m_Width;
    const bool powerOfTwo = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
    // Wrap mode 0 is kept only for colour textures with power-of-two sides; a depth format gets
    // mode 1 whatever its size.
    if ((!powerOfTwo && m_TextureSettings.m_WrapMode == 0) || depthFormat)
        m_TextureSettings.m_WrapMode = 1;
}

void RenderTexture::MainThreadCleanup()
{
    // The surfaces go first, while the object is still intact and the camera hook can be told of
    // it. The list link and the secondary ID follow, and the base class cleans up last.
    DeactivateIfActive();
    m_ListNode.RemoveFromList();
    UnregisterTextureID(m_SecondaryTextureID);
    Super::MainThreadCleanup();
}

int64_t RenderTexture::GetRuntimeMemorySize64() const
{
    // Each sample is counted as a full copy, so 4 samples multiply the whole estimate, colour and
    // depth alike, by 4. The separate resolve surface is not added.
    return EstimateMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat, m_Dimension, m_MipMap) *
        m_AntiAliasing;
}

int RenderTexture::GetRuntimeMemorySize() const
{
    // Saturates instead of wrapping around: an estimate of 3 GB is reported as INT_MAX.
    return int(std::min<int64_t>(GetRuntimeMemorySize64(), INT_MAX));
}

int64_t RenderTexture::EstimateMemorySize(int width, int height, int volumeDepth, int format, int depthFormat,
    int dimension, bool mipMapped)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Widened before multiplying, because the product of two large sides can exceed 32 bits.
    const int64_t pixels = int64_t(width) * int64_t(height);
    int64_t colorBytesPerPixel = 0;
    // A format that is a sampled depth buffer on this device has no colour storage, so its bytes
    // come from the depth format alone.
    if (IsValidColorFormat(format) && !IsNativeDepthFormat(format, caps))
        colorBytesPerPixel = kColorBytesPerPixel[format];
    int64_t bytes = colorBytesPerPixel * pixels;
    if (dimension == 4)
        bytes *= 6;
    else if (dimension == 3)
        bytes *= volumeDepth;
    // Each mip level has a quarter of the pixels of the one above, and 1/4 + 1/16 + ... approaches
    // 1/3.
    if (mipMapped && caps.hasMipmappedRenderTextures)
        bytes += bytes / 3;
    // Depth is added after the face, slice and mip factors, so it counts once. A 256 x 256 2D
    // texture with 4 colour bytes, mips and depth format 2 gives 262144 + 87381 + 262144 = 611669
    // bytes.
    if (IsValidDepthFormat(depthFormat))
        bytes += pixels * kDepthBytesPerPixel[depthFormat];
    return bytes;
}

int RenderTexture::DepthFormatFromBits(int bits)
{
    // Any request from 1 to 16 bits gives format 1 and anything above gives format 2, so 24 and 32
    // are treated alike.
    if (bits <= 0)
        return 0;
    return bits <= 16 ? 1 : 2;
}

// Settings.

bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    // True means the setter must return without changing anything. The surfaces were made from the
    // current settings, so a change under them would make the fields disagree with what the device
    // holds; the texture has to be released first.
    if (!IsCreated())
        return false;
    LogRenderTextureError(message, GetInstanceID());
    return true;
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::SetDimension(int dimension)
{
    if (RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        LogRenderTextureError("Invalid antiAliasing value (must be 1, 2, 4 or 8)", GetInstanceID());
        return;
    }
    if (RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    // The answer depends on the current dimension, so the dimension should be set first. Create
    // asks again, which covers a dimension changed later.
    m_MipMap = IsMipMapSupported(mipMap);
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::SetGenerateMips(bool generate)
{
    if (RefuseWhenCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    // Manual mip generation is refused for a mipmapped texture with a depth buffer: the request is
    // turned into automatic generation with a warning, not dropped. The test sees only the mip and
    // depth settings made before this call.
    if (m_MipMap && m_DepthFormat != 0 && !generate)
    {
        LogRenderTextureWarning("Mipmapped RenderTextures with manual mip generation can't have depth buffer",
            GetInstanceID());
        generate = true;
    }
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    // The request is kept only in linear colour space and for a format other than the device's
    // default HDR one. Since the colour format is read here, it has to be set before this.
    m_SRGB = sRGB && GetActiveColorSpace() == kLinearColorSpace &&
        m_ColorFormat != GetGfxDevice().GetDefaultHDRRTFormat();
}

void RenderTexture::SetDepthFormat(int format)
{
    if (RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    if (!IsValidDepthFormat(format))
    {
        LogString("Invalid DepthBufferFormat!", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int format)
{
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    // The default is replaced by the device's concrete format at once, so the field holds a real
    // format that can index the format tables.
    if (format == kRTFormatDefault)
        format = GetGfxDevice().GetDefaultRTFormat();
    if (!IsValidColorFormat(format))
    {
        LogString("Invalid RenderTextureFormat!", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    m_ColorFormat = format;
    if (RTFormatIsDepth(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetShadowSamplingMode(int mode)
{
    // Only shadow maps have a sampling mode, and an unchanged mode returns early to spare the
    // device a settings update.
    if (mode == m_ShadowSamplingMode || m_ColorFormat != kRTFormatShadowMap)
        return;
    m_ShadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetVerticalTexelSizeSign(bool flipped)
{
    // Taking the absolute value first makes repeated calls harmless: at height 256 the size is
    // 0.00390625 or -0.00390625, whatever the sign was before. UpdateTexelSizeAndMipCount makes it
    // positive again, so the sign must be set after it.
    SetTexelSize(m_TexelSizeX, flipped ? -std::abs(m_TexelSizeY) : std::abs(m_TexelSizeY));
}

bool RenderTexture::IsMipMapSupported(bool wanted) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!wanted || !caps.hasMipmappedRenderTextures)
        return false;
    if (m_Dimension == 4 && caps.noMipmapsForCubeRenderTextures)
        return false;
    return !(m_Dimension == 3 && caps.noMipmapsFor3DRenderTextures);
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool mipMapped)
{
    m_MipCount = 1;
    // A zero side would divide by zero below; the old texel size then stays and the mip count is
    // 1.
    if (m_Width == 0 || m_Height == 0)
        return;
    SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    m_MipCount = mipMapped ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

void RenderTexture::ApplySettings()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsGfxRendererOpenGL(GetGfxDevice().GetRenderer()))
    {
        // OpenGL devices may lack linear filtering for half or full float textures, and sampling
        // such a texture with it would not work. The filter mode is overwritten in the stored
        // settings, so it stays 0 afterwards.
        const bool halfUnfiltered = RTFormatIsHalfOrDepth(m_ColorFormat) && !caps.gles.hasHalfFloatLinearFilter;
        const bool floatUnfiltered = RTFormatIsFloat(m_ColorFormat) && !caps.gles.hasFloatLinearFilter;
        if (halfUnfiltered || floatUnfiltered)
            m_TextureSettings.m_FilterMode = 0;
    }
    if (RTFormatIsDepth(m_ColorFormat) || m_DepthTextureBound)
        m_TextureSettings.m_Aniso = 0;
    // Outside linear colour space the stored colour space is ignored and 0 is applied, so sRGB
    // decoding is not requested in gamma space.
    const int colorSpace = GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace, m_ShadowSamplingMode);
    // The depth buffer is a second texture with its own ID and its own sampler state, so it needs
    // the same settings applied separately.
    if (m_DepthTextureBound)
        m_TextureSettings.Apply(m_SecondaryTextureID, GetDimension(), HasMipMap(), colorSpace, m_ShadowSamplingMode);
}

// Surfaces.

bool RenderTexture::CheckCreatable()
{
    // Besides checking, this may shrink m_Width and m_Height to what the device supports, so
    // Create must read the size only after it returns.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int id = GetInstanceID();
    if (m_Width <= 0 || m_Height <= 0)
    {
        LogRenderTextureError("RenderTexture.Create failed: width & height must be larger than 0", id);
        return false;
    }
    const bool powerOfTwo = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
    if (m_Dimension == 4 && (!powerOfTwo || m_Width != m_Height))
    {
        LogRenderTextureError(
            "RenderTexture.Create failed: cube maps must be power of two and width must match height", id);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsRenderTargetSizeSupported(m_Width, m_Height))
    {
        // Only power-of-two sizes are shrunk; others fail here. Both sides are halved together to
        // keep the shape: with a limit of 2048, 8192 x 4096 becomes 4096 x 2048 and then 2048 x
        // 1024. The new size replaces the requested one for good.
        if (!powerOfTwo)
        {
            LogRenderTextureError("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        if (caps.maxRenderTextureSize < 4)
        {
            LogRenderTextureError("RenderTexture.Create failed: maxRenderTextureSize is too small", id);
            return false;
        }
        // 4 x 4 is within any maximum of 4 or more, which ends the halving.
        do
        {
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        } while (!device.IsRenderTargetSizeSupported(m_Width, m_Height) && (m_Width > 4 || m_Height > 4));
    }
    if (!caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        LogRenderTextureError("RenderTexture.Create failed: format unsupported.", id);
        return false;
    }
    if (!powerOfTwo && caps.npotRT == 0)
    {
        LogRenderTextureError("RenderTexture.Create failed: non-power-of-two sizes not supported.", id);
        return false;
    }
    if (m_Dimension == 4 && (!caps.hasRenderToCubemap || RTFormatIsDepth(m_ColorFormat)))
    {
        LogRenderTextureError("RenderTexture.Create failed: cubemap not supported.", id);
        return false;
    }
    // The capabilities keep no separate 3D render-target flag: 3D textures carry both.
    if (m_Dimension == 3 && !caps.has3DTextures)
    {
        LogRenderTextureError("RenderTexture.Create failed: volume texture not supported.", id);
        return false;
    }
    return true;
}

int RenderTexture::ChooseSampleCount(int surfaceFormat) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Only plain 2D textures (dimension 2) can be multisampled; cube maps and volumes get one
    // sample.
    if (!caps.hasMultiSample || m_Dimension != 2)
        return 1;
    const int colorIndex = (m_SRGB ? kSRGBSampleMaskOffset : 0) + surfaceFormat;
    const uint32_t colorMask = caps.supportedSampleCounts[colorIndex];
    const uint32_t depthMask = caps.supportedSampleCounts[kDepthSampleMaskOffset + m_DepthFormat];
    // Tries the wanted count and then halves it until the colour and the depth format both support
    // it. The bit number in a mask is the sample count itself, so 4 samples are bit 4 (0x10).
    // Wanting 8 where colour allows 2, 4 and 8 but depth only 2 and 4 gives 4.
    for (int samples = std::clamp(m_AntiAliasing, 1, 8); samples > 1; samples /= 2)
    {
        const uint32_t bit = 1u << samples;
        if ((colorMask & bit) != 0 && (depthMask & bit) != 0)
            return samples;
    }
    return 1;
}

bool RenderTexture::Create()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderToTexture)
        return false;
    if (IsCreated())
        return true;
    Release();
    if (!CheckCreatable())
        return false;

    const bool nativeDepth = IsNativeDepthFormat(m_ColorFormat, caps);
    // For these formats the depth surface is the texture that shaders sample, so there must be one
    // even if none was asked for.
    if (nativeDepth && m_DepthFormat == 0)
    {
        LogRenderTextureWarning("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth "
                                "buffer. Changing to a 16 bit depth buffer.",
            GetInstanceID());
        m_DepthFormat = 1;
    }
    GfxDevice& device = GetGfxDevice();
    const bool powerOfTwo = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
    // Mips need device support and power-of-two sides, and are dropped again below if the texture
    // is multisampled. The local flag holds the outcome while m_MipMap keeps the request.
    bool mipMapped = IsMipMapSupported(m_MipMap) && powerOfTwo;
    // The resolved format stays in a local, so m_ColorFormat keeps what was asked for.
    int surfaceFormat = m_ColorFormat;
    if (surfaceFormat == kRTFormatDefaultHDR)
        surfaceFormat = device.GetDefaultHDRRTFormat();
    else if (surfaceFormat == kRTFormatDefault)
        surfaceFormat = device.GetDefaultRTFormat();
    const int samples = ChooseSampleCount(surfaceFormat);
    if (samples > 1)
        mipMapped = false;

    TextureID colorID = 0;
    TextureID resolveID = 0;
    TextureID depthID = 0;
    const bool resolvesItself = caps.hasMultiSampleRenderToTexture;
    m_DepthTextureBound = false;
    // Decides which surface stands behind m_TexID, the ID that shaders sample. A native depth
    // format gives it to the depth surface, if single-sampled. Otherwise it goes to the colour
    // surface, or to the resolve surface when samples have to be resolved separately, because a
    // multisampled surface cannot be sampled as an ordinary texture.
    if (nativeDepth)
        depthID = samples == 1 ? m_TexID : 0;
    else
    {
        if (samples == 1 || resolvesItself)
            colorID = m_TexID;
        else
            resolveID = m_TexID;
        // Where the device allows it, a single-sampled 2D texture also exposes its depth buffer as
        // a texture, under the secondary ID. RegisterCreatedTexture and ApplySettings rely on
        // m_DepthTextureBound to treat that second ID like the first.
        if (m_Dimension == 2 && samples == 1 && m_DepthFormat != 0 && caps.hasDepthStencilTextures &&
            !caps.noDepthTexturesForRenderTextures)
        {
            depthID = m_SecondaryTextureID;
            m_DepthTextureBound = true;
        }
    }

    uint32_t colorFlags = (mipMapped ? kColorMipMaps : 0) | (m_GenerateMips ? kGenerateMips : 0) |
        (m_SRGB ? kColorSRGB : 0);
    // A colour surface without a texture ID of its own at one sample, or beside a native depth
    // texture, is only a placeholder: the device still wants a handle, but no memory is needed.
    if ((colorID == 0 && samples == 1) || nativeDepth)
        colorFlags |= kNoStorage;
    m_ColorHandle = device.CreateRenderColorSurface(colorID, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension,
        surfaceFormat, colorFlags);
    if (samples > 1 && !resolvesItself)
        m_ResolvedColorHandle = device.CreateRenderColorSurface(resolveID, m_Width, m_Height, 1, m_VolumeDepth,
            m_Dimension, surfaceFormat, colorFlags | kResolveTarget);

    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
    {
        // Creating a shadow map starts again from sampling mode 0, so a mode chosen earlier has to
        // be set again after Create.
        m_ShadowSamplingMode = 0;
        depthFlags |= kDepthCompare;
    }
    if (m_DepthSurfaceOption)
        depthFlags |= kDepthPoolOption;
    // With neither a texture ID nor a depth format the depth surface is only a handle without
    // storage, so that a created texture still has both handles.
    if (depthID == 0 && m_DepthFormat == 0)
        depthFlags |= kNoStorage;
    m_DepthHandle =
        device.CreateRenderDepthSurface(depthID, m_Width, m_Height, samples, m_Dimension, m_DepthFormat, depthFlags);

    if (m_ColorHandle == nullptr || m_DepthHandle == nullptr)
    {
        LogRenderTextureError("RenderTexture.Create failed", GetInstanceID());
        Release();
        return false;
    }
    // Registration waits until both handles exist, so a failed creation leaves no entry in the
    // surface registry and adds nothing to the device's memory count.
    RegisterCreatedTexture(mipMapped);
    return true;
}

void RenderTexture::RegisterCreatedTexture(bool mipMapped)
{
    GfxDevice& device = GetGfxDevice();
    // The amount is remembered so that Release subtracts exactly what was added here, without
    // working the estimate out again.
    m_RegisteredMemorySize = GetRuntimeMemorySize64();
    device.AddRenderTextureMemory(m_RegisteredMemorySize);
    RegisterTextureID(m_TexID, this);
    if (m_DepthTextureBound)
        RegisterTextureID(m_SecondaryTextureID, this);
    device.SetRenderSurfaceName(m_ColorHandle, GetName());
    device.SetRenderSurfaceName(m_DepthHandle, GetName());
    RegisterRenderSurface(m_ColorHandle, this);
    RegisterRenderSurface(m_DepthHandle, this);
    SetStoredColorSpaceNoDirtyNoApply(m_SRGB ? 1 : 0);
    // Uses the mip state that the surfaces were really made with, not m_MipMap, so a texture that
    // lost its mips to multisampling counts one level. The colour space and mip count come before
    // ApplySettings, which passes them on to the device.
    UpdateTexelSizeAndMipCount(mipMapped);
    ApplySettings();
}

RenderTexture* RenderTexture::EnsureCreated(RenderTexture* texture)
{
    if (texture == nullptr || !GetGraphicsCaps().hasRenderToTexture)
        return nullptr;
    // The result of Create is not needed, as the state is asked afterwards; null tells the caller
    // that there is nothing to bind.
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

void RenderTexture::Release()
{
    if (!IsCreated())
        return;
    // The registry entries go before the surfaces, because a later surface may get the same
    // address and would otherwise be found under this texture.
    UnregisterRenderSurface(m_ColorHandle);
    UnregisterRenderSurface(m_DepthHandle);
    GfxDevice& device = GetGfxDevice();
    device.AddRenderTextureMemory(-m_RegisteredMemorySize);
    m_RegisteredMemorySize = 0;
    for (RenderSurfaceHandle* handle : {&m_ColorHandle, &m_ResolvedColorHandle, &m_DepthHandle})
    {
        if (*handle == nullptr)
            continue;
        // The camera is told while the handle is still valid, so it can compare it with its own
        // targets and let go of it before it is destroyed.
        if (s_CameraHooks.onRenderTextureReleased != nullptr)
            s_CameraHooks.onRenderTextureReleased(*handle, this);
        device.DestroyRenderSurface(*handle);
        *handle = nullptr;
    }
}

void RenderTexture::DeactivateIfActive()
{
    if (GetActive(0) == this)
    {
        LogRenderTextureError("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
        // Binds the back buffer first, since Release would otherwise destroy surfaces that the
        // device is still drawing to.
        SetActive(nullptr, 0, -1, 0);
    }
    Release();
}

void RenderTexture::DiscardSurfaces(RenderTexture* texture, bool color, bool depth)
{
    GfxDevice& device = GetGfxDevice();
    // The slots are colour, resolved colour and depth. Unused ones stay null and are skipped
    // below; the back buffer has no resolve surface here, so its slot 1 stays null.
    RenderSurfaceHandle surfaces[3] = {};
    if (texture != nullptr)
    {
        if (color)
        {
            surfaces[0] = texture->m_ColorHandle;
            surfaces[1] = texture->m_ResolvedColorHandle;
        }
        if (depth)
            surfaces[2] = texture->m_DepthHandle;
    }
    else
    {
        surfaces[0] = color ? device.GetBackBufferColorSurface() : nullptr;
        surfaces[2] = depth ? device.GetBackBufferDepthSurface() : nullptr;
    }
    for (RenderSurfaceHandle surface : surfaces)
    {
        if (surface != nullptr)
            device.DiscardContents(surface);
    }
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (IsCreated())
        DiscardSurfaces(this, color, depth);
}

void RenderTexture::ResolveAntiAliasing()
{
    // The resolve surface exists only for a multisampled texture on a device that does not resolve
    // by itself, so for other textures this does nothing.
    if (m_ResolvedColorHandle != nullptr)
        GetGfxDevice().ResolveColorSurface(m_ColorHandle, m_ResolvedColorHandle);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    RenderSurfaceHandle target = m_AntiAliasing >= 2 ? m_ResolvedColorHandle : m_ColorHandle;
    if (target == nullptr)
        return;
    // A negative origin is moved to 0 and the part cut off is taken from the size: x = -10 with
    // width 100 becomes x = 0 with width 90. A region wholly to the left, such as x = -50 with
    // width 20, ends with width -30 and is dropped below.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    // A region clipped away entirely has nothing to copy.
    if (width <= 0 || height <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(target, m_DepthHandle, x, y, width, height);
    ++device.GetFrameStats().m_Frame.grabs;
}

// Active targets.

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int cubeFace, uint32_t flags)
{
    // A texture that cannot be created becomes null here, so the back buffer is bound in its
    // place, just as for a null argument.
    texture = EnsureCreated(texture);
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    if (texture != nullptr)
    {
        color = texture->m_ColorHandle;
        depth = texture->m_DepthHandle;
        // Without mips only level 0 exists, whatever level the caller asks for.
        if (texture->CountMipmaps() <= 1)
            mipLevel = 0;
    }
    else
    {
        GfxDevice& device = GetGfxDevice();
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        mipLevel = 0;
    }
    return SetActiveSurfaces(1, &color, depth, &texture, mipLevel, cubeFace, flags);
}

bool RenderTexture::SetActiveSurfaces(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
    RenderTexture* const* textures, int mipLevel, int cubeFace, uint32_t flags)
{
    if (count < 1 || count > kMaxSupportedRenderTargets || colors == nullptr)
    {
        LogError(FormatString("RenderTexture.SetActiveSurfaces: %d colour surfaces given, 1 to %d are allowed", count,
            kMaxSupportedRenderTargets));
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    RenderSurfaceHandle newColors[kMaxSupportedRenderTargets] = {};
    // Without render-to-texture support the given surfaces are ignored and the single back buffer
    // is bound.
    if (!caps.hasRenderToTexture)
    {
        count = 1;
        newColors[0] = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
    }
    else
    {
        // A null colour or depth surface stands for the back buffer's.
        for (int i = 0; i < count; ++i)
            newColors[i] = colors[i] != nullptr ? colors[i] : device.GetBackBufferColorSurface();
        if (depth == nullptr)
            depth = device.GetBackBufferDepthSurface();
    }
    RenderTexture* first = textures != nullptr ? textures[0] : nullptr;
    // Volumes are refused before the surfaces' load actions are used up and before the device is
    // touched, so the previous targets stay bound.
    if (first != nullptr && first->m_Dimension == 3)
    {
        LogStringOnce("3D RenderTexture cannot be set as active render target", kLogModeError, first->GetInstanceID());
        return false;
    }

    RenderTargetSetup setup = {};
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceHandle surface = newColors[i];
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        // Load and store actions hold for one binding: they are copied into the setup and then
        // reset to 0 on the surface. Flag 4 overrides the load action for colour, and flag 8 below
        // does so for depth.
        setup.colorLoadAction[i] = (flags & 4) ? kSurfaceLoadActionDontCare : surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        surface->loadAction = surface->storeAction = 0;
    }
    if (depth != nullptr)
    {
        setup.depthLoadAction = (flags & 8) ? kSurfaceLoadActionDontCare : depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        depth->loadAction = depth->storeAction = 0;
    }
    const bool toBackBuffer = newColors[0] == nullptr || newColors[0]->backBuffer != 0;
    // The back buffer has one level. For other surfaces the level is held within the full chain of
    // the first colour surface: 9 levels turn a request for 12 into 8.
    if (toBackBuffer)
        mipLevel = 0;
    else
        mipLevel = std::clamp(mipLevel, 0, CalculateMipMapCount3D(newColors[0]->width, newColors[0]->height, 1) - 1);

    // Multisampled targets being left resolve now, while their surfaces are still bound.
    for (int i = 0; i < device.GetActiveRenderColorSurfaceCount(); ++i)
    {
        RenderSurfaceHandle active = device.GetActiveRenderColorSurface(i);
        // Back buffer surfaces are not in the registry, so they have no owner and are skipped, as
        // are textures with a single sample.
        RenderTexture* owner = FindRenderTextureForSurface(active);
        if (owner == nullptr || owner->m_AntiAliasing < 2)
            continue;
        const bool staysBound = std::find(newColors, newColors + count, active) != newColors + count;
        if (staysBound && (flags & 8) == 0)
            continue;
        owner->ResolveAntiAliasing();
    }

    setup.depth = depth;
    setup.colorCount = count;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.flags = DeviceSetupFlags(flags);
    device.SetRenderTargets(setup);

    // Flag 1 leaves the viewport alone. Otherwise a render texture gets the full size of the
    // chosen level, so 256 x 128 at mip 2 gives 64 x 32.
    if ((flags & 1) == 0)
    {
        RectInt viewport;
        if (!toBackBuffer)
            viewport = RectInt(0, 0, newColors[0]->width >> mipLevel, newColors[0]->height >> mipLevel);
        else if (s_CameraHooks.getRenderingCameraViewport == nullptr ||
                 !s_CameraHooks.getRenderingCameraViewport(viewport))
        {
            // The back buffer takes the rendering camera's viewport if a camera supplies one, then
            // the screen's size, and an empty rectangle when there is no screen manager.
            const ScreenManager* screen = GetScreenManagerPtr();
            viewport = RectInt(0, 0, screen != nullptr ? screen->GetWidth() : 0, screen != nullptr ? screen->GetHeight() : 0);
        }
        device.SetViewport(viewport);
    }
    if (!caps.renderTexturesFollowGLConvention)
    {
        // This host's back buffers are never presented upside down: only render textures flip.
        device.SetInvertProjectionMatrix(!toBackBuffer);
    }
    return true;
}

RenderTexture* RenderTexture::GetActive(int index)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle surface = device.GetActiveRenderColorSurface(index);
    // A depth-only target may have no colour surface bound. The depth surface is registered to the
    // same texture, so it identifies the target just as well.
    if (surface == nullptr)
        surface = device.GetActiveRenderDepthSurface();
    if (surface == nullptr || surface->backBuffer)
        return nullptr;
    return FindRenderTextureForSurface(surface);
}

void RenderTexture::ReleaseAll()
{
    // With the back buffer bound first, the walk below does not find a texture active, so
    // DeactivateIfActive neither logs its error nor rebinds for each one.
    SetActive(nullptr, 0, -1, 0);
    // Releasing touches no list links, but a camera told of a release may clean up objects.
    SafeIterator<RenderTexture> it(s_RenderTextureList);
    while (ListNode<RenderTexture>* node = it.Next())
        node->GetData()->DeactivateIfActive();
}

size_t RenderTexture::GetRenderTextureListSize()
{
    // Walks the whole list to count it, so the cost grows with the number of textures.
    return s_RenderTextureList.size_slow();
}

void RenderTexture::CreateSurfaceMap()
{
    CreateRenderSurfaceRegistry();
}

void RenderTexture::ActivateBackBuffer(GfxDevice& device)
{
    RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    // Uses the back buffer surfaces of the device passed in, not of GetGfxDevice(), with mip 0,
    // face -1 and no flags.
    SetRenderTargetsFromSurfaces(device, 1, &color, device.GetBackBufferDepthSurface(), 0, -1, 0);
}
