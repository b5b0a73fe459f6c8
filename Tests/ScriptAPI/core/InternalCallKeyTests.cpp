/*
 * Checks that the text keys under which script methods find their native functions agree with the
 * class metadata and lead to a function. A key reads "Class::Member(Type,Type)", and two tables
 * list the expected ones as literals. One shared checker takes a table, cuts each key into class
 * and member, rebuilds the keys of that member from the metadata and looks for the exact text
 * among them, then resolves the same key to its native. The comparison is by character, so a blank
 * after a comma or a missing "&" already fails. Each test checks its table's length before handing
 * it over.
 */
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"

#include <string>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Metadata.h"

using namespace scriptapitests;

namespace
{
// Every engine-backed member of the core classes, as its key must read.
const char* const kKeys[] = {
    "KemraEngine.Object::Internal_CloneSingle(KemraEngine.Object)",
    "KemraEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(KemraEngine.Object,KemraEngine.Vector3&,KemraEngine.Quaternion&)",
    "KemraEngine.Object::Destroy(KemraEngine.Object,System.Single)",
    "KemraEngine.Object::DestroyImmediate(KemraEngine.Object,System.Boolean)",
    "KemraEngine.Object::DestroyObject(KemraEngine.Object,System.Single)",
    "KemraEngine.Object::FindObjectsOfType(System.Type)",
    "KemraEngine.Object::FindSceneObjectsOfType(System.Type)",
    "KemraEngine.Object::FindObjectsOfTypeIncludingAssets(System.Type)",
    "KemraEngine.Object::get_name()",
    "KemraEngine.Object::set_name(System.String)",
    "KemraEngine.Object::get_hideFlags()",
    "KemraEngine.Object::set_hideFlags(KemraEngine.HideFlags)",
    "KemraEngine.Object::DontDestroyOnLoad(KemraEngine.Object)",
    "KemraEngine.Object::ToString()",
    "KemraEngine.Object::DoesObjectWithInstanceIDExist(System.Int32)",
    "KemraEngine.Component::get_transform()",
    "KemraEngine.Component::get_gameObject()",
    "KemraEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",
    "KemraEngine.Component::GetComponent(System.String)",
    "KemraEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
    "KemraEngine.Component::CompareTag(System.String)",
    "KemraEngine.Component::SendMessageUpwards(System.String,System.Object,KemraEngine.SendMessageOptions)",
    "KemraEngine.Component::SendMessage(System.String,System.Object,KemraEngine.SendMessageOptions)",
    "KemraEngine.Component::BroadcastMessage(System.String,System.Object,KemraEngine.SendMessageOptions)",
    "KemraEngine.Behaviour::get_enabled()",
    "KemraEngine.Behaviour::set_enabled(System.Boolean)",
    "KemraEngine.GameObject::Internal_CreateGameObject(KemraEngine.GameObject,System.String)",
    "KemraEngine.GameObject::GetComponent(System.Type)",
    "KemraEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",
    "KemraEngine.GameObject::GetComponentByName(System.String)",
    "KemraEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)",
    "KemraEngine.GameObject::GetComponentInParent(System.Type)",
    "KemraEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)",
    "KemraEngine.GameObject::get_transform()",
    "KemraEngine.GameObject::get_layer()",
    "KemraEngine.GameObject::set_layer(System.Int32)",
    "KemraEngine.GameObject::get_active()",
    "KemraEngine.GameObject::set_active(System.Boolean)",
    "KemraEngine.GameObject::SetActiveRecursively(System.Boolean)",
    "KemraEngine.GameObject::get_tag()",
    "KemraEngine.GameObject::set_tag(System.String)",
    "KemraEngine.GameObject::SendMessage(System.String,System.Object,KemraEngine.SendMessageOptions)",
    "KemraEngine.GameObject::BroadcastMessage(System.String,System.Object,KemraEngine.SendMessageOptions)",
    "KemraEngine.GameObject::Internal_AddComponentWithType(System.Type)",
    "KemraEngine.GameObject::Find(System.String)",
    "KemraEngine.Debug::get_isDebugBuild()",
    "KemraEngine.Debug::INTERNAL_CALL_DrawLine(KemraEngine.Vector3&,KemraEngine.Vector3&,KemraEngine.Color&,System.Single,System.Boolean)",
    "KemraEngine.Debug::Break()",
    "KemraEngine.DebugLogHandler::Internal_Log(KemraEngine.LogType,System.String,KemraEngine.Object)",
};

// The keys of the class's methods named `member`, built from their metadata:
// parameter types without the implicit object, no blanks.
std::vector<std::string> KeysFromMetadata(const covane::Class* klass, const std::string& member)
{
    // Holds one key for each overload of the member, as they share a name and differ in their
    // parameters. It stays empty when the class has no such method, and the search by the caller
    // then fails and reports the key.
    std::vector<std::string> keys;
    // Reads the methods of this class and does not go on to its base, so a key has to name a class
    // whose own list holds the member. A row moved to a base class in the metadata needs its key
    // changed with it.
    for (const covane::Method& method : klass->methods)
    {
        // `member` is a std::string, so this compares the text and not the two addresses.
        if (member != method.name)
            continue;
        // For Destroy on KemraEngine.Object this starts as "KemraEngine.Object::Destroy(". The
        // loop adds "KemraEngine.Object" and ",System.Single", and the closing bracket completes
        // the key as the table has it.
        std::string key = std::string(klass->fullName.c_str()) + "::" + method.name + "(";
        for (size_t i = 0; i < method.params.size(); ++i)
        {
            // The comma goes in front of each parameter but the first, so no comma is left at the
            // end and a method without parameters gives plain "()".
            if (i > 0)
                key += ",";
            // The type name is used as the metadata spells it, so a parameter passed by reference
            // has to bring its own "&", as in "KemraEngine.Vector3&".
            key += std::string(covane::TypeGetName(method.params[i]));
        }
        keys.push_back(key + ")");
    }
    return keys;
}

// Each key's member is in its class's metadata with that key, and the key
// resolves to a native.
void ExpectKeysSpelledAndNative(const char* const* keys, size_t count)
{
    // The table arrives as a pointer and no longer knows its length, so the count has to be passed
    // beside it and must match.
    for (size_t i = 0; i < count; ++i)
    {
        const std::string text = keys[i];
        // Every key needs a "::" and a "(" for the cuts below. In "KemraEngine.Object::get_name()"
        // the separator is at 18, so the class is the first 18 characters. The member starts at
        // 20, and with the bracket at 28 its length is 28 - 18 - 2 = 8, which is "get_name".
        const size_t separator = text.find("::");
        const std::string className = text.substr(0, separator);
        const std::string member = text.substr(separator + 2, text.find('(') - separator - 2);
        const covane::Class* klass = covane::ClassFromFullName(className);
        // The class must be known before KeysFromMetadata reads through it. A failed ASSERT
        // returns from this helper, so the keys after it in the table are not checked in that run.
        ASSERT_NE(nullptr, klass) << className;
        const std::vector<std::string> found = KeysFromMetadata(klass, member);
        // One match among the overloads is enough. This is an EXPECT, so a misspelt key is
        // reported and the resolving below is still tried, which tells a wrong metadata row from a
        // missing native.
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), text)) << text;
        // The braces initialise the entry, so that the check of its function below does not read
        // an indeterminate value.
        covane::InternalCallEntry entry{};
        // Resolves the literal from the table, not the text rebuilt from the metadata, so the two
        // checks do not depend on each other. It is an ASSERT because an entry that was not
        // resolved has no function worth looking at.
        ASSERT_TRUE(covane::ResolveInternalCall(keys[i], entry)) << text;
        EXPECT_NE(nullptr, entry.function) << text;
    }
}

