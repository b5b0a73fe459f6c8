/*
 * Keeps the screen state that needs no platform: a pending resolution request, the autorotation
 * mask, the cursor rules and a blit texture made on demand. RequestResolution only records;
 * ApplyRequestedResolution later fills the -1 fields from current values, hands them to the
 * virtual SetResolutionImmediate and clears the request. One global instance lives between
 * InitScreenManager and ReleaseScreenManager, and GetScreenManager dereferences it without a
 * check, so it may be called only in between.
 */
#include "Runtime/Graphics/ScreenManager.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/Texture.h"

namespace
{
ScreenManager* s_ScreenManager = nullptr;
// Hidden and never saved or unloaded with a scene.
constexpr int kBlitTextureHideFlags = 61;
constexpr ScreenManager::ResolutionRequest kNoRequest = {-1, -1, -1, -1};
}

ScreenManager::~ScreenManager()
{
    // The engine's clean-up may have destroyed every object, the blit
    // texture among them, before the screen manager goes.
    if (m_LowerResBlitTexture != nullptr && Object::IDToPointer(m_LowerResBlitTextureID) == m_LowerResBlitTexture)
        DeleteObject(m_LowerResBlitTexture);
}

void ScreenManager::RequestResolution(int width, int height, int fullScreen, int refreshRate)
{
    m_Requested = ResolutionRequest{width, height, fullScreen, refreshRate};
}

ScreenManager::ResolutionRequest ScreenManager::ResolvedRequest() const
{
    ResolutionRequest resolved;
    resolved.width = m_Requested.width != -1 ? m_Requested.width : GetWidth();
    resolved.height = m_Requested.height != -1 ? m_Requested.height : GetHeight();
    if (m_Requested.fullScreen == -1)
        resolved.fullScreen = IsFullScreen() ? 1 : 0;
    else
        resolved.fullScreen = m_Requested.fullScreen == 1 ? 1 : 0;
    resolved.refreshRate = m_Requested.refreshRate != -1 ? m_Requested.refreshRate : GetCurrentResolution().refreshRate;
    return resolved;
}

bool ScreenManager::ApplyRequestedResolution()
{
    if (m_Requested.width == -1 && m_Requested.height == -1 && m_Requested.fullScreen == -1 &&
        m_Requested.refreshRate == -1)
        return false;
    const ResolutionRequest resolved = ResolvedRequest();
    SetResolutionImmediate(resolved.width, resolved.height, resolved.fullScreen == 1, resolved.refreshRate);
    // Dropped whether or not the switch succeeded, so a refused size is not tried again on the
    // next call.
    m_Requested = kNoRequest;
    return true;
}

void ScreenManager::ReapplyResolution()
{
    // With nothing pending this turns the current values into an explicit request, which gets past
    // the all -1 test in ApplyRequestedResolution.
    const ResolutionRequest resolved = ResolvedRequest();
    RequestResolution(resolved.width, resolved.height, resolved.fullScreen, resolved.refreshRate);
}

void ScreenManager::SetPointerInsideScreen(bool inside)
{
    m_PointerInsideScreen = inside;
    SetCursorCaptured(ShouldCaptureCursor(inside) == 1 && !IsCursorLocked());
}

void ScreenManager::SetAllowedAutorotation(int bit, bool allowed)
{
    // With mask 3, allowing bit 8 gives 11; disallowing bit 1 then gives 10.
    m_AllowedAutorotation = allowed ? (m_AllowedAutorotation | bit) : (m_AllowedAutorotation & ~bit);
    ReevaluateOrientation();
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetCursorLocked(false);
}

void ScreenManager::ReleaseCursorForPause()
{
    SetPointerInsideScreen(false);
    SetAllowCursorLock(false);
}

void ScreenManager::ReleaseCursorForShutdown()
{
    // SetPointerInsideScreen on the next line decides the capture again from the hook and the
    // lock, so this one may end there.
    SetCursorCaptured(true);
    SetPointerInsideScreen(false);
    SetCursorLocked(false);
    SetAllowCursorLock(false);
}

void ScreenManager::SetAutorotationFromPlayerSettings(const bool flags[4])
{
    // The last two are not in bit order: flags[2] sets bit 8, which is orientation 4, and flags[3]
    // sets bit 4, orientation 3.
    static const int kBits[4] = {1, 2, 8, 4};
    for (int i = 0; i < 4; ++i)
        SetAllowedAutorotation(kBits[i], flags[i]);
}

void ScreenManager::SetDefaultOrientationFromPlayerSettings(int value)
{
    static const int kOrientations[4] = {1, 2, 4, 3};
    if (value >= 0 && value < 4)
        SetRequestedOrientation(kOrientations[value]);
}

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    // The ID lookup shows whether the cached pointer still names a living object; a texture
    // destroyed elsewhere fails it and is made anew below.
    if (m_LowerResBlitTexture != nullptr && Object::IDToPointer(m_LowerResBlitTextureID) == m_LowerResBlitTexture)
        return m_LowerResBlitTexture;
    LowerResBlitTexture* texture = KEMRA_NEW(LowerResBlitTexture, kMemBaseObject)(kMemBaseObject);
    AllocateInstanceID(texture);
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kBlitTextureHideFlags);
    m_LowerResBlitTexture = texture;
    m_LowerResBlitTextureID = texture->GetInstanceID();
    return texture;
}

bool HeadlessScreenManager::SetResolutionImmediate(int width, int height, bool fullScreen, int)
{
    if (width <= 0 || height <= 0)
        return false;
    m_Width = width;
    m_Height = height;
    SetFullScreenField(fullScreen);
    return true;
}

void InitScreenManager(ScreenManager* (*create)())
{
    // A second call keeps the first screen and does not run `create`.
    if (s_ScreenManager == nullptr)
        s_ScreenManager = create != nullptr ? create() : KEMRA_NEW(HeadlessScreenManager, kMemManager)();
}

void ReleaseScreenManager()
{
    KEMRA_DELETE(s_ScreenManager, kMemManager);
    s_ScreenManager = nullptr;
}

ScreenManager& GetScreenManager()
{
    return *s_ScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}
