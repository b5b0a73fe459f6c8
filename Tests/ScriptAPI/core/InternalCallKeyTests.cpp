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
    std::vector<std::string> keys;
    for (const covane::Method& method : klass->methods)
    {
        if (member != method.name)
            continue;
        std::string key = std::string(klass->fullName.c_str()) + "::" + method.name + "(";
        for (size_t i = 0; i < method.params.size(); ++i)
        {
            if (i > 0)
                key += ",";
            key += std::string(covane::TypeGetName(method.params[i]));
        }
        keys.push_back(key + ")");
    }
    return keys;
}
}

TEST(InternalCallKeyTests, EveryMembersMetadataSpellsItsKeyAndTheKeyHasANative)
{
    EXPECT_EQ(49u, sizeof(kKeys) / sizeof(kKeys[0]));
    for (const char* key : kKeys)
    {
        const std::string text = key;
        const size_t separator = text.find("::");
        const std::string className = text.substr(0, separator);
        const std::string member = text.substr(separator + 2, text.find('(') - separator - 2);
        const covane::Class* klass = covane::ClassFromFullName(className);
        ASSERT_NE(nullptr, klass) << className;
        const std::vector<std::string> keys = KeysFromMetadata(klass, member);
        EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), text)) << key;
        covane::InternalCallEntry entry{};
        ASSERT_TRUE(covane::ResolveInternalCall(key, entry)) << key;
        EXPECT_NE(nullptr, entry.function) << key;
    }
}
