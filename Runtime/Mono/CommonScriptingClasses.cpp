/*
 * Resolves engine script classes and methods by name into one CommonScriptingClasses table for
 * native code to read. A constant list pairs the names to look up with the byte offset of the
 * field that takes the result, so a single loop can fill fields of two different types. One
 * file-wide pointer holds the current table: the fill callback swaps in a new one, and the release
 * callback frees it and clears the pointer. GetCommonScriptingClasses registers both callbacks and
 * fills on demand, while GetCommonScriptingClassesIfFilled only reports what is there. A reference
 * to the table lasts until the next fill or release.
 */
#include "Runtime/Mono/CommonScriptingClasses.h"

#include <cstddef>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace
{
// Tells LookupEntry which type lies at a row's offset. The kind has to agree with the type of the
// field named in the row's offsetof, because the write goes through a cast that the compiler can't
// check.
enum CommonEntryKind
{
    // The field is a ScriptingClassPtr and is assigned the finder's result; the row's method name
    // is null and isn't read.
    kCommonClass,
    // The field is a ScriptingMethod that the finder fills in place, found by class name and
    // method name together.
    kCommonMethod,
};

// One lookup and its destination. A class can appear in several rows: "Camera" has a row for the
// class itself and three more for FireOnPostRender, FireOnPreCull and FireOnPreRender. The rows
// are filled by position, so a member added or moved here has to be carried through the whole of
// kCommonEntries.
struct CommonEntry
{
    CommonEntryKind kind;
    // Picks the quiet finder over the logged one. It is set for the row and not for the class:
    // "Display" is looked up quietly while its two methods are logged, and
    // "ISerializationCallbackReceiver" has it the other way round.
    bool quiet;
    // The full dotted namespace as one string, for example
    // "KemraEngine.SocialPlatforms.GameCenter".
    const char* nameSpace;
    // The name on the script side, which can differ from the field's: "LOD" goes to lod and
    // "ADBannerView" to adBannerView. Nothing derives one from the other, so the names and the
    // offset of a row must be changed together.
    const char* className;
    // Null in class rows. The finder gets the bare name, without a parameter list.
    const char* methodName;
    // Distance in bytes from the start of CommonScriptingClasses to the destination field. Since
    // offsetof works it out, the struct's fields can be reordered without touching the rows, and a
    // renamed field stops the build here.
    size_t offset;
};

// The table's entries in their order.
const CommonEntry kCommonEntries[] = {
    {kCommonClass, true, "KemraEngine", "_AndroidJNIHelper", nullptr, offsetof(CommonScriptingClasses, _androidJNIHelper)},
    {kCommonClass, true, "KemraEngine", "AndroidJNIHelper", nullptr, offsetof(CommonScriptingClasses, androidJNIHelper)},
    {kCommonClass, false, "KemraEngine", "AnimationCurve", nullptr, offsetof(CommonScriptingClasses, animationCurve)},
    {kCommonClass, true, "KemraEngine", "Animator", nullptr, offsetof(CommonScriptingClasses, animator)},
    {kCommonMethod, false, "KemraEngine", "Application", "CallLogCallback", offsetof(CommonScriptingClasses, callLogCallback)},
    {kCommonClass, false, "KemraEngine", "AssemblyIsEditorAssembly", nullptr, offsetof(CommonScriptingClasses, assemblyIsEditorAssembly)},
    {kCommonClass, false, "KemraEngine", "AssetBundleCreateRequest", nullptr, offsetof(CommonScriptingClasses, assetBundleCreateRequest)},
    {kCommonClass, false, "KemraEngine", "AssetBundleRequest", nullptr, offsetof(CommonScriptingClasses, assetBundleRequest)},
    {kCommonClass, false, "KemraEngine", "AsyncOperation", nullptr, offsetof(CommonScriptingClasses, asyncOperation)},
    {kCommonMethod, false, "KemraEngine", "AttributeHelperEngine", "CheckIsEditorScript", offsetof(CommonScriptingClasses, checkIsEditorScript)},
    {kCommonMethod, false, "KemraEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion", offsetof(CommonScriptingClasses, getParentTypeDisallowingMultipleInclusion)},
    {kCommonMethod, false, "KemraEngine", "AttributeHelperEngine", "GetRequiredComponents", offsetof(CommonScriptingClasses, getRequiredComponents)},
    {kCommonMethod, false, "KemraEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged", offsetof(CommonScriptingClasses, invokeOnAudioConfigurationChanged)},
    {kCommonClass, false, "KemraEngine", "BitStream", nullptr, offsetof(CommonScriptingClasses, bitStream)},
    {kCommonClass, true, "KemraEngine", "BoneWeight", nullptr, offsetof(CommonScriptingClasses, boneWeight)},
    {kCommonClass, true, "KemraEngine", "Bounds", nullptr, offsetof(CommonScriptingClasses, bounds)},
    {kCommonClass, true, "KemraEngine", "CacheIndex", nullptr, offsetof(CommonScriptingClasses, cacheIndex)},
    {kCommonClass, true, "KemraEngine", "Camera", nullptr, offsetof(CommonScriptingClasses, camera)},
    {kCommonMethod, false, "KemraEngine", "Camera", "FireOnPostRender", offsetof(CommonScriptingClasses, fireOnPostRender)},
    {kCommonMethod, false, "KemraEngine", "Camera", "FireOnPreCull", offsetof(CommonScriptingClasses, fireOnPreCull)},
    {kCommonMethod, false, "KemraEngine", "Camera", "FireOnPreRender", offsetof(CommonScriptingClasses, fireOnPreRender)},
    {kCommonClass, true, "KemraEngine", "Color", nullptr, offsetof(CommonScriptingClasses, color)},
    {kCommonClass, true, "KemraEngine", "Color32", nullptr, offsetof(CommonScriptingClasses, color32)},
    {kCommonClass, false, "KemraEngine", "Component", nullptr, offsetof(CommonScriptingClasses, component)},
    {kCommonClass, false, "KemraEngine", "Coroutine", nullptr, offsetof(CommonScriptingClasses, coroutine)},
    {kCommonMethod, false, "KemraEngine", "CullingGroup", "SendEvents", offsetof(CommonScriptingClasses, sendEvents)},
    {kCommonClass, true, "KemraEngine", "Display", nullptr, offsetof(CommonScriptingClasses, display)},
    {kCommonMethod, false, "KemraEngine", "Display", "FireDisplaysUpdated", offsetof(CommonScriptingClasses, fireDisplaysUpdated)},
    {kCommonMethod, false, "KemraEngine", "Display", "RecreateDisplayList", offsetof(CommonScriptingClasses, recreateDisplayList)},
    {kCommonClass, false, "KemraEngine.Experimental.Director", "Playable", nullptr, offsetof(CommonScriptingClasses, playable)},
    {kCommonClass, false, "KemraEngine", "Gradient", nullptr, offsetof(CommonScriptingClasses, gradient)},
    {kCommonClass, true, "KemraEngine", "GradientAlphaKey", nullptr, offsetof(CommonScriptingClasses, gradientAlphaKey)},
    {kCommonClass, true, "KemraEngine", "GradientColorKey", nullptr, offsetof(CommonScriptingClasses, gradientColorKey)},
    {kCommonClass, true, "KemraEngine", "HideInInspector", nullptr, offsetof(CommonScriptingClasses, hideInInspector)},
    {kCommonClass, false, "KemraEngine", "HostData", nullptr, offsetof(CommonScriptingClasses, hostData)},
    {kCommonClass, true, "KemraEngine", "ImageEffectOpaque", nullptr, offsetof(CommonScriptingClasses, imageEffectOpaque)},
    {kCommonClass, true, "KemraEngine", "ImageEffectTransformsToLDR", nullptr, offsetof(CommonScriptingClasses, imageEffectTransformsToLDR)},
    {kCommonClass, false, "KemraEngine.iOS", "ADBannerView", nullptr, offsetof(CommonScriptingClasses, adBannerView)},
    {kCommonMethod, false, "KemraEngine.iOS", "ADBannerView", "FireBannerFailedToLoad", offsetof(CommonScriptingClasses, fireBannerFailedToLoad)},
    {kCommonMethod, false, "KemraEngine.iOS", "ADBannerView", "FireBannerWasClicked", offsetof(CommonScriptingClasses, fireBannerWasClicked)},
    {kCommonMethod, false, "KemraEngine.iOS", "ADBannerView", "FireBannerWasLoaded", offsetof(CommonScriptingClasses, fireBannerWasLoaded)},
    {kCommonClass, false, "KemraEngine.iOS", "ADInterstitialAd", nullptr, offsetof(CommonScriptingClasses, adInterstitialAd)},
    {kCommonMethod, false, "KemraEngine.iOS", "ADInterstitialAd", "FireInterstitialWasLoaded", offsetof(CommonScriptingClasses, fireInterstitialWasLoaded)},
    {kCommonMethod, false, "KemraEngine.iOS", "ADInterstitialAd", "FireInterstitialWasViewed", offsetof(CommonScriptingClasses, fireInterstitialWasViewed)},
    {kCommonClass, false, "KemraEngine.iOS", "LocalNotification", nullptr, offsetof(CommonScriptingClasses, localNotification)},
    {kCommonClass, true, "KemraEngine.iOS", "OnDemandResourcesRequest", nullptr, offsetof(CommonScriptingClasses, onDemandResourcesRequest)},
    {kCommonClass, false, "KemraEngine.iOS", "RemoteNotification", nullptr, offsetof(CommonScriptingClasses, remoteNotification)},
    {kCommonClass, false, "KemraEngine", "ISerializationCallbackReceiver", nullptr, offsetof(CommonScriptingClasses, iSerializationCallbackReceiver)},
    {kCommonMethod, true, "KemraEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize", offsetof(CommonScriptingClasses, onAfterDeserialize)},
    {kCommonMethod, true, "KemraEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize", offsetof(CommonScriptingClasses, onBeforeSerialize)},
    {kCommonClass, false, "KemraEngine", "Keyframe", nullptr, offsetof(CommonScriptingClasses, keyframe)},
    {kCommonClass, true, "KemraEngine", "LayerMask", nullptr, offsetof(CommonScriptingClasses, layerMask)},
    {kCommonClass, true, "KemraEngine", "LOD", nullptr, offsetof(CommonScriptingClasses, lod)},
    {kCommonClass, true, "KemraEngine", "Matrix4x4", nullptr, offsetof(CommonScriptingClasses, matrix4x4)},
    {kCommonClass, false, "KemraEngine", "MonoBehaviour", nullptr, offsetof(CommonScriptingClasses, monoBehaviour)},
    {kCommonClass, false, "KemraEngine", "NetworkMessageInfo", nullptr, offsetof(CommonScriptingClasses, networkMessageInfo)},
    {kCommonClass, false, "KemraEngine", "NetworkPlayer", nullptr, offsetof(CommonScriptingClasses, networkPlayer)},
    {kCommonClass, false, "KemraEngine", "NetworkViewID", nullptr, offsetof(CommonScriptingClasses, networkViewID)},
    {kCommonClass, false, "KemraEngine", "Object", nullptr, offsetof(CommonScriptingClasses, object)},
    {kCommonClass, true, "KemraEngine", "ProceduralPropertyDescription", nullptr, offsetof(CommonScriptingClasses, proceduralPropertyDescription)},
    {kCommonClass, true, "KemraEngine", "Quaternion", nullptr, offsetof(CommonScriptingClasses, quaternion)},
    {kCommonClass, true, "KemraEngine", "Rect", nullptr, offsetof(CommonScriptingClasses, rect)},
    {kCommonClass, true, "KemraEngine", "RectOffset", nullptr, offsetof(CommonScriptingClasses, rectOffset)},
    {kCommonMethod, false, "KemraEngine", "RectTransform", "SendReapplyDrivenProperties", offsetof(CommonScriptingClasses, sendReapplyDrivenProperties)},
    {kCommonClass, true, "KemraEngine.Rendering", "CommandBuffer", nullptr, offsetof(CommonScriptingClasses, commandBuffer)},
    {kCommonClass, true, "KemraEngine.Rendering", "GraphicsDeviceType", nullptr, offsetof(CommonScriptingClasses, graphicsDeviceType)},
    {kCommonClass, true, "KemraEngine.Rendering", "ReflectionProbeBlendInfo", nullptr, offsetof(CommonScriptingClasses, reflectionProbeBlendInfo)},
    {kCommonClass, true, "KemraEngine.Rendering", "SphericalHarmonicsL2", nullptr, offsetof(CommonScriptingClasses, sphericalHarmonicsL2)},
    {kCommonClass, true, "KemraEngine", "RenderTexture", nullptr, offsetof(CommonScriptingClasses, renderTexture)},
    {kCommonClass, true, "KemraEngine", "Resolution", nullptr, offsetof(CommonScriptingClasses, resolution)},
    {kCommonClass, false, "KemraEngine", "ResourceRequest", nullptr, offsetof(CommonScriptingClasses, resourceRequest)},
    {kCommonClass, false, "KemraEngine", "RPC", nullptr, offsetof(CommonScriptingClasses, rpc)},
    {kCommonClass, false, "KemraEngine", "ScriptableObject", nullptr, offsetof(CommonScriptingClasses, scriptableObject)},
    {kCommonMethod, false, "KemraEngine", "SendMouseEvents", "DoSendMouseEvents", offsetof(CommonScriptingClasses, doSendMouseEvents)},
    {kCommonMethod, false, "KemraEngine", "SendMouseEvents", "SetMouseMoved", offsetof(CommonScriptingClasses, setMouseMoved)},
    {kCommonClass, false, "KemraEngine.Serialization", "FormerlySerializedAsAttribute", nullptr, offsetof(CommonScriptingClasses, formerlySerializedAsAttribute)},
    {kCommonClass, false, "KemraEngine", "SerializeField", nullptr, offsetof(CommonScriptingClasses, serializeField)},
    {kCommonClass, false, "KemraEngine", "SerializePrivateVariables", nullptr, offsetof(CommonScriptingClasses, serializePrivateVariables)},
    {kCommonClass, false, "KemraEngine", "SetupCoroutine", nullptr, offsetof(CommonScriptingClasses, setupCoroutine)},
    {kCommonMethod, false, "KemraEngine", "SetupCoroutine", "InvokeMember", offsetof(CommonScriptingClasses, invokeMember)},
    {kCommonMethod, false, "KemraEngine", "SetupCoroutine", "InvokeMoveNext", offsetof(CommonScriptingClasses, invokeMoveNext)},
    {kCommonClass, false, "KemraEngine", "SharedBetweenAnimatorsAttribute", nullptr, offsetof(CommonScriptingClasses, sharedBetweenAnimatorsAttribute)},
    {kCommonClass, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", nullptr, offsetof(CommonScriptingClasses, gameCenterPlatform)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AchievementCallbackWrapper", offsetof(CommonScriptingClasses, achievementCallbackWrapper)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AuthenticateCallbackWrapper", offsetof(CommonScriptingClasses, authenticateCallbackWrapper)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearAchievementDescriptions", offsetof(CommonScriptingClasses, clearAchievementDescriptions)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearFriends", offsetof(CommonScriptingClasses, clearFriends)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearUsers", offsetof(CommonScriptingClasses, clearUsers)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "LeaderboardCallbackWrapper", offsetof(CommonScriptingClasses, leaderboardCallbackWrapper)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "PopulateLocalUser", offsetof(CommonScriptingClasses, populateLocalUser)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ProgressCallbackWrapper", offsetof(CommonScriptingClasses, progressCallbackWrapper)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SafeSetUserImage", offsetof(CommonScriptingClasses, safeSetUserImage)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreCallbackWrapper", offsetof(CommonScriptingClasses, scoreCallbackWrapper)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreLoaderCallbackWrapper", offsetof(CommonScriptingClasses, scoreLoaderCallbackWrapper)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescription", offsetof(CommonScriptingClasses, setAchievementDescription)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescriptionImage", offsetof(CommonScriptingClasses, setAchievementDescriptionImage)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriendImage", offsetof(CommonScriptingClasses, setFriendImage)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriends", offsetof(CommonScriptingClasses, setFriends)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUser", offsetof(CommonScriptingClasses, setUser)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUserImage", offsetof(CommonScriptingClasses, setUserImage)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerAchievementDescriptionCallback", offsetof(CommonScriptingClasses, triggerAchievementDescriptionCallback)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerFriendsCallbackWrapper", offsetof(CommonScriptingClasses, triggerFriendsCallbackWrapper)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerResetAchievementCallback", offsetof(CommonScriptingClasses, triggerResetAchievementCallback)},
    {kCommonMethod, false, "KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerUsersCallbackWrapper", offsetof(CommonScriptingClasses, triggerUsersCallbackWrapper)},
    {kCommonClass, false, "KemraEngine.SocialPlatforms.GameCenter", "GcAchievementData", nullptr, offsetof(CommonScriptingClasses, gcAchievementData)},
    {kCommonClass, false, "KemraEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", nullptr, offsetof(CommonScriptingClasses, gcAchievementDescriptionData)},
    {kCommonClass, false, "KemraEngine.SocialPlatforms.GameCenter", "GcScoreData", nullptr, offsetof(CommonScriptingClasses, gcScoreData)},
    {kCommonClass, false, "KemraEngine.SocialPlatforms.GameCenter", "GcUserProfileData", nullptr, offsetof(CommonScriptingClasses, gcUserProfileData)},
    {kCommonMethod, false, "KemraEngine", "StackTraceUtility", "ExtractStackTrace", offsetof(CommonScriptingClasses, extractStackTrace)},
    {kCommonMethod, false, "KemraEngine", "StackTraceUtility", "PostprocessStacktrace", offsetof(CommonScriptingClasses, postprocessStacktrace)},
    {kCommonMethod, false, "KemraEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal", offsetof(CommonScriptingClasses, extractStringFromExceptionInternal)},
    {kCommonMethod, false, "KemraEngine", "StackTraceUtility", "SetProjectFolder", offsetof(CommonScriptingClasses, setProjectFolder)},
    {kCommonClass, false, "KemraEngine", "StateMachineBehaviour", nullptr, offsetof(CommonScriptingClasses, stateMachineBehaviour)},
    {kCommonMethod, false, "KemraEngine", "UnhandledExceptionHandler", "RegisterUECatcher", offsetof(CommonScriptingClasses, registerUECatcher)},
    {kCommonClass, false, "KemraEngine", "KemraException", nullptr, offsetof(CommonScriptingClasses, kemraException)},
    {kCommonClass, true, "KemraEngine", "Vector2", nullptr, offsetof(CommonScriptingClasses, vector2)},
    {kCommonClass, true, "KemraEngine", "Vector3", nullptr, offsetof(CommonScriptingClasses, vector3)},
    {kCommonClass, true, "KemraEngine", "Vector4", nullptr, offsetof(CommonScriptingClasses, vector4)},
    {kCommonClass, false, "KemraEngine", "WaitForEndOfFrame", nullptr, offsetof(CommonScriptingClasses, waitForEndOfFrame)},
    {kCommonClass, false, "KemraEngine", "WaitForFixedUpdate", nullptr, offsetof(CommonScriptingClasses, waitForFixedUpdate)},
    {kCommonClass, false, "KemraEngine", "WaitForSeconds", nullptr, offsetof(CommonScriptingClasses, waitForSeconds)},
    {kCommonClass, true, "KemraEngine", "WWW", nullptr, offsetof(CommonScriptingClasses, www)},
};
// Divides the size of the whole list by the size of one row to get the row count. Only the counts
// are compared, so a new field needs its row and a higher kCommonScriptingClassCount together. Two
// rows aimed at the same field, or a row of the wrong kind, would still pass.
static_assert(sizeof(kCommonEntries) / sizeof(kCommonEntries[0]) == kCommonScriptingClassCount,
    "one row per entry of the table");

// All four finder calls in LookupEntry use this assembly. A class that lives in another one can't
// be added as a row alone; CommonEntry would need a member for the assembly.
constexpr const char* kEngineAssembly = "KemraEngine.dll";
// Owns the table. It is null before the first fill and after a release, and that null is what
// makes GetCommonScriptingClasses fill again.
CommonScriptingClasses* s_Current = nullptr;

// Resolves one row and writes the result into its field, using one of four finders chosen by kind
// and quiet. The row for "Animator" calls FindScriptingClassQuiet and assigns the handle to
// table.animator; the row for "Application" and "CallLogCallback" calls FindScriptingMethodLogged,
// which writes into table.callLogCallback.
void LookupEntry(CommonScriptingClasses& table, const CommonEntry& entry)
{
    // The cast to char* makes the addition count in bytes, as offsetof does. An offset of 16 then
    // means 16 bytes past the start; on the table's own pointer type it would mean 16 whole
    // tables.
    char* field = reinterpret_cast<char*>(&table) + entry.offset;
    // The handle is stored without a check, so the fill goes on to the next row whatever the
    // finder returned. Users of a class field have to test it themselves.
    if (entry.kind == kCommonClass)
    {
        *reinterpret_cast<ScriptingClassPtr*>(field) = entry.quiet
            ? FindScriptingClassQuiet(kEngineAssembly, entry.nameSpace, entry.className)
            : FindScriptingClassLogged(kEngineAssembly, entry.nameSpace, entry.className);
        // A class row must stop here, or the code below would treat its ScriptingClassPtr as a
        // ScriptingMethod.
        return;
    }
    // A reference and not a copy, so that the finder's result lands in the table itself.
    ScriptingMethod& method = *reinterpret_cast<ScriptingMethod*>(field);
    // No result is read from the method finders. Whether a method was found is seen later from the
    // field, with ScriptingMethod's IsNull.
    if (entry.quiet)
        FindScriptingMethodQuiet(method, kEngineAssembly, entry.nameSpace, entry.className, entry.methodName);
    else
        FindScriptingMethodLogged(method, kEngineAssembly, entry.nameSpace, entry.className, entry.methodName);
}
}

// Builds a new table and makes it the current one. It serves both as the registered lookup
// callback and as the direct fallback in GetCommonScriptingClasses, so it must work with or
// without an earlier table. References into the earlier table are dead once this returns, so
// callers should fetch the table again instead of holding it across a lookup pass.
void FillCommonScriptingClasses()
{
    // A new object is made instead of refilling the old one, so no handle from an earlier pass is
    // carried over.
    CommonScriptingClasses* table = KEMRA_NEW(CommonScriptingClasses, kMemScriptManager)();
    // Kept aside because the next assignment overwrites the only pointer to it.
    CommonScriptingClasses* previous = s_Current;
    // Set before the old table is freed, so the pointer doesn't refer to freed memory in between.
    // It is also set before the lookups: if one of them led back to GetCommonScriptingClasses,
    // that call would get this table, partly filled, and not start a second fill.
    s_Current = table;
    // On a first fill, or after a release, previous is null and there is no table to free. The
    // label is the one the table was allocated with.
    KEMRA_DELETE(previous, kMemScriptManager);
    // No row depends on another's result, so the order of the rows doesn't affect what is found. A
    // method row names its class again even where that class has its own row, as "SetupCoroutine"
    // does.
    for (const CommonEntry& entry : kCommonEntries)
        LookupEntry(*table, entry);
}

// The release half of the registered pair. It drops the table with its handles, after which
// GetCommonScriptingClassesIfFilled returns null until something fills the table again.
void ReleaseCommonScriptingClasses()
{
    KEMRA_DELETE(s_Current, kMemScriptManager);
    // Without this the next GetCommonScriptingClasses would return the freed table, and the next
    // fill would delete it a second time as its previous one.
    s_Current = nullptr;
}

// Returns no table, in spite of its name: it only makes sure that the fill and release callbacks
// are registered. It can be called any number of times, since a pair that is already known isn't
// added again.
void GetCommonScriptingClassesImpl()
{
    // The fill function is the key of this check, so it has to be the same function that is
    // registered below. With a different one the check would fail each time and every call would
    // register another pair.
    if (!HasScriptingClassLookupCallback(FillCommonScriptingClasses))
        RegisterScriptingClassLookupCallbacks(FillCommonScriptingClasses, ReleaseCommonScriptingClasses);
}

// Gives the current table and creates it if there is none. A first call registers the callbacks,
// finds the pointer null, runs the whole list of lookups and returns; a later call costs only the
// registration check and the null test. The reference must not be kept past the next fill or
// release.
CommonScriptingClasses& GetCommonScriptingClasses()
{
    GetCommonScriptingClassesImpl();
    // Tested after the registration, so a table that already exists by then is used as it is.
    // After a release the callbacks may still be registered while the pointer is null, which is
    // why the two checks are separate.
    if (s_Current == nullptr)
        FillCommonScriptingClasses();
    // The fill sets the pointer before its first lookup, so there is a table to return even when
    // some names aren't found. The single fields still need their own test.
    return *s_Current;
}

// Neither registers callbacks nor starts a lookup, so a caller can ask whether the script classes
// are there without side effects. The audio configuration notification relies on this and returns
// early on null. A non-null result means that a fill has at least begun; it doesn't tell whether a
// given class or method was found.
CommonScriptingClasses* GetCommonScriptingClassesIfFilled()
{
    return s_Current;
}
