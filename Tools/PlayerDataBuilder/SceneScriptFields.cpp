#include "Tools/PlayerDataBuilder/SceneScriptFields.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
// Type codes of the metadata.
enum : int
{
    kBoolean = 2,
    kChar = 3,
    kSInt8 = 4,
    kUInt8 = 5,
    kSInt16 = 6,
    kUInt16 = 7,
    kSInt32 = 8,
    kUInt32 = 9,
    kSInt64 = 10,
    kUInt64 = 11,
    kSingle = 12,
    kDouble = 13,
    kString = 14,
    kClass = 18,
};
constexpr int kRejectedFieldFlags = 0x10 | 0x80;  // static, not serialized

ScriptingClassPtr EngineClass(const char* fullName)
{
    return covane::ClassFromFullName(fullName);
}

// The field of the class or a base, when the class serializes fields of that name.
ScriptingFieldPtr FindSerializedField(ScriptingClassPtr klass, const char* name)
{
    for (ScriptingClassPtr walked = klass; walked != nullptr; walked = ScriptingClassGetParent(walked))
    {
        ScriptingFieldPtr field = ScriptingClassGetFieldByName(walked, name);
        if (field != nullptr)
            return (ScriptingFieldGetFlags(field) & kRejectedFieldFlags) == 0 ? field : nullptr;
    }
    return nullptr;
}

template<class T>
bool ParseInteger(const std::string& text, void* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    if constexpr (std::numeric_limits<T>::is_signed)
    {
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || value < (long long)std::numeric_limits<T>::min() ||
            value > (long long)std::numeric_limits<T>::max())
            return false;
        const T narrowed = (T)value;
        std::memcpy(out, &narrowed, sizeof(T));
    }
    else
    {
        if (text[0] == '-')
            return false;
        const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || value > (unsigned long long)std::numeric_limits<T>::max())
            return false;
        const T narrowed = (T)value;
        std::memcpy(out, &narrowed, sizeof(T));
    }
    return true;
}

template<class T>
bool ParseFloat(const std::string& text, void* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value))
        return false;
    const T narrowed = (T)value;
    std::memcpy(out, &narrowed, sizeof(T));
    return true;
}

bool ParseBool(const std::string& text, void* out)
{
    const bool isTrue = text == "true" || text == "1";
    if (!isTrue && text != "false" && text != "0")
        return false;
    std::memcpy(out, &isTrue, 1);
    return true;
}

// The script object a reference field names by game object name; null when
// no game object of that name holds a fitting object.
ScriptingObjectPtr ResolveReference(const SceneObjects& objects, const std::string& name, ScriptingClassPtr fieldClass)
{
    const std::vector<SceneGameObjectDescription>& scene = *objects.scene;
    for (size_t i = 0; i < scene.size(); ++i)
    {
        GameObject* gameObject = objects.gameObjects[i];
        if (scene[i].name != name || gameObject == nullptr)
            continue;
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component& component = gameObject->GetComponentAtIndex(c);
            if (component.GetClassID() != MonoBehaviour::kClassID)
                continue;
            MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
            if (behaviour.HasInstance() &&
                ScriptingClassIsSubclassOf(ScriptingObjectGetClass(behaviour.GetInstance()), fieldClass))
                return behaviour.GetInstance();
        }
        if (fieldClass == EngineClass("KemraEngine.Object"))
            return ScriptingObjectFromNative(gameObject);
        return nullptr;
    }
    return nullptr;
}

