/*
 * Declares the player's settings as public members and defines the one templated routine that
 * moves them to and from storage. Three places have to agree for a setting: its member here, its
 * default in Reset, and its line in Transfer, whose position fixes where the value sits in the
 * stored data. After a load, CheckConsistency limits two of the values and AwakeFromLoad passes
 * the cursor on. Other code reads the members directly, except where a method adds a rule, as
 * GetDesiredColorSpace and IsOrientationAllowed do.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"

// The screen aspect ratios a desktop build may offer; stored, not read.
struct AspectRatios
{
    // The initialisers here are the only defaults these switches get, because
    // PlayerSettings::Reset does not touch them.
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;
    bool others = true;

    DECLARE_SERIALIZE_NO_PPTR(AspectRatios)
};

// The project's settings about the player itself: names, default screen and
// orientations, rendering path and colour space, accelerometer rate, iOS
// switches, the default cursor, and switches of other platforms that are
// stored but never read here. The first manager loaded, because the platform
// layer needs orientation, depth buffers, accelerometer rate and background
// behaviour before the window exists; only read afterwards.
//
// Thread safety: main thread only.
class PlayerSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 129;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "PlayerSettings"; }

    // Entries are references to objects of unspecified type, and the array's memory is accounted
    // to kMemResource.
    typedef std::vector<PPtr<Object>, stl_allocator<PPtr<Object>, kMemResource>> ObjectList;

    // Runs Reset, so a new object holds usable defaults before anything is loaded into it.
    explicit PlayerSettings(MemoryLabel label);
    ~PlayerSettings() override;
    int GetClassID() const override { return kClassID; }

    // The former names of its fields are in the type-tree reader's start-up rename table.
    // Installs the active colour space's hook (the desired colour space), and removes it.
    static void InitializeClass();
    // Applies the default cursor once the graphics device exists.
    static void PostInitializeClass();
    static void CleanupClass();

    // Every field to its default except the names, the cloud identifiers,
    // one splash screen, the aspect ratios and the preloaded assets.
    void Reset() override;
    void SecondResetHook() override {}
    // Load modes 1 and 2 with a graphics device: the default cursor.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Rendering path into 0-3, colour space into 0-1.
    void CheckConsistency() override;

    // Orientations 0-3; anything else is the error "orientation out of range".
    bool IsOrientationAllowed(int orientation) const;
    // The stored colour space where the device reads and writes sRGB, else 0.
    int GetDesiredColorSpace() const;
    // Returns the stored number as it is; the clamp in CheckConsistency applies to
    // m_RenderingPath, not to this one.
    int GetMobileRenderingPath() const { return m_MobileRenderingPath; }
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    // Hands the default cursor to the cursor record when it resolves.
    void ApplyDefaultCursor();

    // From here on the numbers and switches carry no initialisers and depend on Reset, called by
    // the constructor, for their first values. The order of declaration matches the order in
    // Transfer, which makes the two easy to compare when adding a member.
    bool AndroidProfiler;
    // Starts at 4, outside the 0-3 that IsOrientationAllowed accepts, so do not pass it there
    // without checking it first.
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    // Both names survive Reset, unlike bundleIdentifier and bundleVersion, which return to their
    // placeholder texts.
    EngineString companyName;
    EngineString productName;
    // A reference, resolved when ApplyDefaultCursor runs. Changing it or the hotspot later has no
    // effect on the cursor until that method is called again.
    PPtr<Texture2D> defaultCursor;
    Vector2f cursorHotspot;
    // Still takes a place in the stored data between the hotspot and the splash screen, so
    // removing its transfer would shift what follows.
    bool m_ReservedByte;
    PPtr<Texture2D> m_VirtualRealitySplashScreen;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    // Limited to 0-3 by CheckConsistency. A value assigned directly is not limited until that
    // runs.
    int32_t m_RenderingPath;
    int32_t m_MobileRenderingPath;
    // The requested space, 0 or 1 after CheckConsistency. Use GetDesiredColorSpace for the one to
    // work with, since it answers 0 on a device that cannot read and write sRGB.
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    bool m_MobileMTRendering;
    bool m_Stereoscopic3D;
    // This and the next member are numbers rather than switches, and start at -1.
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t iosAppInBackgroundBehavior;
    int32_t displayResolutionDialog;
    bool iosAllowHTTPDownload;
    // These four answer IsOrientationAllowed for orientations 0, 1, 2 and 3 in this order, so 2 is
    // landscape right and 3 is landscape left.
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool overrideIPodMusic;
    bool prepareIOSForRecording;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool useMacAppStoreValidation;
    bool gpuSkinning;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t macFullscreenMode;
    int32_t d3d9FullscreenMode;
    int32_t d3d11FullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    bool uiUse16BitDepthBuffer;
    bool ignoreAlphaClear;
    int32_t xboxOneResolution;
    // The splash screen that Reset keeps; the constructor empties it before calling Reset.
    PPtr<Texture2D> ps3SplashScreen;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    // Kept by Reset; it starts with every ratio allowed through the initialisers in AspectRatios.
    AspectRatios m_SupportedAspectRatios;
    EngineString bundleIdentifier;
    EngineString bundleVersion;
    // Kept by Reset, so resetting a loaded object leaves its list of assets in place.
    ObjectList preloadedAssets;
    bool metroEnableIndependentInputSource;
    bool metroEnableLowLatencyPresentationAPI;
    bool xboxOneDisableKinectGpuReservation;
    bool virtualRealitySupported;
    // The three cloud texts outlive Reset while cloudEnabled does not: a reset object can still
    // hold a project id with cloudEnabled false. Test the switch, not whether the texts are empty.
    EngineString cloudProjectId;
    EngineString projectName;
    EngineString organizationId;
    bool cloudEnabled;

    // Appended by the bundle cache to entry names on request; nothing sets it.
    EngineString m_CacheNameSuffix;

    // Stored form, version 8.
    DECLARE_OBJECT_SERIALIZE()
};

// For callers that run once the settings are loaded; it dereferences the pointer form's result
// unchecked.
PlayerSettings& GetPlayerSettings();
// Null before the settings are loaded.
PlayerSettings* GetPlayerSettings2();

// The stored names are the ratio texts, not the member names, so renaming a member is harmless but
// changing a text alters the stored form.
template<class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(ratio4x3, "4:3");
    transfer.Transfer(ratio5x4, "5:4");
    transfer.Transfer(ratio16x10, "16:10");
    transfer.Transfer(ratio16x9, "16:9");
    transfer.Transfer(others, "Others");
    // Five switches in a row leave the position uneven, so the struct pads itself before its owner
    // continues.
    transfer.Align();
}

// The same sequence serves reading and writing, so the order of lines, the name texts and the
// places of Align together are the stored format. Moving, adding or dropping any of them makes
// existing version 8 data read wrongly wherever values are taken by position. m_CacheNameSuffix is
// the one member left out, and a load does not change it.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Declares the version ahead of the fields. Unlike InputManager's Transfer, nothing below
    // branches on an older version.
    transfer.SetVersion(8);
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    // A lone switch is padded here so that the number after it starts on a boundary. The same
    // pattern recurs after each run of switches that is followed by a wider value.
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot");
    transfer.Transfer(m_ReservedByte, "m_ReservedByte");
    transfer.Align();
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_MobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    // Three switches are packed together and share the single Align after them.
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    // Eight switches follow one another up to the next Align. Inserting one among them shifts the
    // rest of the run.
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    // A run of twenty switches, packed without padding until the Align after
    // allowFullscreenSwitch.
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    // This name and the next contain spaces and capitals and differ from their members. They are
    // part of the stored form, so keep them when tidying names.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(useMacAppStoreValidation, "useMacAppStoreValidation");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    // This switch and the two after it each have an Align of their own, so each is padded
    // separately. Packing the three together would move every later field.
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(uiUse16BitDepthBuffer, "uiUse16BitDepthBuffer");
    transfer.Transfer(ignoreAlphaClear, "ignoreAlphaClear");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    // A reference among plain numbers: it is transferred here even though Reset leaves it alone.
    transfer.Transfer(ps3SplashScreen, "ps3SplashScreen");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    // Runs AspectRatios::Transfer in place, so its five switches and their padding sit inside this
    // record.
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Align();
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Transfer(bundleVersion, "bundleVersion");
    // Variable in length, so the positions of all later fields depend on how many entries it has.
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    transfer.Transfer(virtualRealitySupported, "virtualRealitySupported");
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    // The last field, with no Align behind it. A wider field appended later would need one first,
    // along with a new version number.
    transfer.Transfer(cloudEnabled, "cloudEnabled");
}
