#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingObject.h"

// The script classes and methods of the engine's script assembly that native
// code calls or compares against, looked up by name once per scripting load
// (in "KemraEngine.dll", under KemraEngine unless the row names another
// namespace). A missing entry stays null; code that uses one checks it.
struct CommonScriptingClasses
{
    ScriptingClassPtr _androidJNIHelper = nullptr;
    ScriptingClassPtr androidJNIHelper = nullptr;
    ScriptingClassPtr animationCurve = nullptr;
    ScriptingClassPtr animator = nullptr;
    ScriptingMethod callLogCallback;
    ScriptingClassPtr assemblyIsEditorAssembly = nullptr;
    ScriptingClassPtr assetBundleCreateRequest = nullptr;
    ScriptingClassPtr assetBundleRequest = nullptr;
    ScriptingClassPtr asyncOperation = nullptr;
    ScriptingMethod checkIsEditorScript;
    ScriptingMethod getParentTypeDisallowingMultipleInclusion;
    ScriptingMethod getRequiredComponents;
    ScriptingMethod invokeOnAudioConfigurationChanged;
    ScriptingClassPtr bitStream = nullptr;
    ScriptingClassPtr boneWeight = nullptr;
    ScriptingClassPtr bounds = nullptr;
    ScriptingClassPtr cacheIndex = nullptr;
    ScriptingClassPtr camera = nullptr;
    ScriptingMethod fireOnPostRender;
    ScriptingMethod fireOnPreCull;
    ScriptingMethod fireOnPreRender;
    ScriptingClassPtr color = nullptr;
    ScriptingClassPtr color32 = nullptr;
    ScriptingClassPtr component = nullptr;
    ScriptingClassPtr coroutine = nullptr;
    ScriptingMethod sendEvents;
    ScriptingClassPtr display = nullptr;
    ScriptingMethod fireDisplaysUpdated;
    ScriptingMethod recreateDisplayList;
    ScriptingClassPtr playable = nullptr;
    ScriptingClassPtr gradient = nullptr;
    ScriptingClassPtr gradientAlphaKey = nullptr;
    ScriptingClassPtr gradientColorKey = nullptr;
    ScriptingClassPtr hideInInspector = nullptr;
    ScriptingClassPtr hostData = nullptr;
    ScriptingClassPtr imageEffectOpaque = nullptr;
    ScriptingClassPtr imageEffectTransformsToLDR = nullptr;
    ScriptingClassPtr adBannerView = nullptr;
    ScriptingMethod fireBannerFailedToLoad;
    ScriptingMethod fireBannerWasClicked;
    ScriptingMethod fireBannerWasLoaded;
    ScriptingClassPtr adInterstitialAd = nullptr;
    ScriptingMethod fireInterstitialWasLoaded;
    ScriptingMethod fireInterstitialWasViewed;
    ScriptingClassPtr localNotification = nullptr;
    ScriptingClassPtr onDemandResourcesRequest = nullptr;
    ScriptingClassPtr remoteNotification = nullptr;
    ScriptingClassPtr iSerializationCallbackReceiver = nullptr;
    ScriptingMethod onAfterDeserialize;
    ScriptingMethod onBeforeSerialize;
    ScriptingClassPtr keyframe = nullptr;
    ScriptingClassPtr layerMask = nullptr;
    ScriptingClassPtr lod = nullptr;
    ScriptingClassPtr matrix4x4 = nullptr;
    ScriptingClassPtr monoBehaviour = nullptr;
    ScriptingClassPtr networkMessageInfo = nullptr;
    ScriptingClassPtr networkPlayer = nullptr;
    ScriptingClassPtr networkViewID = nullptr;
    ScriptingClassPtr object = nullptr;
    ScriptingClassPtr proceduralPropertyDescription = nullptr;
    ScriptingClassPtr quaternion = nullptr;
    ScriptingClassPtr rect = nullptr;
    ScriptingClassPtr rectOffset = nullptr;
    ScriptingMethod sendReapplyDrivenProperties;
    ScriptingClassPtr commandBuffer = nullptr;
    ScriptingClassPtr graphicsDeviceType = nullptr;
    ScriptingClassPtr reflectionProbeBlendInfo = nullptr;
    ScriptingClassPtr sphericalHarmonicsL2 = nullptr;
    ScriptingClassPtr renderTexture = nullptr;
    ScriptingClassPtr resolution = nullptr;
    ScriptingClassPtr resourceRequest = nullptr;
    ScriptingClassPtr rpc = nullptr;
    ScriptingClassPtr scriptableObject = nullptr;
    ScriptingMethod doSendMouseEvents;
    ScriptingMethod setMouseMoved;
    ScriptingClassPtr formerlySerializedAsAttribute = nullptr;
    ScriptingClassPtr serializeField = nullptr;
    ScriptingClassPtr serializePrivateVariables = nullptr;
    ScriptingClassPtr setupCoroutine = nullptr;
    ScriptingMethod invokeMember;
    ScriptingMethod invokeMoveNext;
    ScriptingClassPtr sharedBetweenAnimatorsAttribute = nullptr;
    ScriptingClassPtr gameCenterPlatform = nullptr;
    ScriptingMethod achievementCallbackWrapper;
    ScriptingMethod authenticateCallbackWrapper;
    ScriptingMethod clearAchievementDescriptions;
    ScriptingMethod clearFriends;
    ScriptingMethod clearUsers;
    ScriptingMethod leaderboardCallbackWrapper;
    ScriptingMethod populateLocalUser;
    ScriptingMethod progressCallbackWrapper;
    ScriptingMethod safeSetUserImage;
    ScriptingMethod scoreCallbackWrapper;
    ScriptingMethod scoreLoaderCallbackWrapper;
    ScriptingMethod setAchievementDescription;
    ScriptingMethod setAchievementDescriptionImage;
    ScriptingMethod setFriendImage;
    ScriptingMethod setFriends;
    ScriptingMethod setUser;
    ScriptingMethod setUserImage;
    ScriptingMethod triggerAchievementDescriptionCallback;
    ScriptingMethod triggerFriendsCallbackWrapper;
    ScriptingMethod triggerResetAchievementCallback;
    ScriptingMethod triggerUsersCallbackWrapper;
    ScriptingClassPtr gcAchievementData = nullptr;
    ScriptingClassPtr gcAchievementDescriptionData = nullptr;
    ScriptingClassPtr gcScoreData = nullptr;
    ScriptingClassPtr gcUserProfileData = nullptr;
    ScriptingMethod extractStackTrace;
    ScriptingMethod postprocessStacktrace;
    ScriptingMethod extractStringFromExceptionInternal;
    ScriptingMethod setProjectFolder;
    ScriptingClassPtr stateMachineBehaviour = nullptr;
    ScriptingMethod registerUECatcher;
    ScriptingClassPtr kemraException = nullptr;
    ScriptingClassPtr vector2 = nullptr;
    ScriptingClassPtr vector3 = nullptr;
    ScriptingClassPtr vector4 = nullptr;
    ScriptingClassPtr waitForEndOfFrame = nullptr;
    ScriptingClassPtr waitForFixedUpdate = nullptr;
    ScriptingClassPtr waitForSeconds = nullptr;
    ScriptingClassPtr www = nullptr;
};

