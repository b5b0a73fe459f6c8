/*
 * Pushes sampler settings to the device, keeps the process-wide sampling policy and maps texture
 * identities back to their owners. Setters on a texture store a value and then call ApplySettings,
 * which combines the texture's own settings with the shared anisotropy limits at that moment. A
 * change of policy therefore reaches existing textures only when they are pushed or uploaded
 * again, which the global setters do by walking the live textures. The helpers at the top are
 * handed to the shader, device and upload layers as tables of function pointers. InitializeClass
 * installs those tables and creates the identity map, and CleanupClass undoes both.
 */
#include "Runtime/Graphics/Texture.h"

#include <algorithm>
#include <map>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureUploadHooks.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/ImageBlitter.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/ProceduralMaterialHooks.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Objects/ClassIDs.h"

namespace
{

typedef std::map<TextureID, Texture*, std::less<TextureID>,
    stl_allocator<std::pair<const TextureID, Texture*>, kMemTexture>>
    TextureIDMap;

// The process-wide sampling policy; main thread only.
TextureIDMap* s_TextureIDMap = nullptr;
// These starting limits are the pair that SetGlobalAnisotropicMode sets for mode 1, so policy and
// mode agree before the first call.
int s_UserMinAniso = 1;
int s_UserMaxAniso = 16;
int s_AnisotropicMode = 1;
int s_MasterTextureLimit = 0;
// The screen's lower-resolution blit samples its surface under this name.
// It may be queued before the name table exists, so it lives for the run.
FastPropertyName s_LowerResBlitName;

// Fills both sizes on purpose: width and height come from the GL size, which a subclass may
// override, while dataWidth and dataHeight are those of the stored data. The two identities can
// differ in the same way.
void DescribeTexture(const Texture& texture, ShaderTextureInfo& out)
{
    out.textureID = texture.GetTextureID();
    out.activeTextureID = texture.GetUnscaledTextureID();
    out.dimension = texture.GetDimension();
    out.width = texture.GetGLWidth();
    out.height = texture.GetGLHeight();
    out.dataWidth = texture.GetDataWidth();
    out.dataHeight = texture.GetDataHeight();
    out.texelSizeX = texture.GetTexelSizeX();
    out.texelSizeY = texture.GetTexelSizeY();
    out.usageMode = texture.GetUsageMode();
    out.colorSpace = texture.GetStoredColorSpace();
}

void DecodeValues(int usageMode, int colorSpace, float out[4])
{
    const Vector4f values = GetTextureDecodeValues(usageMode, colorSpace != 0);
    out[0] = values.x;
    out[1] = values.y;
    out[2] = values.z;
    out[3] = values.w;
}

void ProcessUploads(GfxDevice& device, int timeSliceMS, int ringSizeMB)
{
    GetAsyncUploadManager().ProcessUploads(device, timeSliceMS, ringSizeMB);
}

bool IsUploadFencePassed(uint64_t fence)
{
    return GetAsyncUploadManager().IsFencePassed(fence);
}

DynamicVBO* CreateGenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t vertexBytes, uint32_t indexBytes)
{
    return KEMRA_NEW(GenericDynamicVBO, kMemGfxDevice)(device, bufferMode, vertexBytes, indexBytes);
}

// What the device's uploads need of the pixel formats.
uint64_t UploadImageSize(int width, int height, int format)
{
    return CalculateImageSize(width, height, format);
}

bool UploadDecompress(int format, int width, int height, const uint8_t* source, size_t sourceBytes,
    int destinationWidth, int destinationHeight, uint8_t* destination)
{
    return DecompressNativeTextureFormat(
        format, width, height, source, destinationWidth, destinationHeight, destination, sourceBytes);
}

// Converts a stack of depth images, one blit per slice. Both buffers must be tightly packed, with
// no padding between rows or slices: with 16-byte rows and a height of 4, slice 2 starts at byte 2
// * 16 * 4 = 128.
bool UploadConvertImages(int sourceFormat, int destinationFormat, int width, int height, int depth,
    const uint8_t* source, uint8_t* destination)
{
    const int64_t sourceRow = GetRowBytesFromWidthAndFormat(width, sourceFormat);
    const int64_t destinationRow = GetRowBytesFromWidthAndFormat(width, destinationFormat);
    // A format without a positive row size is refused here, before the destination is touched.
    if (sourceRow <= 0 || destinationRow <= 0)
        return false;
    for (int slice = 0; slice < depth; ++slice)
    {
        // The cast only satisfies ImageReference, which is also used for writable images; this one
        // serves as the blit's source. The offset is multiplied as size_t so that large volumes do
        // not overflow an int.
        ImageReference from(width, height, int(sourceRow), sourceFormat,
            const_cast<uint8_t*>(source) + size_t(slice) * size_t(sourceRow) * size_t(height));
        ImageReference to(
            width, height, int(destinationRow), destinationFormat, destination + size_t(slice) * size_t(destinationRow) * size_t(height));
        BlitImage(to, from, kBlitModeCopy);
    }
    return true;
}