// The value into the field's storage at `address`; false when it does not parse.
bool StoreValue(void* address, ScriptingFieldPtr field, const std::string& value, const SceneObjects& objects)
{
    ScriptingTypePtr type = ScriptingFieldGetType(field);
    switch (ScriptingTypeGetKind(type))
    {
        case kBoolean: return ParseBool(value, address);
        case kChar:
        {
            if (value.size() != 1 || (unsigned char)value[0] >= 0x80)
                return false;
            const char16_t unit = (char16_t)value[0];
            std::memcpy(address, &unit, sizeof(unit));
            return true;
        }
        case kSInt8: return ParseInteger<int8_t>(value, address);
        case kUInt8: return ParseInteger<uint8_t>(value, address);
        case kSInt16: return ParseInteger<int16_t>(value, address);
        case kUInt16: return ParseInteger<uint16_t>(value, address);
        case kSInt32: return ParseInteger<int32_t>(value, address);
        case kUInt32: return ParseInteger<uint32_t>(value, address);
        case kSInt64: return ParseInteger<int64_t>(value, address);
        case kUInt64: return ParseInteger<uint64_t>(value, address);
        case kSingle: return ParseFloat<float>(value, address);
        case kDouble: return ParseFloat<double>(value, address);
        case kString:
        {
            ScriptingStringPtr string = ScriptingStringNewLength(value.data(), value.size());
            std::memcpy(address, &string, sizeof(string));
            return string != nullptr;
        }
        case kClass:
        {
            ScriptingClassPtr fieldClass = ScriptingClassFromType(type);
            if (!ScriptingClassIsSubclassOf(fieldClass, EngineClass("KemraEngine.Object")))
                return false;
            ScriptingObjectPtr object = ResolveReference(objects, value, fieldClass);
            std::memcpy(address, &object, sizeof(object));
            return object != nullptr;
        }
        default: return false;
    }
}

std::string TypeName(ScriptingFieldPtr field)
{
    char* name = ScriptingTypeGetName(ScriptingFieldGetType(field));
    std::string text = name != nullptr ? name : "?";
    ScriptingFreeTypeName(name);
    return text;
}
}

bool SceneHasFieldValues(const std::vector<SceneGameObjectDescription>& scene)
{
    for (const SceneGameObjectDescription& gameObject : scene)
        for (const std::vector<SceneFieldValue>& fields : gameObject.fields)
            if (!fields.empty())
                return true;
    return false;
}

SceneScriptingScope::SceneScriptingScope(const std::vector<std::string>& assemblies)
{
    // Constructors of engine classes (curves, gradients) call into the engine.
    const char* argv[] = {"player-data-builder"};
    InitializeScripting("", "", 1, argv, &RegisterAllInternalCalls);
    m_Manager = static_cast<MonoManager*>(
        CreateObjectFromClassID(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Manager->GetAssemblyNames().clear();
    for (const std::string& name : assemblies)
        m_Manager->GetAssemblyNames().push_back(name.c_str());
    m_Manager->AwakeFromLoad(kDidLoadFromDisk);
}

SceneScriptingScope::~SceneScriptingScope()
{
    ::Object::LockRegistry();
    ::Object::DestroyAndFree(m_Manager);
    ::Object::UnlockRegistry();
    CleanupScripting();
}

void CreateSceneScriptInstance(MonoBehaviour& component, const char* scriptClass)
{
    component.RebuildInstance(EngineClass(scriptClass));
}

bool SetSceneScriptFields(MonoBehaviour& component, const SceneObjects& objects, size_t index, size_t entry,
    std::string& error)
{
    const SceneGameObjectDescription& description = (*objects.scene)[index];
    const std::string where = SceneLocation(description);
    const std::string& script = description.scripts[entry];
    ScriptingObjectPtr instance = component.GetInstance();
    if (instance == nullptr)
    {
        error = where + "no instance of " + script + " could be made for its field values";
        return false;
    }
    for (const SceneFieldValue& value : description.fields[entry])
    {
        ScriptingFieldPtr field = FindSerializedField(ScriptingObjectGetClass(instance), value.name.c_str());
        if (field == nullptr)
        {
            error = where + script + " has no serialized field \"" + value.name + "\"";
            return false;
        }
        void* address = static_cast<char*>(static_cast<void*>(instance)) + ScriptingFieldGetOffset(field);
        if (!StoreValue(address, field, value.value, objects))
        {
            error = where + "\"" + value.value + "\" is not a value of " + script + "." + value.name + " (" +
                TypeName(field) + ")";
            return false;
        }
    }
    return true;
}