// The script components', loading, settings, screen, device, time and small
// value types' members, as their keys must read.
const char* const kApplicationKeys[] = {
    "KemraEngine.MonoBehaviour::Invoke(System.String,System.Single)",
    "KemraEngine.MonoBehaviour::InvokeRepeating(System.String,System.Single,System.Single)",
    "KemraEngine.MonoBehaviour::CancelInvoke(System.String)",
    "KemraEngine.MonoBehaviour::Internal_CancelInvokeAll()",
    "KemraEngine.MonoBehaviour::IsInvoking(System.String)",
    "KemraEngine.MonoBehaviour::Internal_IsInvokingAll()",
    "KemraEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)",
    "KemraEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)",
    "KemraEngine.MonoBehaviour::StopCoroutine(System.String)",
    "KemraEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)",
    "KemraEngine.MonoBehaviour::StopCoroutine_Auto(KemraEngine.Coroutine)",
    "KemraEngine.MonoBehaviour::StopAllCoroutines()",
    "KemraEngine.MonoBehaviour::get_useGUILayout()",
    "KemraEngine.MonoBehaviour::set_useGUILayout(System.Boolean)",
    "KemraEngine.ScriptableObject::Internal_CreateScriptableObject(KemraEngine.ScriptableObject)",
    "KemraEngine.ScriptableObject::CreateInstance(System.String)",
    "KemraEngine.ScriptableObject::CreateInstanceFromType(System.Type)",
    "KemraEngine.Coroutine::ReleaseCoroutine()",
    "KemraEngine.Application::SetLogCallbackDefined(System.Boolean)",
    "KemraEngine.Application::Quit()",
    "KemraEngine.Application::get_isPlaying()",
    "KemraEngine.Application::get_isEditor()",
    "KemraEngine.Application::get_platform()",
    "KemraEngine.Application::get_persistentDataPath()",
    "KemraEngine.Application::OpenURL(System.String)",
    "KemraEngine.Application::get_targetFrameRate()",
    "KemraEngine.Application::set_targetFrameRate(System.Int32)",
    "KemraEngine.Application::get_internetReachability()",
    "KemraEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)",
    "KemraEngine.AsyncOperation::get_isDone()",
    "KemraEngine.AsyncOperation::get_progress()",
    "KemraEngine.AsyncOperation::get_priority()",
    "KemraEngine.AsyncOperation::set_priority(System.Int32)",
    "KemraEngine.AsyncOperation::get_allowSceneActivation()",
    "KemraEngine.AsyncOperation::set_allowSceneActivation(System.Boolean)",
    "KemraEngine.AsyncOperation::InternalDestroy()",
    "KemraEngine.AssetBundleCreateRequest::get_assetBundle()",
    "KemraEngine.AssetBundleCreateRequest::DisableCompatibilityChecks()",
    "KemraEngine.AssetBundleRequest::get_asset()",
    "KemraEngine.AssetBundleRequest::get_allAssets()",
    "KemraEngine.Resources::Load(System.String,System.Type)",
    "KemraEngine.Resources::FindObjectsOfTypeAll(System.Type)",
    "KemraEngine.Resources::UnloadUnusedAssets()",
    "KemraEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)",
    "KemraEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)",
    "KemraEngine.PlayerPrefs::TrySetSetString(System.String,System.String)",
    "KemraEngine.PlayerPrefs::GetInt(System.String,System.Int32)",
    "KemraEngine.PlayerPrefs::GetFloat(System.String,System.Single)",
    "KemraEngine.PlayerPrefs::GetString(System.String,System.String)",
    "KemraEngine.PlayerPrefs::HasKey(System.String)",
    "KemraEngine.PlayerPrefs::DeleteKey(System.String)",
    "KemraEngine.PlayerPrefs::Save()",
    "KemraEngine.QualitySettings::get_names()",
    "KemraEngine.QualitySettings::GetQualityLevel()",
    "KemraEngine.QualitySettings::SetQualityLevel(System.Int32,System.Boolean)",
    "KemraEngine.QualitySettings::get_activeColorSpace()",
    "KemraEngine.Screen::get_width()",
    "KemraEngine.Screen::get_height()",
    "KemraEngine.Screen::get_dpi()",
    "KemraEngine.Screen::get_currentResolution()",
    "KemraEngine.Screen::SetResolution(System.Int32,System.Int32,System.Boolean,System.Int32)",
    "KemraEngine.SystemInfo::get_operatingSystem()",
    "KemraEngine.SystemInfo::get_processorType()",
    "KemraEngine.SystemInfo::get_processorCount()",
    "KemraEngine.SystemInfo::get_systemMemorySize()",
    "KemraEngine.SystemInfo::get_graphicsMemorySize()",
    "KemraEngine.SystemInfo::get_graphicsDeviceName()",
    "KemraEngine.SystemInfo::get_graphicsDeviceVendor()",
    "KemraEngine.SystemInfo::get_graphicsDeviceID()",
    "KemraEngine.SystemInfo::get_graphicsDeviceVendorID()",
    "KemraEngine.SystemInfo::get_graphicsDeviceVersion()",
    "KemraEngine.SystemInfo::get_graphicsShaderLevel()",
    "KemraEngine.SystemInfo::get_supportsRenderTextures()",
    "KemraEngine.SystemInfo::get_supportsImageEffects()",
    "KemraEngine.SystemInfo::SupportsRenderTextureFormat(KemraEngine.RenderTextureFormat)",
    "KemraEngine.SystemInfo::get_deviceUniqueIdentifier()",
    "KemraEngine.SystemInfo::get_deviceModel()",
    "KemraEngine.Time::get_time()",
    "KemraEngine.Time::get_timeSinceLevelLoad()",
    "KemraEngine.Time::get_deltaTime()",
    "KemraEngine.Time::get_smoothDeltaTime()",
    "KemraEngine.Time::get_maximumDeltaTime()",
    "KemraEngine.Time::set_maximumDeltaTime(System.Single)",
    "KemraEngine.Time::get_timeScale()",
    "KemraEngine.Time::get_realtimeSinceStartup()",
    "KemraEngine.TextAsset::get_text()",
    "KemraEngine.TextAsset::get_bytes()",
    "KemraEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance(KemraEngine.Bounds&,KemraEngine.Vector3&)",
    "KemraEngine.RectOffset::Init()",
    "KemraEngine.RectOffset::Cleanup()",
    "KemraEngine.RectOffset::get_left()",
    "KemraEngine.RectOffset::set_left(System.Int32)",
    "KemraEngine.RectOffset::get_right()",
    "KemraEngine.RectOffset::set_right(System.Int32)",
    "KemraEngine.RectOffset::get_top()",
    "KemraEngine.RectOffset::set_top(System.Int32)",
    "KemraEngine.RectOffset::get_bottom()",
    "KemraEngine.RectOffset::set_bottom(System.Int32)",
};
}