// The hook setters receive the addresses of these tables, so they are constants with static
// lifetime rather than locals.
const ShaderTextureHooks kShaderTextureHooks = {&DescribeTexture, &DecodeValues};
const GfxDeviceCreationHooks kDeviceCreationHooks = {&RenderTexture::CreateSurfaceMap,
    &RenderTexture::ActivateBackBuffer, &ProcessUploads, &IsUploadFencePassed, &CreateGenericDynamicVBO};
const TextureUploadHooks kTextureUploadHooks = {&UploadImageSize, &GetMinimalTextureSizeForFormat,
    &TextureFormatNeedsDecompression, &WarnTextureFormatDecompression, &UploadDecompress, &UploadConvertImages};

// Every live texture, optionally sorted by instance ID.
void CollectTextures(ObjectArray& textures, bool sorted)
{
    Object::FindObjectsOfClass(Texture::kClassID, textures, sorted);
}

bool IsProceduralTexture(const Object& object)
{
    return object.IsDerivedFromClassID(kProceduralTextureClassID);
}
} // namespace

// Anisotropy and mip bias are left as loaded; the anisotropy is limited later, in
// GetEffectiveAniso.
void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

// Point filtering or a level of 0 opts out and yields 1, even when the process-wide minimum is
// higher. Otherwise the level is brought between the limits: with limits 9 and 16, level 1 becomes
// 9, 12 stays 12 and 20 becomes 16.
int GLTextureSettings::GetEffectiveAniso() const
{
    if (m_FilterMode == 0 || m_Aniso == 0)
        return 1;
    if (m_Aniso < s_UserMinAniso)
        return s_UserMinAniso;
    return std::min(m_Aniso, s_UserMaxAniso);
}

// The anisotropy is worked out at the time of the push and m_Aniso is not changed, so loosening
// the limits later restores the texture's own level once it is applied again.
void GLTextureSettings::Apply(TextureID texture, int dimension, bool hasMipMap, int colorSpace, int compareMode) const
{
    GetGfxDevice().SetTextureParams(
        texture, dimension, m_FilterMode, m_WrapMode, GetEffectiveAniso(), m_MipBias, hasMipMap, colorSpace, compareMode);
}

// The identity is created here but not entered in the registry; FindTextureByID finds it only
// after RegisterTextureID.
Texture::Texture(MemoryLabel label) : NamedObject(label), m_TexID(GetGfxDevice().CreateTextureID())
{
}

void Texture::MainThreadCleanup()
{
    // The registry entry goes before the identity is freed, so a lookup cannot return this texture
    // for an identity the device has taken back.
    UnregisterTextureID(m_TexID);
    GetGfxDevice().FreeTextureID(m_TexID);
    m_TexID = 0;
    Super::MainThreadCleanup();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    Super::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

int Texture::GetActiveSamplingColorSpace() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

// Dimension, mip state and compare mode come from virtual calls, so a subclass changes what is
// pushed by overriding those without replacing this method.
void Texture::ApplySettings()
{
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveSamplingColorSpace(), GetCompareMode());
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_LightmapFormat == mode)
        return;
    m_LightmapFormat = mode;
    ApplySettings();
}

// The colour space is one of the pushed parameters, so a change needs a new push.
// SetStoredColorSpaceNoDirtyNoApply skips it for callers that apply the settings themselves.
void Texture::SetStoredColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

Texture* Texture::FindTextureByID(TextureID texture)
{
    if (s_TextureIDMap == nullptr)
        return nullptr;
    auto found = s_TextureIDMap->find(texture);
    return found != s_TextureIDMap->end() ? found->second : nullptr;
}

void Texture::RegisterTextureID(TextureID texture, Texture* owner)
{
    // Without a registry, before InitializeClass or after CleanupClass, the registration is
    // dropped and not remembered for later.
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->insert(std::make_pair(texture, owner));
}

void Texture::UnregisterTextureID(TextureID texture)
{
    // Erasing an identity that was never registered does nothing, so clean-up may call this for
    // every texture.
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->erase(texture);
}

size_t Texture::GetRegisteredTextureCount()
{
    return s_TextureIDMap != nullptr ? s_TextureIDMap->size() : 0;
}

