/*
 * Gives the player settings their defaults, repairs out-of-range values after a load, and passes
 * two of them on to the engine. The colour space is pulled: a hook installed at class start-up
 * looks the settings up on each call and checks the device's capabilities. The default cursor is
 * pushed, from AwakeFromLoad when a graphics device is already present, or else from
 * PostInitializeClass. Both routes find the object through the manager context, which may still be
 * empty.
 */
#include "Runtime/Player/Managers/PlayerSettings.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/Cursor.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
int Clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// The hook is a plain function without an object, so it fetches the settings each time it runs. It
// may be called before they are loaded, and then answers kUninitializedColorSpace instead of
// dereferencing null.
int DesiredColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings2();
    return settings != nullptr ? settings->GetDesiredColorSpace() : kUninitializedColorSpace;
}
}

void PlayerSettings::InitializeClass()
{
    SetActiveColorSpaceHook(&DesiredColorSpace);
}

void PlayerSettings::CleanupClass()
{
    SetActiveColorSpaceHook(nullptr);
}

PlayerSettings::PlayerSettings(MemoryLabel label) : GlobalGameManager(label)
{
    // The fields Reset keeps start at their construction values here.
    ps3SplashScreen = PPtr<Texture2D>();
    // Most members have no initialiser in the class, so this call is what gives the numbers and
    // switches their first values. Inside a constructor it runs this class's Reset, not an
    // override further down.
    Reset();
}

PlayerSettings::~PlayerSettings()
{
}

void PlayerSettings::PostInitializeClass()
{
    // Covers settings loaded before the graphics device existed, for which AwakeFromLoad skipped
    // the cursor. With no settings loaded there is nothing to apply.
    if (PlayerSettings* settings = GetPlayerSettings2())
        settings->ApplyDefaultCursor();
}

void PlayerSettings::Reset()
{
    // A new number or switch needs a line below, or it stays indeterminate after construction.
    Super::Reset();
    AndroidProfiler = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = PPtr<Texture2D>();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_ReservedByte = false;
    m_VirtualRealitySplashScreen = PPtr<Texture2D>();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_RenderingPath = 1;
    m_MobileRenderingPath = 1;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    m_Stereoscopic3D = false;
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    overrideIPodMusic = false;
    prepareIOSForRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    useMacAppStoreValidation = false;
    gpuSkinning = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = false;
    allowFullscreenSwitch = true;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    uiUse16BitDepthBuffer = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    bundleIdentifier = "com.Company.ProductName";
    bundleVersion = "1.0";
    metroEnableIndependentInputSource = false;
    metroEnableLowLatencyPresentationAPI = false;
    xboxOneDisableKinectGpuReservation = false;
    virtualRealitySupported = false;
    cloudEnabled = false;
}

void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Without a device the cursor is left for PostInitializeClass to apply.
    if ((mode == 1 || mode == 2) && IsGfxDevicePresent())
        ApplyDefaultCursor();
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Out-of-range values move to the nearest end: a stored 7 becomes 3, and -1 becomes 0.
    m_RenderingPath = Clamp(m_RenderingPath, 0, 3);
    m_ActiveColorSpace = Clamp(m_ActiveColorSpace, 0, 1);
}

bool PlayerSettings::IsOrientationAllowed(int orientation) const
{
    // The value 4, which Reset gives defaultScreenOrientation, is not one of these cases: passing
    // it logs the error and returns false.
    switch (orientation)
    {
        case 0: return allowedAutorotateToPortrait;
        case 1: return allowedAutorotateToPortraitUpsideDown;
        case 2: return allowedAutorotateToLandscapeRight;
        case 3: return allowedAutorotateToLandscapeLeft;
        default:
            LogString("orientation out of range", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return false;
    }
}

int PlayerSettings::GetDesiredColorSpace() const
{
    // The fallback leaves the stored value alone: with m_ActiveColorSpace at 1, a device lacking
    // sRGB support gets 0 while the member stays 1.
    return GetGraphicsCaps().hasSRGBReadWrite ? m_ActiveColorSpace : 0;
}

void PlayerSettings::ApplyDefaultCursor()
{
    // A reference that does not resolve leaves the current default cursor as it was.
    Texture2D* texture = defaultCursor.Dereference();
    if (texture != nullptr)
        Cursor::SetDefaultCursor(texture, cursorHotspot);
}

PlayerSettings& GetPlayerSettings()
{
    // Dereferences without a check, so callers must know the settings are loaded; others use
    // GetPlayerSettings2 and test for null.
    return *GetPlayerSettings2();
}

PlayerSettings* GetPlayerSettings2()
{
    // The cast is unchecked and relies on this slot holding a PlayerSettings or null.
    return static_cast<PlayerSettings*>(GetManagerFromContext(kPlayerSettings));
}

IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)
