#include "Runtime/iOS/NotificationUserInfo.h"

#include <cstring>
#include <ctime>
#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Hashtable.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Platform/ScriptRuntime/StringFormat.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/iOS/RemoteNotification.h"

namespace
{
using covane::Array;
using covane::Class;
using covane::DateTime;
using covane::DictionaryObject;
using covane::HashtableObject;
using covane::ListObject;
using covane::String;
using ScriptObject = covane::Object;
using namespace covane;

constexpr const char* kObjectList = "System.Collections.Generic.List`1<System.Object>";
constexpr const char* kDateFormat = "%Y-%m-%dT%H:%M:%SZ";
constexpr int64_t kTicksPerSecond = 10000000;

[[noreturn]] void RaiseInvalid()
{
    RaiseKemraException("Invalid key/value type.");
}

void CheckNesting(int depth)
{
    if (depth > kMaxUserInfoNesting)
        RaiseInvalid();
}

Class* C(const char* name)
{
    return ClassFromFullName(name);
}

template<class T>
ScriptObject* Box(const char* className, T value)
{
    return BoxValue(C(className), &value);
}

// Property-list dates are whole seconds of UTC in ISO 8601 text.
int64_t TicksOfDateText(const std::string& text)
{
    std::tm parts{};
    if (strptime(text.c_str(), kDateFormat, &parts) == nullptr)
        RaiseInvalid();
    return kUnixEpochTicks + int64_t(timegm(&parts)) * kTicksPerSecond;
}

std::string DateTextOfTicks(int64_t ticks)
{
    const std::time_t seconds = std::time_t((ticks - kUnixEpochTicks) / kTicksPerSecond);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, kDateFormat, &parts);
    return text;
}

ScriptObject* ToScript(const PropertyListValue& value, int depth);

HashtableObject* ToScriptTable(const PropertyListValue& dictionary, int depth)
{
    CheckNesting(depth);
    HashtableObject* table = HashtableNew();
    for (const PropertyListEntry& entry : dictionary.dictionary)
        if (ScriptObject* converted = ToScript(entry.second, depth))
            table->Add(StringNew(entry.first.c_str()), converted);
    return table;
}

ListObject* NewObjectList()
{
    static Class* listClass = C(kObjectList);
    return ListNew(listClass);
}

ScriptObject* ToScriptNumber(const PropertyListValue& number)
{
    switch (number.typeCode)
    {
    case 'c': return Box("System.Boolean", number.integer != 0);
    case 'd': return Box("System.Double", number.real);
    case 'f': return Box("System.Single", float(number.real));
    case 'i': return Box("System.Int32", int32_t(number.integer));
    case 'q': return Box("System.Int64", number.integer);
    default: return nullptr;
    }
}

ScriptObject* ToScript(const PropertyListValue& value, int depth)
{
    switch (value.kind)
    {
    case PropertyListValue::kDictionary: return ToScriptTable(value, depth + 1);
    case PropertyListValue::kArray:
    {
        CheckNesting(depth + 1);
        ListObject* list = NewObjectList();
        for (const PropertyListValue& element : value.array)
            if (ScriptObject* converted = ToScript(element, depth + 1))
                ListAdd(list, &converted);
        return list;
    }
    case PropertyListValue::kData:
    {
        ListObject* list = NewObjectList();
        for (char byte : value.text)
        {
            ScriptObject* boxed = Box("System.Byte", uint8_t(byte));
            ListAdd(list, &boxed);
        }
        return list;
    }
    case PropertyListValue::kString: return StringNew(value.text.c_str());
    case PropertyListValue::kDate:
    {
        DateTime date = DateTime::FromTicks(TicksOfDateText(value.text), DateTime::kUtc);
        return BoxValue(C(DateTime::kScriptTypeName), &date);
    }
    case PropertyListValue::kNumber: return ToScriptNumber(value);
    case PropertyListValue::kBoolean: return Box("System.Boolean", value.boolean);
    case PropertyListValue::kNull: return nullptr;
    }
    RaiseInvalid();
}

// ---- script to platform ----

bool ToPlatform(ScriptObject* value, int depth, PropertyListValue& out);

PropertyListValue EmptyDictionary()
{
    PropertyListValue dictionary;
    dictionary.kind = PropertyListValue::kDictionary;
    return dictionary;
}

void AddEntry(PropertyListValue& dictionary, ScriptObject* key, ScriptObject* value, int depth)
{
    if (key == nullptr || key->m_Class->kind != kTypeString)
        RaiseInvalid();
    PropertyListValue converted;
    if (ToPlatform(value, depth, converted))
        dictionary.dictionary.emplace_back(StringToUTF8(static_cast<String*>(key)), std::move(converted));
}

// A generic dictionary's entry as an object: value types boxed.
ScriptObject* EntryObject(Class* elementClass, Array* entries, int32_t index)
{
    const size_t size = ClassGetElementSize(elementClass);
    void* address = ArrayElementAddress(entries, size_t(index), size);
    return elementClass->isValueType ? BoxValue(elementClass, address) : *static_cast<ScriptObject**>(address);
}

