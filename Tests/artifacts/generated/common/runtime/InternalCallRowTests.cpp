// The rows of the object, component, game object, transform, behaviour,
// time, random, preference, light, log and scriptable-object members: each
// is a native in the generated list and resolves by its registered name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
// Holds a hand-written list of script members and checks it in two ways against what the engine
// registered. The first test looks up each class and member pair in kInternalCallTable and
// requires a function and a signature there. The second asks the script runtime to resolve the
// same pair by name and requires the very function the table holds. Both tests walk the same list,
// so a member added to it is covered twice and also changes the expected total.
struct ClassMembers
{
    const char* className;
    std::vector<const char*> members;
};

// The list is a function-local static, built on the first call and handed out by reference, so
// both tests iterate the same vectors without copying them.
const std::vector<ClassMembers>& CoreBindingRows()
{
    static const std::vector<ClassMembers> rows = {
        {"KemraEngine.Object", {"Destroy", "DestroyImmediate", "DestroyObject", "DoesObjectWithInstanceIDExist",
            "DontDestroyOnLoad", "FindObjectsOfType", "FindObjectsOfTypeIncludingAssets", "FindSceneObjectsOfType",
            "get_hideFlags", "get_name", "INTERNAL_CALL_Internal_InstantiateSingle", "Internal_CloneSingle",
            "set_hideFlags", "set_name", "ToString"}},
        {"KemraEngine.Component", {"BroadcastMessage", "CompareTag", "get_gameObject", "get_transform", "GetComponent",
            "GetComponentFastPath", "GetComponentsForListInternal", "SendMessage", "SendMessageUpwards"}},
        {"KemraEngine.GameObject", {"BroadcastMessage", "Find", "get_active", "get_layer", "get_tag", "get_transform",
            "GetComponent", "GetComponentByName", "GetComponentFastPath", "GetComponentInChildren",
            "GetComponentInParent", "GetComponentsInternal", "Internal_AddComponentWithType",
            "Internal_CreateGameObject", "SendMessage", "set_active", "set_layer", "set_tag",
            "SetActiveRecursively"}},
        {"KemraEngine.Behaviour", {"get_enabled", "set_enabled"}},
        {"KemraEngine.Debug", {"Break", "get_isDebugBuild", "INTERNAL_CALL_DrawLine"}},
        {"KemraEngine.DebugLogHandler", {"Internal_Log"}},
        {"KemraEngine.Transform", {"DetachChildren", "Find", "get_childCount", "get_parentInternal", "get_root",
            "GetChild", "GetChildCount", "INTERNAL_CALL_InverseTransformDirection",
            "INTERNAL_CALL_InverseTransformPoint", "INTERNAL_CALL_LookAt", "INTERNAL_CALL_RotateAround",
            "INTERNAL_CALL_RotateAroundInternal", "INTERNAL_CALL_RotateAroundLocal",
            "INTERNAL_CALL_TransformDirection", "INTERNAL_CALL_TransformPoint", "INTERNAL_get_localEulerAngles",
            "INTERNAL_get_localPosition", "INTERNAL_get_localRotation", "INTERNAL_get_localScale",
            "INTERNAL_get_localToWorldMatrix", "INTERNAL_get_lossyScale", "INTERNAL_get_position",
            "INTERNAL_get_rotation", "INTERNAL_get_worldToLocalMatrix", "INTERNAL_set_localEulerAngles",
            "INTERNAL_set_localPosition", "INTERNAL_set_localRotation", "INTERNAL_set_localScale",
            "INTERNAL_set_position", "INTERNAL_set_rotation", "set_parentInternal"}},
        {"KemraEngine.Random", {"get_value", "RandomRangeInt", "Range"}},
        {"KemraEngine.Light", {"INTERNAL_get_color", "INTERNAL_set_color"}},
        {"KemraEngine.Time", {"get_deltaTime", "get_maximumDeltaTime", "get_realtimeSinceStartup",
            "get_smoothDeltaTime", "get_time", "get_timeScale", "get_timeSinceLevelLoad", "set_maximumDeltaTime"}},
        {"KemraEngine.PlayerPrefs", {"DeleteKey", "GetFloat", "GetInt", "GetString", "HasKey", "Save", "TrySetFloat",
            "TrySetInt", "TrySetSetString"}},
        {"KemraEngine.MonoBehaviour", {"CancelInvoke", "get_useGUILayout", "Internal_CancelInvokeAll",
            "Internal_IsInvokingAll", "Invoke", "InvokeRepeating", "IsInvoking", "set_useGUILayout",
            "StartCoroutine", "StartCoroutine_Auto", "StopAllCoroutines", "StopCoroutine", "StopCoroutine_Auto",
            "StopCoroutineViaEnumerator_Auto"}},
        {"KemraEngine.Application", {"SetLogCallbackDefined"}},
        {"KemraEngine.ScriptableObject", {"CreateInstance", "CreateInstanceFromType",
            "Internal_CreateScriptableObject"}},
        {"KemraEngine.UnhandledExceptionHandler", {"NativeUnhandledExceptionHandler"}},
    };
    return rows;
}

// Linear search that returns the first row matching on both strings, or null when there is none.
// The class has to match too, because member names repeat: Find exists under GameObject and
// Transform, SendMessage under Component and GameObject.
const InternalCallRow* FindRow(const char* className, const char* member)
{
    // strcmp compares the characters, since equal literals from different places need not share an
    // address. It is case-sensitive, which keeps get_childCount and GetChildCount apart.
    for (const InternalCallRow& row : kInternalCallTable)
        if (std::strcmp(row.className, className) == 0 && std::strcmp(row.member, member) == 0)
            return &row;
    return nullptr;
}
}

TEST(CoreBindingRowTests, All121RowsAreNativesInTheGeneratedList)
{
    int count = 0;
    for (const ClassMembers& klass : CoreBindingRows())
        for (const char* member : klass.members)
        {
            ++count;
            // A missing row ends the test at the ASSERT, because the checks below dereference it.
            // A row with a null function or signature is only recorded as a failure, so one run
            // can report several of them.
            const InternalCallRow* row = FindRow(klass.className, member);
            ASSERT_NE(nullptr, row) << klass.className << "::" << member;
            EXPECT_NE(nullptr, row->function) << klass.className << "::" << member << " is only declared";
            EXPECT_NE(nullptr, row->signature) << klass.className << "::" << member;
        }
    // Guards the list itself: dropping a member by mistake would otherwise just shrink the loops
    // and still pass. Change this number together with the list.
    EXPECT_EQ(121, count);
}

TEST(CoreBindingRowTests, EachRowResolvesToItsNativeByItsRegisteredName)
{
    // Scripting's start-up registered the list (BindingsWorld).
    for (const ClassMembers& klass : CoreBindingRows())
        for (const char* member : klass.members)
        {
            const std::string name = std::string(klass.className) + "::" + member;
            covane::InternalCallEntry entry;
            // The runtime is asked with an empty parameter list appended, for example
            // "KemraEngine.Behaviour::get_enabled()", although the registered name is the part
            // before the parentheses. The temporary string lives until the call returns, so
            // passing its c_str() is valid.
            ASSERT_TRUE(covane::ResolveInternalCall((name + "()").c_str(), entry)) << name;
            // Finding some entry is not enough: comparing function pointers catches a name that
            // resolves to another member's native.
            EXPECT_EQ(FindRow(klass.className, member)->function, entry.function) << name;
        }
}
