/*
 * Writes one JSON value straight into the memory of a field of a live script object.
 * SetJsonScriptField finds the field by name, parses the value's text and hands the address and
 * type to a JsonFieldStore, whose Store picks a path by the kind of the type. Scalars are turned
 * back into text for the range-checking parsers; records, arrays and lists call Store again for
 * their parts, so nested data needs no case of its own. The first problem ends the whole store,
 * and its text stays in m_Error under a key that grew on the way down, such as "m_Path[2].x".
 */
#include "Tools/PlayerDataBuilder/JsonScriptFieldStore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// Type codes of the metadata.
enum : int
{
    // Store and StoreValue switch on what ScriptingTypeGetKind returns, so these numbers have to
    // match its codes. Kinds without a name here are either the covane constants that Store lists
    // or end in its default refusal.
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

// The field of the class or a base, when the class serializes fields of that name.
ScriptingFieldPtr FindSerializedField(ScriptingClassPtr klass, const char* name)
{
    // The nearest class that has the name decides. A static or unserialized field found there ends
    // the search with null, even if a base has a serialized field of the same name.
    for (ScriptingClassPtr walked = klass; walked != nullptr; walked = ScriptingClassGetParent(walked))
    {
        ScriptingFieldPtr field = ScriptingClassGetFieldByName(walked, name);
        if (field != nullptr)
            return (ScriptingFieldGetFlags(field) & kRejectedFieldFlags) == 0 ? field : nullptr;
    }
    return nullptr;
}

// Reads a whole decimal number into `out` as a T, or returns false and leaves `out` untouched. The
// number is parsed at 64 bits first and narrowed only after the range check, so 200 for an int8_t
// is refused and does not wrap to -56.
template<class T>
bool ParseInteger(const std::string& text, void* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll and strtoull report overflow through errno alone and never clear it, so an old value
    // would look like a failure of this call.
    errno = 0;
    if constexpr (std::numeric_limits<T>::is_signed)
    {
        const long long value = std::strtoll(text.c_str(), &end, 10);
        // Text left after the digits is refused, so "12a" fails. For a 64-bit T the two bounds
        // hold for every value, and errno is what catches a number that is too long.
        if (errno != 0 || *end != '\0' || value < (long long)std::numeric_limits<T>::min() ||
            value > (long long)std::numeric_limits<T>::max())
            return false;
        const T narrowed = (T)value;
        std::memcpy(out, &narrowed, sizeof(T));
    }
    else
    {
        // strtoull accepts a minus sign and wraps the result, so "-1" would come back as the
        // largest 64-bit value; the sign is refused before it is called.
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

// The same contract as ParseInteger for float and double: `out` is written only on success. The
// range is checked on the double, since 1e39 is finite there but above the largest float, and
// would be out of range once narrowed.
template<class T>
bool ParseFloat(const std::string& text, void* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || std::fabs(value) > (double)std::numeric_limits<T>::max())
        return false;
    // Narrowing may still round: a float field receives the nearest float to 0.1, which is no
    // error.
    const T narrowed = (T)value;
    std::memcpy(out, &narrowed, sizeof(T));
    return true;
}

// Writes exactly one byte, the size of a script boolean. Store passes only "true" and "false"; "1"
// and "0" are accepted as well.
bool ParseBool(const std::string& text, void* out)
{
    const bool isTrue = text == "true" || text == "1";
    if (!isTrue && text != "false" && text != "0")
        return false;
    std::memcpy(out, &isTrue, 1);
    return true;
}

std::string TypeText(ScriptingTypePtr type)
{
    char* name = ScriptingTypeGetName(type);
    std::string text = name != nullptr ? name : "?";
    // The runtime hands out a name that the caller has to free, so it is copied into `text` first.
    ScriptingFreeTypeName(name);
    return text;
}

using Json = nlohmann::json;

// Sets JSON script field values: any kind the script-field serialization
// stores, arrays, value types and serializable records included.
class JsonFieldStore
{
public:
    // Keeps a reference and no copy, so `objects` has to outlive the store.
    explicit JsonFieldStore(const SceneObjects& objects) : m_Objects(objects) {}

    // Writes `value` at `address`, which must have room for a field of `type`: the value itself
    // for scalars and value types, a pointer for strings, classes, arrays and lists. `key` is used
    // for error texts only. Each kind checks the JSON type before it converts, so a string "5" is
    // refused for an int field.
    bool Store(void* address, ScriptingTypePtr type, const Json& value, const std::string& key)
    {
        const int kind = ScriptingTypeGetKind(type);
        switch (kind)
        {
            case kBoolean:
                if (!value.is_boolean())
                    return Wrong(type, value, key);
                return ParseBool(value.get<bool>() ? "true" : "false", address);
            case kChar:
                // A character is given as a JSON string; StoreValue then demands that it be one
                // ASCII character.
                if (!value.is_string())
                    return Wrong(type, value, key);
                return ParsedOr(StoreValue(address, type, value.get<std::string>()), type, value, key);
            case kSInt8:
            case kUInt8:
            case kSInt16:
            case kUInt16:
            case kSInt32:
            case kUInt32:
            case kSInt64:
            case kUInt64:
                // True for signed and unsigned JSON integers, but not for 1.0, which the parser
                // reads as a float. An integer too large for 64 bits also becomes a float and is
                // refused here.
                if (!value.is_number_integer())
                    return Wrong(type, value, key);
                return ParsedOr(StoreValue(address, type, value.dump()), type, value, key);
            case kSingle:
            case kDouble:
                // Integers are welcome too: 3 is dumped as "3" and read by ParseFloat as 3.0.
                if (!value.is_number())
                    return Wrong(type, value, key);
                return ParsedOr(StoreValue(address, type, value.dump()), type, value, key);
            case kString:
            {
                // Null and "" differ: null stores a null reference, while "" makes a string object
                // of length zero.
                if (!value.is_string() && !value.is_null())
                    return Wrong(type, value, key);
                ScriptingStringPtr string = nullptr;
                if (value.is_string())
                {
                    const std::string text = value.get<std::string>();
                    // The length is passed along, so the end of the text does not depend on a
                    // terminating zero.
                    string = ScriptingStringNewLength(text.data(), text.size());
                }
                std::memcpy(address, &string, sizeof(string));
                return true;
            }
            // Enums arrive here too, as value types, and StoreRecord sends them on to their base
            // type. The fields lie in place inside the owner, hence `unboxed` is true.
            case covane::kTypeValueType: return StoreRecord(address, ScriptingClassFromType(type), value, key, true);
            case kClass: return StoreClass(address, type, value, key);
            case covane::kTypeSZArray: return StoreArray(address, type, value, key);
            case covane::kTypeGenericInst:
                // List`1 is the one generic type that is stored; any other instantiation is
                // refused by name.
                if (IsListClass(ScriptingClassFromType(type)))
                    return StoreList(address, type, value, key);
                return Fail(key, "a field of type " + TypeText(type) + " cannot be described");
            default:
                return Fail(key, "a field of type " + TypeText(type) + " cannot be described");
        }
    }

    const std::string& Error() const { return m_Error; }

private:
    bool Fail(const std::string& key, const std::string& message)
    {
        m_Error = "\"" + key + "\": " + message;
        return false;
    }

    bool Wrong(ScriptingTypePtr type, const Json& value, const std::string& key)
    {
        return Fail(key, value.dump() + " is not a value of " + TypeText(type));
    }

    // Adds the error text to a parser's plain false; a success passes through and leaves m_Error
    // alone.
    bool ParsedOr(bool parsed, ScriptingTypePtr type, const Json& value, const std::string& key)
    {
        return parsed || Wrong(type, value, key);
    }

    // Scalars through the text parser, which knows the ranges.
    static bool StoreValue(void* address, ScriptingTypePtr type, const std::string& text)
    {
        switch (ScriptingTypeGetKind(type))
        {
            case kChar:
            {
                // The size is in UTF-8 bytes, so one byte below 0x80 is one ASCII character. A
                // letter such as "é" takes two bytes and is refused, as is an empty string.
                if (text.size() != 1 || (unsigned char)text[0] >= 0x80)
                    return false;
                const char16_t unit = (char16_t)text[0];
                std::memcpy(address, &unit, sizeof(unit));
                return true;
            }
            case kSInt8: return ParseInteger<int8_t>(text, address);
            case kUInt8: return ParseInteger<uint8_t>(text, address);
            case kSInt16: return ParseInteger<int16_t>(text, address);
            case kUInt16: return ParseInteger<uint16_t>(text, address);
            case kSInt32: return ParseInteger<int32_t>(text, address);
            case kUInt32: return ParseInteger<uint32_t>(text, address);
            case kSInt64: return ParseInteger<int64_t>(text, address);
            case kUInt64: return ParseInteger<uint64_t>(text, address);
            case kSingle: return ParseFloat<float>(text, address);
            case kDouble: return ParseFloat<double>(text, address);
            default: return false;
        }
    }

    // A value type's or record's fields by name; `unboxed`: the fields lie at
    // their offsets less the object header.
    bool StoreRecord(void* address, ScriptingClassPtr klass, const Json& value, const std::string& key, bool unboxed)
    {
        // An enum is given as the number of its base type: 2 for the member with value 2. Its
        // member names are not looked up, so a string is refused.
        if (klass != nullptr && ScriptingClassIsEnum(klass))
            return Store(address, ScriptingClassGetEnumBaseType(klass), value, key);
        ScriptingFieldVector fields;
        ScriptingClassCollectFields(klass, fields);
        // The fields that the array form counts and fills, filtered by the same flags as
        // FindSerializedField. Static and unserialized fields take no place in the array.
        std::vector<ScriptingFieldPtr> stored;
        for (ScriptingFieldPtr field : fields)
            if ((ScriptingFieldGetFlags(field) & kRejectedFieldFlags) == 0)
                stored.push_back(field);
        // Field offsets count from the start of a boxed object, header included. A value type
        // inside its owner has no header, so the base is moved back by its size: a field at header
        // size + 4 then lands at address + 4. A record object has its header and needs no shift.
        char* base = static_cast<char*>(address) - (unboxed ? covane::kObjectHeaderSize : 0);
        const std::string typeName = ScriptingClassGetName(klass);
        if (value.is_array())
        {
            // A value type in field order: [x, y, z].
            if (value.size() != stored.size())
                return Fail(key, "a " + typeName + " is " + std::to_string(stored.size()) + " values in field order, not " +
                        std::to_string(value.size()));
            for (size_t i = 0; i < stored.size(); ++i)
                if (!Store(base + ScriptingFieldGetOffset(stored[i]), ScriptingFieldGetType(stored[i]), value[i],
                        key + "." + ScriptingFieldGetName(stored[i])))
                    return false;
            return true;
        }
        if (!value.is_object())
            return Fail(key, "a " + typeName + " is an object of its fields, not a JSON " + value.type_name());
        // The object form may name just some of the fields; those it leaves out keep what the
        // memory holds. An unknown name is an error, so a misspelt field does not pass unnoticed.
        for (auto it = value.begin(); it != value.end(); ++it)
        {
            ScriptingFieldPtr field = FindSerializedField(klass, it.key().c_str());
            if (field == nullptr)
                return Fail(key + "." + it.key(), typeName + " has no serialized field of this name");
            if (!Store(base + ScriptingFieldGetOffset(field), ScriptingFieldGetType(field), it.value(), key + "." + it.key()))
                return false;
        }
        return true;
    }

    // Stores a pointer in one of two ways. A class derived from KemraEngine.Object is a reference
    // to an object that exists already, while any other class is a record that is made new and
    // filled from the value. Null stores a null pointer in both cases.
    bool StoreClass(void* address, ScriptingTypePtr type, const Json& value, const std::string& key)
    {
        ScriptingClassPtr klass = ScriptingClassFromType(type);
        ScriptingObjectPtr object = nullptr;
        if (ScriptingClassIsSubclassOf(klass, EngineClass("KemraEngine.Object")))
        {
            if (!value.is_null())
            {
                if (!value.is_object() || !(value.contains("ref") || value.contains("asset")))
                    return Fail(key, "a reference is null, {\"ref\": \"Path\"} or {\"asset\": \"Path\"}, not " + value.dump());
                Object* found = nullptr;
                std::string problem;
                // Limits the search to objects a field of this class can hold. The test is made on
                // the script object, because a script component is judged by its own script class
                // and not by MonoBehaviour.
                auto fits = [klass](Object& candidate) {
                    ScriptingObjectPtr script = ScriptObjectOf(candidate);
                    return script != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(script), klass);
                };
                if (!ResolveSceneReference(m_Objects, value, fits, found, problem))
                    return Fail(key, problem);
                object = ScriptObjectOf(*found);
            }
        }
        else if (!value.is_null())
        {
            // The engine's own records (curves, gradients) hold native data
            // that a description cannot make.
            const char* assembly = covane::ImageGetName(klass->image);
            if (assembly != nullptr && std::strcmp(assembly, "KemraEngine.dll") == 0)
                return Fail(key, "a field of type " + TypeText(type) + " cannot be described");
            // A serializable record: a new object whose fields the value gives.
            object = ScriptingNewObject(klass);
            // StoreRecord has already described its failure with the deeper key, so Fail is called
            // only when no object was made; calling it in both cases would overwrite the better
            // text.
            if (object == nullptr || !StoreRecord(object, klass, value, key, false))
                return object != nullptr ? false : Fail(key, "no " + TypeText(type) + " could be made");
        }
        std::memcpy(address, &object, sizeof(object));
        return true;
    }

    // Makes an array of exactly the JSON length and stores each element in its place; [] gives an
    // array of length zero and null gives a null reference. The field receives the array only
    // after every element was stored, so a failure leaves the old pointer there.
    bool StoreArray(void* address, ScriptingTypePtr type, const Json& value, const std::string& key)
    {
        covane::Array* array = nullptr;
        if (!value.is_null())
        {
            if (!value.is_array())
                return Fail(key, "a " + TypeText(type) + " is a JSON array, not a JSON " + value.type_name());
            ScriptingClassPtr element = ScriptingTypeGetClassOrElementClass(type);
            array = covane::ArrayNew(element, (int64_t)value.size());
            // The element size is the stride: the full size for a value type and the size of a
            // pointer for a class, so Store can write both kinds in place.
            const size_t size = covane::ClassGetElementSize(element);
            for (size_t i = 0; i < value.size(); ++i)
                if (!Store(covane::ArrayElementAddress(array, i, size), ScriptingClassToType(element), value[i],
                        key + "[" + std::to_string(i) + "]"))
                    return false;
        }
        std::memcpy(address, &array, sizeof(array));
        return true;
    }

    static bool IsListClass(ScriptingClassPtr klass)
    {
        // Compares the open generic definition, because the instantiated class has a name of its
        // own for each element type. The single argument checked here is the one StoreList reads
        // as genericArgs[0].
        return klass != nullptr && klass->genericDefinition != nullptr && klass->genericArgs.size() == 1 &&
            std::strcmp(klass->genericDefinition->fullName.c_str(), "System.Collections.Generic.List`1") == 0;
    }

    // A List`1 as a JSON array of its elements, each as a field of the
    // element type would be.
    bool StoreList(void* address, ScriptingTypePtr type, const Json& value, const std::string& key)
    {
        covane::ListObject* list = nullptr;
        if (!value.is_null())
        {
            if (!value.is_array())
                return Fail(key, "a " + TypeText(type) + " is a JSON array, not a JSON " + value.type_name());
            ScriptingClassPtr klass = ScriptingClassFromType(type);
            ScriptingClassPtr element = klass->genericArgs[0];
            list = covane::ListNewWithCapacity(klass, static_cast<int32_t>(value.size()));
            // The list is stored first, so that the collector sees it and the
            // elements it holds while the later ones are made.
            std::memcpy(address, &list, sizeof(list));
            // Scratch memory for one element, in 64-bit words to keep it aligned. The size is
            // rounded up and one word is added: 12 bytes give (12 + 7) / 8 + 1 = 3 words.
            std::vector<uint64_t> slot((covane::ClassGetElementSize(element) + 7) / 8 + 1);
            for (size_t i = 0; i < value.size(); ++i)
            {
                // An element object may leave fields out, and without the clearing it would
                // inherit them from the element before it.
                std::fill(slot.begin(), slot.end(), 0);
                if (!Store(slot.data(), ScriptingClassToType(element), value[i], key + "[" + std::to_string(i) + "]"))
                    return false;
                covane::ListAdd(list, slot.data());
            }
            return true;
        }
        std::memcpy(address, &list, sizeof(list));
        return true;
    }

    // What a script field holds of a scene object: a script component's
    // instance, else the object's wrapper.
    static ScriptingObjectPtr ScriptObjectOf(Object& object)
    {
        if (object.GetClassID() == MonoBehaviour::kClassID)
            return static_cast<MonoBehaviour&>(object).GetInstance();
        return ScriptingObjectFromNative(&object);
    }

    const SceneObjects& m_Objects;
    std::string m_Error;
};

}

// Nothing is rolled back on failure: parts of a value type or a list that were stored before the
// error stay in the instance.
bool SetJsonScriptField(ScriptingObjectPtr instance, const std::string& script, const SceneFieldValue& value,
    const SceneObjects& objects, std::string& error)
{
    ScriptingFieldPtr field = FindSerializedField(ScriptingObjectGetClass(instance), value.name.c_str());
    if (field == nullptr)
    {
        error = "\"" + value.name + "\": " + script + " has no serialized field of this name";
        return false;
    }
    // Exceptions are off, so malformed text gives a discarded value. No kind accepts that, and it
    // ends in the ordinary error for a wrong value.
    const nlohmann::json parsed = nlohmann::json::parse(value.value, nullptr, false);
    // `instance` is a whole object with its header, so the field's offset applies without the
    // shift that StoreRecord makes for value types.
    void* address = static_cast<char*>(static_cast<void*>(instance)) + ScriptingFieldGetOffset(field);
    JsonFieldStore store(objects);
    if (!store.Store(address, ScriptingFieldGetType(field), parsed, value.name))
    {
        error = store.Error();
        return false;
    }
    return true;
}