// Only stores the limits. Existing textures keep their previous anisotropy on the device until
// their settings are applied again, as SetGlobalAnisotropicMode does.
void Texture::SetAnisoLimits(int minAniso, int maxAniso)
{
    // Out-of-range limits are reported but kept: the caller decides.
    if (minAniso < 1)
        LogError("gUserMinAniso < 1");
    if (maxAniso > 16)
        LogError("gUserMaxAniso > 16");
    s_UserMinAniso = minAniso;
    s_UserMaxAniso = maxAniso;
}

void Texture::GetAnisoLimits(int& minAniso, int& maxAniso)
{
    minAniso = s_UserMinAniso;
    maxAniso = s_UserMaxAniso;
}

// Mode 0 caps every texture at 1, mode 2 raises any level from 1 to 8 up to 9, and other modes
// leave levels up to 16 alone. Each change overwrites limits set through SetAnisoLimits; force
// does so, and pushes all settings again, even when the mode is the same.
void Texture::SetGlobalAnisotropicMode(int mode, bool force)
{
    if (mode == s_AnisotropicMode && !force)
        return;
    s_AnisotropicMode = mode;
    if (mode == 0)
        SetAnisoLimits(1, 1);
    else if (mode == 2)
        SetAnisoLimits(9, 16);
    else
        SetAnisoLimits(1, 16);
    ObjectArray textures;
    CollectTextures(textures, false);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

int Texture::GetGlobalAnisotropicMode()
{
    return s_AnisotropicMode;
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    // An unchanged limit returns before the reload, so this cannot serve to force one;
    // ReloadAllTextures does that.
    if (limit == s_MasterTextureLimit)
        return;
    // Stored before the loop so that uploads which ask for the limit get the new one.
    s_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    ObjectArray textures;
    CollectTextures(textures, false);
    for (Object* object : textures)
    {
        if (IsProceduralTexture(*object))
            continue;
        Texture* texture = static_cast<Texture*>(object);
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    // Procedural textures reload through their own module.
    if (GetProceduralMaterialHooks().reloadAll != nullptr)
        GetProceduralMaterialHooks().reloadAll(true, true);
}

int Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

// The two steps are independent: unload alone releases the device data, and a later call with
// reload alone uploads it again. Textures are visited in instance ID order.
void Texture::ReloadAllTextures(bool unload, bool reload, bool forceUnloadAll)
{
    ObjectArray textures;
    CollectTextures(textures, true);
    for (Object* object : textures)
    {
        // Goes through the instance ID, and a texture that no longer resolves is skipped.
        Texture* texture = PPtr<Texture>::FromInstanceID(object->GetInstanceID()).Dereference();
        if (texture == nullptr || IsProceduralTexture(*texture))
            continue;
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (reload)
            texture->UploadToGfxDevice();
    }
    if (GetProceduralMaterialHooks().reloadAll != nullptr)
        GetProceduralMaterialHooks().reloadAll(unload, reload);
}

// What the shader, device and upload layers below ask of textures.
static void InstallTextureSeams()
{
    SetShaderTextureHooks(&kShaderTextureHooks);
    SetGfxDeviceCreationHooks(&kDeviceCreationHooks);
    SetTextureUploadHooks(&kTextureUploadHooks);
}

// Removes the tables in the reverse order of their installation.
static void UninstallTextureSeams()
{
    SetTextureUploadHooks(nullptr);
    SetGfxDeviceCreationHooks(nullptr);
    SetShaderTextureHooks(nullptr);
}

void Texture::InitializeClass()
{
    // A repeated call keeps the existing map and its entries.
    if (s_TextureIDMap == nullptr)
        s_TextureIDMap = KEMRA_NEW(TextureIDMap, kMemTexture)();
    s_LowerResBlitName.Init("_MainTex");
    InstallTextureSeams();
}

void Texture::CleanupClass()
{
    // The hooks go first, so the layers below stop calling into textures before the registry is
    // deleted. Setting the pointer to null afterwards lets textures cleaned up later still pass
    // through UnregisterTextureID.
    UninstallTextureSeams();
    KEMRA_DELETE(s_TextureIDMap, kMemTexture);
    s_TextureIDMap = nullptr;
}

void LowerResBlitTexture::MainThreadCleanup()
{
    // The identity belongs to the surface's owner: only the device's table entry goes.
    GetGfxDevice().UnregisterNativeTexture(m_TexID);
}

extern "C" void KemraWebCamFrameArrived(void* nativeTexture, WebCamFrameRecord* record)
{
    if (record == nullptr)
        return;
    // The flag is only ever set here, so two frames arriving before it is cleared leave one flag
    // and the later frame. The identity stays the same while the native texture behind it changes,
    // so users of the identity need no update.
    record->latestFrame = nativeTexture;
    record->newFrame = 1;
    GetGfxDevice().RegisterNativeTexture(record->textureID, nativeTexture, 2);
}