TEST(InternalCallKeyTests, EveryMembersMetadataSpellsItsKeyAndTheKeyHasANative)
{
    // The loop would pass just as well over a shorter table, so the number of rows is fixed here.
    // It also catches a forgotten comma: the compiler joins neighbouring string literals, and two
    // rows would silently become one. Adding or removing a key means changing this number.
    EXPECT_EQ(49u, sizeof(kKeys) / sizeof(kKeys[0]));
    // Dividing the sizes works only because kKeys is still an array here; inside the helper the
    // same expression would measure a pointer.
    ExpectKeysSpelledAndNative(kKeys, sizeof(kKeys) / sizeof(kKeys[0]));
}

TEST(InternalCallKeyTests, ApplicationSettingsAndValueTypeKeysAreSpelledAndNative)
{
    // 14 + 3 + 1 script-component rows, 10 + 1 + 7 + 2 + 2 + 3 loading rows,
    // 9 + 4 + 5 + 16 + 8 + 2 settings rows, 1 bounds row, 10 offset rows.
    EXPECT_EQ(98u, sizeof(kApplicationKeys) / sizeof(kApplicationKeys[0]));
    // The groups above add up to 18 script-component, 25 loading, 44 settings, 1 bounds and 10
    // offset rows, which makes 98. When a key is added, both its group in that note and the total
    // have to follow.
    ExpectKeysSpelledAndNative(kApplicationKeys, sizeof(kApplicationKeys) / sizeof(kApplicationKeys[0]));
}