constexpr int kCommonScriptingClassCount = 122;

// The classes of the core library that native code needs by hand.
struct CoreScriptingClasses
{
    ScriptingImagePtr engineImage = nullptr;  // the image of KemraEngine.Object
    ScriptingClassPtr enumClass = nullptr;
    ScriptingClassPtr iEnumerator = nullptr;
    ScriptingClassPtr object = nullptr;
    ScriptingClassPtr intPtr = nullptr;
    ScriptingClassPtr uInt16 = nullptr;
    ScriptingClassPtr uInt32 = nullptr;
    ScriptingClassPtr int16 = nullptr;
    ScriptingClassPtr int64 = nullptr;
    ScriptingClassPtr boolean = nullptr;
    ScriptingClassPtr multicastDelegate = nullptr;
    ScriptingClassPtr hashtable = nullptr;
    ScriptingClassPtr arrayList = nullptr;
    ScriptingClassPtr dateTime = nullptr;
    ScriptingClassPtr iDictionary = nullptr;
    ScriptingClassPtr iList = nullptr;
    ScriptingClassPtr byte = nullptr;
    ScriptingClassPtr charClass = nullptr;
    ScriptingClassPtr int32 = nullptr;
    ScriptingClassPtr string = nullptr;
    ScriptingClassPtr single = nullptr;
    ScriptingClassPtr floatSingleArray = nullptr;
    ScriptingClassPtr doubleClass = nullptr;
    ScriptingMethod iEnumeratorMoveNext;
    ScriptingMethod iEnumeratorGetCurrent;
    ScriptingMethod iDisposableDispose;
};

// The current table; on first use it is filled and its fill and release
// functions are registered as a lookup-callback pair. Never null.
CommonScriptingClasses& GetCommonScriptingClasses();
// Registers the table's fill and release functions as a lookup-callback
// pair, unless they are registered.
void GetCommonScriptingClassesImpl();
// A new table (label 76) made current, then every entry looked up in order:
// quiet rows silently, the others with one logged error per miss.
void FillCommonScriptingClasses();
// Frees the current table and clears the pointer.
void ReleaseCommonScriptingClasses();
// The current table without filling it; null before the first fill.
CommonScriptingClasses* GetCommonScriptingClassesIfFilled();