bool IsGeneric(ScriptObject* object, const char* definition)
{
    return object->m_Class->genericDefinition != nullptr && object->m_Class->genericDefinition == C(definition);
}

// Null when `object` is no dictionary this conversion reads.
bool DictionaryToPlatform(ScriptObject* object, int depth, PropertyListValue& out)
{
    if (ObjectIsInstanceOf(object, C("System.Collections.Hashtable")))
    {
        CheckNesting(depth);
        auto* table = static_cast<HashtableObject*>(object);
        PropertyListValue dictionary = EmptyDictionary();
        for (int32_t i = 0; i < table->_count; ++i)
            AddEntry(dictionary, ArrayGetObject(table->_keys, size_t(i)), ArrayGetObject(table->_values, size_t(i)),
                depth);
        out = std::move(dictionary);
        return true;
    }
    if (IsGeneric(object, "System.Collections.Generic.Dictionary`2"))
    {
        CheckNesting(depth);
        auto* generic = static_cast<DictionaryObject*>(object);
        Class* keyClass = object->m_Class->genericArgs[0];
        Class* valueClass = object->m_Class->genericArgs[1];
        if (keyClass->kind != kTypeString && generic->_count > 0)
            RaiseInvalid();
        PropertyListValue dictionary = EmptyDictionary();
        for (int32_t i = 0; i < generic->_count; ++i)
            AddEntry(dictionary, EntryObject(keyClass, generic->_keys, i), EntryObject(valueClass, generic->_values, i),
                depth);
        out = std::move(dictionary);
        return true;
    }
    return false;
}

bool IsByte(ScriptObject* element)
{
    return element != nullptr && element->m_Class == C("System.Byte");
}

// A list or array's elements: data when the first is a byte, else an array.
PropertyListValue SequenceToPlatform(Class* elementClass, Array* elements, int32_t count, int depth)
{
    CheckNesting(depth);
    PropertyListValue out;
    if (count > 0 && IsByte(EntryObject(elementClass, elements, 0)))
    {
        out.kind = PropertyListValue::kData;
        for (int32_t i = 0; i < count; ++i)
        {
            ScriptObject* element = EntryObject(elementClass, elements, i);
            if (!IsByte(element))
                RaiseInvalid();
            out.text.push_back(char(*static_cast<uint8_t*>(UnboxValue(element))));
        }
        return out;
    }
    out.kind = PropertyListValue::kArray;
    for (int32_t i = 0; i < count; ++i)
    {
        PropertyListValue converted;
        if (ToPlatform(EntryObject(elementClass, elements, i), depth, converted))
            out.array.push_back(std::move(converted));
    }
    return out;
}

bool SequenceOf(ScriptObject* object, int depth, PropertyListValue& out)
{
    if (IsGeneric(object, "System.Collections.Generic.List`1"))
    {
        auto* list = static_cast<ListObject*>(object);
        out = SequenceToPlatform(object->m_Class->genericArgs[0], list->_items, list->_size, depth);
        return true;
    }
    if (object->m_Class->kind == kTypeSZArray)
    {
        auto* array = static_cast<Array*>(object);
        out = SequenceToPlatform(object->m_Class->elementClass, array, int32_t(ArrayLength(array)), depth);
        return true;
    }
    return false;
}

bool ToPlatform(ScriptObject* value, int depth, PropertyListValue& out)
{
    if (value == nullptr)
        return false;
    if (DictionaryToPlatform(value, depth + 1, out) || SequenceOf(value, depth + 1, out))
        return true;
    Class* klass = value->m_Class;
    if (klass->kind == kTypeString)
    {
        out = PropertyListValue::String(StringToUTF8(static_cast<String*>(value)));
        return true;
    }
    const void* data = UnboxValue(value);
    if (klass == C(DateTime::kScriptTypeName))
    {
        out.kind = PropertyListValue::kDate;
        out.text = DateTextOfTicks(static_cast<const DateTime*>(data)->UniversalTicks());
    }
    else if (klass == C("System.Int32"))
        out = PropertyListValue::Integer(*static_cast<const int32_t*>(data), 'i');
    else if (klass == C("System.Int64"))
        out = PropertyListValue::Integer(*static_cast<const int64_t*>(data), 'q');
    else if (klass == C("System.Single"))
        out = PropertyListValue::Real(*static_cast<const float*>(data), 'f');
    else if (klass == C("System.Double"))
        out = PropertyListValue::Real(*static_cast<const double*>(data), 'd');
    else if (klass == C("System.Boolean"))
        out = PropertyListValue::Boolean(*static_cast<const bool*>(data));
    else
        RaiseInvalid();
    return true;
}
}

ScriptingObjectPtr PlatformDictionaryToScriptHashtable(const PropertyListValue& dictionary)
{
    if (dictionary.kind != PropertyListValue::kDictionary)
        return HashtableNew();
    return ToScriptTable(dictionary, 1);
}

PropertyListValue ScriptDictionaryToPlatformDictionary(ScriptingObjectPtr dictionary)
{
    PropertyListValue out;
    if (dictionary == nullptr || !DictionaryToPlatform(dictionary, 1, out))
        RaiseInvalid();
    return out;
}
