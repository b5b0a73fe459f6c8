/*
 * Completes a game object description with the components a script class demands through its
 * RequireComponent marks. The marks are collected from the class and its bases, and each type they
 * name is then added as a native component or as a script, unless something the game object holds
 * already meets it. A required script goes through the same steps first, so requirements of
 * requirements land ahead of it.
 */
#include "Tools/PlayerDataBuilder/RequiredComponents.h"

#include <cstring>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"

namespace
{
constexpr const char* kEnginePrefix = "KemraEngine.";
constexpr const char* kRequireComponent = "KemraEngine.RequireComponent";

// The type names the class's own and inherited marks require, nearest first.
std::vector<std::string> RequiredTypes(const covane::Class* klass)
{
    std::vector<std::string> types;
    for (const covane::Class* k = klass; k != nullptr && k->fullName != "KemraEngine.MonoBehaviour"; k = k->parent)
    {
        const covane::AttributeElement* marks = covane::GetClassAttributes(k);
        for (int32_t i = 0; i < covane::AttributeRecordCount(marks); ++i)
        {
            const covane::AttributeRecord* record = covane::AttributeRecordAt(marks, i);
            if (std::strcmp(record->kind, kRequireComponent) != 0)
                continue;
            // One mark can name several types. Repeats are not filtered here: once the first is
            // added, the held checks in AddRequiredComponents skip the others.
            for (int32_t a = 0; a < record->argumentCount; ++a)
                if (record->arguments[a].kind == covane::kAttributeValueType && record->arguments[a].text != nullptr)
                    types.push_back(record->arguments[a].text);
        }
    }
    return types;
}

bool HoldsNative(const SceneGameObjectDescription& gameObject, int classID)
{
    for (const SceneComponentDescription& component : gameObject.components)
    {
        const int held = Object::StringToClassID(component.className.c_str());
        // The held class is tested against the required one, so a subclass meets a requirement for
        // its base but not the reverse.
        if (held != -1 && IsDerivedFrom(held, classID))
            return true;
    }
    return false;
}

bool HoldsScript(const SceneGameObjectDescription& gameObject, const covane::Class* required)
{
    for (const std::string& script : gameObject.scripts)
    {
        const covane::Class* held = covane::ClassFromFullName(script.c_str());
        if (held != nullptr && covane::ClassIsSubclassOf(held, required))
            return true;
    }
    return false;
}
}

void AddRequiredComponents(const std::string& script, SceneGameObjectDescription& gameObject)
{
    const covane::Class* klass = covane::ClassFromFullName(script.c_str());
    // A class without metadata adds nothing and reports nothing.
    if (klass == nullptr)
        return;
    for (const std::string& type : RequiredTypes(klass))
    {
        SceneComponentDescription added;
        // Tests the start of the name only: "KemraEngine.Rigidbody" is looked up as the native
        // class "Rigidbody", and a name without the prefix is taken as a script.
        if (type.rfind(kEnginePrefix, 0) == 0)
        {
            const std::string native = type.substr(std::strlen(kEnginePrefix));
            const int classID = Object::StringToClassID(native.c_str());
            const ClassRTTI* rtti = classID != -1 ? ClassIDToRTTI(classID) : nullptr;
            // An abstract requirement (a collider of any kind) cannot be
            // made: only a held subclass meets it.
            if (rtti == nullptr || rtti->isAbstract || HoldsNative(gameObject, classID))
                continue;
            added.className = native;
            added.label = native;
            gameObject.components.push_back(std::move(added));
            continue;
        }
        const covane::Class* required = covane::ClassFromFullName(type.c_str());
        if (required == nullptr || HoldsScript(gameObject, required) || (required->typeFlags & covane::kTypeAbstract) != 0)
            continue;
        // The required script's own requirements come before it.
        AddRequiredComponents(type, gameObject);
        added.className = "MonoBehaviour";
        // Read after the recursion, which may have added scripts, and before the push below: with
        // two scripts held, the new one gets index 2.
        added.scriptEntry = static_cast<int>(gameObject.scripts.size());
        added.label = "MonoBehaviour(" + type + ")";
        gameObject.components.push_back(std::move(added));
        gameObject.scripts.push_back(type);
        // An empty field list keeps `fields` in step with `scripts`.
        gameObject.fields.emplace_back();
    }
}
