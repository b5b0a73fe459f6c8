/*
 * Converts notification user info between property-list values and script objects, in both
 * directions and recursively. ToScript builds hashtables, object lists and boxed values, while
 * ToPlatform tests a script object's class and walks dictionaries and collections by calling their
 * members by name. Both carry a depth that grows by one per container and is checked against one
 * limit. A null is dropped from its container, whereas an unsupported type raises a script
 * exception that abandons the whole conversion.
 */
#include "Runtime/iOS/NotificationUserInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Hashtable.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Platform/ScriptRuntime/StringFormat.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/iOS/RemoteNotification.h"

namespace
{
using covane::Array;
using covane::Class;
using covane::DateTime;
using covane::HashtableObject;
using covane::ListObject;
using covane::String;
using ScriptObject = covane::Object;
using namespace covane;

constexpr const char* kObjectList = "System.Collections.Generic.List`1<System.Object>";
constexpr const char* kSecondsFormat = "%Y-%m-%dT%H:%M:%S";
// Seven decimal places of a second are exactly one tick each, so a fraction read to
// kFractionDigits digits is added as ticks without scaling.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int kFractionDigits = 7;

// Being noreturn, it can end a branch that has no value to return, as at the end of ToScript.
[[noreturn]] void RaiseInvalid()
{
    RaiseKemraException("Invalid key/value type.");
}

// The outermost dictionary counts as level 1, and a level equal to the limit still passes. The
// check also ends the recursion for a script dictionary that contains itself.
void CheckNesting(int depth)
{
    if (depth > kMaxUserInfoNesting)
        RaiseInvalid();
}

Class* C(const char* name)
{
    return ClassFromFullName(name);
}

// BoxValue receives only an address, so T must have exactly the layout of the named class. That is
// why callers cast first, for example to int32_t for "System.Int32".
template<class T>
ScriptObject* Box(const char* className, T value)
{
    return BoxValue(C(className), &value);
}

// ---- members looked up by name ----

// `klass`'s member `name` of `params` parameters, else the explicit
// interface member `fallback`; a class with neither cannot be converted.
const Method* Member(Class* klass, const char* name, int32_t params, const char* fallback = nullptr)
{
    const Method* method = ClassGetMethod(klass, name, params);
    if (method == nullptr && fallback != nullptr)
        method = ClassGetMethod(klass, fallback, params);
    if (method == nullptr)
        RaiseInvalid();
    return method;
}

// Calls `method` on `target`; what it raises passes on to the calling script.
ScriptObject* Call(const Method* method, ScriptObject* target, std::initializer_list<ScriptObject*> arguments = {})
{
    // Room for two arguments, the most a caller here passes (key and value for Add). A call with
    // more needs a larger array.
    ScriptObject* args[2] = {};
    std::copy(arguments.begin(), arguments.end(), args);
    ScriptObject* exception = nullptr;
    ScriptObject* result = RuntimeInvokeConverted(method, target, args, int32_t(arguments.size()), &exception);
    // The exception is collected from the invocation and raised again here, so that no caller goes
    // on with a result that was never produced.
    if (exception != nullptr)
        Raise(static_cast<covane::Exception*>(exception));
    return result;
}

// T must be the member's real return type, as the boxed value is read as a T without a check. A
// null result counts as a failed conversion.
template<class T>
T CallFor(const Method* method, ScriptObject* target, std::initializer_list<ScriptObject*> arguments = {})
{
    ScriptObject* result = Call(method, target, arguments);
    if (result == nullptr)
        RaiseInvalid();
    return *static_cast<const T*>(UnboxValue(result));
}

// ---- dates: ISO 8601 text in UTC, fractions of a second kept ----

int64_t TicksOfDateText(const std::string& text)
{
    int64_t seconds = 0;
    int64_t fraction = 0;
    const char* rest = ReadDateTextSeconds(text.c_str(), kFractionDigits, seconds, fraction);
    // The remainder must be exactly "Z". Text with an offset such as "+02:00", or with anything
    // after the "Z", is refused.
    if (rest == nullptr || std::strcmp(rest, "Z") != 0)
        RaiseInvalid();
    return kUnixEpochTicks + seconds * kTicksPerSecond + fraction;
}

std::string DateTextOfTicks(int64_t ticks)
{
    int64_t sinceEpoch = ticks - kUnixEpochTicks;
    int64_t fraction = sinceEpoch % kTicksPerSecond;
    // The remainder is negative for times before 1970. One tick before the epoch gives -1, which
    // becomes 9999999; the line below then yields second -1, and the text is
    // 1969-12-31T23:59:59.9999999Z.
    if (fraction < 0)
        fraction += kTicksPerSecond;
    const std::time_t seconds = std::time_t((sinceEpoch - fraction) / kTicksPerSecond);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[48];
    size_t length = std::strftime(text, sizeof text, kSecondsFormat, &parts);
    if (fraction != 0)
    {
        // Padding to seven digits keeps the place value: 1 tick is written as ".0000001", and
        // 5000000 ticks as ".5000000", which is trimmed to ".5".
        length += size_t(std::snprintf(text + length, sizeof text - length, ".%07lld", static_cast<long long>(fraction)));
        // A nonzero fraction has a nonzero digit, so the loop stops before it reaches the point or
        // the seconds.
        while (text[length - 1] == '0')
            --length;
    }
    // Built from the length because the trimmed zeros are still in the buffer.
    return std::string(text, length) + "Z";
}

// ---- platform to script ----

ScriptObject* ToScript(const PropertyListValue& value, int depth);

// `depth` is this table's own level. Entries are converted with the same number, and ToScript adds
// one when an entry is itself a container.
HashtableObject* ToScriptTable(const PropertyListValue& dictionary, int depth)
{
    CheckNesting(depth);
    static Class* tableClass = C("System.Collections.Hashtable");
    auto* table = static_cast<HashtableObject*>(HashtableNew());
    const Method* add = Member(tableClass, "Add", 2);
    // An entry that converts to null is left out, key included. Whatever Add raises, as
    // Hashtable.Add does for a repeated key, leaves through Call.
    for (const PropertyListEntry& entry : dictionary.dictionary)
        if (ScriptObject* converted = ToScript(entry.second, depth))
            Call(add, table, {StringNew(entry.first.c_str()), converted});
    return table;
}

ListObject* NewObjectList()
{
    static Class* listClass = C(kObjectList);
    return ListNew(listClass);
}

const Method* ListAddMember(ListObject* list)
{
    return Member(list->m_Class, "Add", 1);
}

// The type code picks the script type and the field to read: `real` for 'd' and 'f', `integer` for
// the others. ToPlatform writes 'i', 'q', 'f' and 'd' for the same types, so those numbers keep
// their type both ways. An unlisted code gives null, which drops the entry and does not raise.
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
        // Checked before the list is made, with the level the elements are then converted at.
        CheckNesting(depth + 1);
        ListObject* list = NewObjectList();
        const Method* add = ListAddMember(list);
        for (const PropertyListValue& element : value.array)
            if (ScriptObject* converted = ToScript(element, depth + 1))
                Call(add, list, {converted});
        return list;
    }
    case PropertyListValue::kData:
    {
        // Data becomes a list of boxed bytes, which CollectionToPlatform recognises by its first
        // element and turns back into data. Empty data has no such element and comes back as an
        // empty array.
        ListObject* list = NewObjectList();
        const Method* add = ListAddMember(list);
        // The cast to uint8_t matters where char is signed: the byte 0xFF has to become 255, in a
        // one-byte value as System.Byte expects.
        for (char byte : value.text)
            Call(add, list, {Box("System.Byte", uint8_t(byte))});
        return list;
    }
    case PropertyListValue::kString: return StringNew(value.text.c_str());
    case PropertyListValue::kDate:
    {
        // Universal time, so that converting back (through ToUniversalTime)
        // gives the same instant whatever the local time zone.
        DateTime date = DateTime::FromTicks(TicksOfDateText(value.text), DateTime::kUtc);
        return BoxValue(C(DateTime::kScriptTypeName), &date);
    }
    case PropertyListValue::kNumber: return ToScriptNumber(value);
    case PropertyListValue::kBoolean: return Box("System.Boolean", value.boolean);
    case PropertyListValue::kNull: return nullptr;
    }
    // Reached only for a kind that no case above names.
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
    // Only string keys are accepted, and the key is tested before the value is converted.
    if (key == nullptr || key->m_Class->kind != kTypeString)
        RaiseInvalid();
    PropertyListValue converted;
    // False means a null value, and the entry is then left out without an error.
    if (ToPlatform(value, depth, converted))
        dictionary.dictionary.emplace_back(StringToUTF8(static_cast<String*>(key)), std::move(converted));
}

bool IsDictionary(ScriptObject* object)
{
    static Class* dictionaryInterface = C("System.Collections.IDictionary");
    return ObjectIsInstanceOf(object, dictionaryInterface);
}

bool IsCollection(ScriptObject* object)
{
    static Class* collectionInterface = C("System.Collections.ICollection");
    return ObjectIsInstanceOf(object, collectionInterface);
}

// A dictionary through its enumerator: GetEnumerator, MoveNext and the
// pair's key and value (public, else the explicit interface members).
PropertyListValue DictionaryToPlatform(ScriptObject* object, int depth)
{
    CheckNesting(depth);
    ScriptObject* enumerator = Call(Member(object->m_Class, "GetEnumerator", 0), object);
    if (enumerator == nullptr)
        RaiseInvalid();
    // Members are looked up on the enumerator's actual class, so any dictionary type works whose
    // enumerator offers them publicly or through the explicit interface.
    Class* enumeratorClass = enumerator->m_Class;
    const Method* moveNext = Member(enumeratorClass, "MoveNext", 0);
    const Method* getKey = Member(enumeratorClass, "get_Key", 0, "System.Collections.IDictionaryEnumerator.get_Key");
    const Method* getValue =
        Member(enumeratorClass, "get_Value", 0, "System.Collections.IDictionaryEnumerator.get_Value");
    PropertyListValue dictionary = EmptyDictionary();
    // MoveNext has to run before the first pair is read. The key and value calls may be evaluated
    // in either order; both read the pair it reached.
    while (CallFor<bool>(moveNext, enumerator))
        AddEntry(dictionary, Call(getKey, enumerator), Call(getValue, enumerator), depth);
    return dictionary;
}

bool IsByte(ScriptObject* element)
{
    return element != nullptr && element->m_Class == C("System.Byte");
}

uint8_t ByteOf(ScriptObject* element)
{
    // Once the first element has made the collection data, another type further on raises: a byte
    // 1 followed by an int 2 is refused. The reverse order fails too, in ToPlatform, which has no
    // branch for a single byte.
    if (!IsByte(element))
        RaiseInvalid();
    return *static_cast<const uint8_t*>(UnboxValue(element));
}

// A collection whose first element is a byte becomes data (every element a
// byte), any other an array of its converted elements in enumeration order.
PropertyListValue CollectionToPlatform(ScriptObject* object, int depth)
{
    CheckNesting(depth);
    Class* klass = object->m_Class;
    const int32_t count =
        CallFor<int32_t>(Member(klass, "get_Count", 0, "System.Collections.Generic.ICollection`1.get_Count"), object);
    PropertyListValue out;
    // An empty collection has no item 0 to ask for and becomes an empty array. A non-empty one
    // needs an indexer even when it holds no bytes, so a Queue with elements raises.
    if (count > 0)
    {
        const Method* getItem = Member(klass, "get_Item", 1, "System.Collections.Generic.IList`1.get_Item");
        if (IsByte(Call(getItem, object, {Box("System.Int32", int32_t(0))})))
        {
            out.kind = PropertyListValue::kData;
            for (int32_t i = 0; i < count; ++i)
                out.text.push_back(char(ByteOf(Call(getItem, object, {Box("System.Int32", i)}))));
            return out;
        }
    }
    out.kind = PropertyListValue::kArray;
    ScriptObject* enumerator =
        Call(Member(klass, "GetEnumerator", 0, "System.Collections.IEnumerable.GetEnumerator"), object);
    if (enumerator == nullptr)
        RaiseInvalid();
    const Method* moveNext = Member(enumerator->m_Class, "MoveNext", 0);
    const Method* current = Member(enumerator->m_Class, "get_Current", 0);
    while (CallFor<bool>(moveNext, enumerator))
    {
        PropertyListValue converted;
        // Null elements are skipped, so the array can be shorter than the collection and later
        // elements move up.
        if (ToPlatform(Call(current, enumerator), depth, converted))
            out.array.push_back(std::move(converted));
    }
    return out;
}

// The entry of a script array (this runtime's arrays have no members to
// look up), value types boxed.
ScriptObject* ArrayEntry(Array* array, size_t index)
{
    Class* element = array->m_Class->elementClass;
    void* address = ArrayElementAddress(array, index, ClassGetElementSize(element));
    // For a value type the slot holds the value itself, which has to be boxed before its class can
    // be tested. For a reference type the slot holds the pointer.
    return element->isValueType ? BoxValue(element, address) : *static_cast<ScriptObject**>(address);
}

// An array by the same rule as a collection.
PropertyListValue ArrayToPlatform(Array* array, int depth)
{
    CheckNesting(depth);
    const size_t count = ArrayLength(array);
    PropertyListValue out;
    // The test is on the element and not on the array's type: an object array that starts with a
    // boxed byte becomes data as well, while an empty byte array becomes an empty array.
    if (count > 0 && IsByte(ArrayEntry(array, 0)))
    {
        out.kind = PropertyListValue::kData;
        for (size_t i = 0; i < count; ++i)
            out.text.push_back(char(ByteOf(ArrayEntry(array, i))));
        return out;
    }
    out.kind = PropertyListValue::kArray;
    for (size_t i = 0; i < count; ++i)
    {
        PropertyListValue converted;
        if (ToPlatform(ArrayEntry(array, i), depth, converted))
            out.array.push_back(std::move(converted));
    }
    return out;
}

PropertyListValue DateToPlatform(ScriptObject* date)
{
    // DateTextOfTicks ends its text in "Z", so the ticks must be in universal time before they are
    // written.
    ScriptObject* universal = Call(Member(date->m_Class, "ToUniversalTime", 0), date);
    if (universal == nullptr)
        RaiseInvalid();
    PropertyListValue out;
    out.kind = PropertyListValue::kDate;
    out.text = DateTextOfTicks(CallFor<int64_t>(Member(universal->m_Class, "get_Ticks", 0), universal));
    return out;
}

// Answers false only for null and then leaves `out` untouched; callers use that to skip the entry.
bool ToPlatform(ScriptObject* value, int depth, PropertyListValue& out)
{
    if (value == nullptr)
        return false;
    // The order of the tests matters. Dictionaries usually are collections too and would lose
    // their keys if tested later, and arrays have to be caught before the collection branch, which
    // looks up members they lack. The scalar tests compare exact classes, so an enum or a
    // System.Int16 raises.
    Class* klass = value->m_Class;
    if (IsDictionary(value))
        out = DictionaryToPlatform(value, depth + 1);
    else if (klass->kind == kTypeSZArray)
        out = ArrayToPlatform(static_cast<Array*>(value), depth + 1);
    else if (IsCollection(value))
        out = CollectionToPlatform(value, depth + 1);
    else if (klass->kind == kTypeString)
        out = PropertyListValue::String(StringToUTF8(static_cast<String*>(value)));
    else if (klass == C(DateTime::kScriptTypeName))
        out = DateToPlatform(value);
    else if (klass == C("System.Int32"))
        out = PropertyListValue::Integer(*static_cast<const int32_t*>(UnboxValue(value)), 'i');
    else if (klass == C("System.Int64"))
        out = PropertyListValue::Integer(*static_cast<const int64_t*>(UnboxValue(value)), 'q');
    else if (klass == C("System.Single"))
        out = PropertyListValue::Real(*static_cast<const float*>(UnboxValue(value)), 'f');
    else if (klass == C("System.Double"))
        out = PropertyListValue::Real(*static_cast<const double*>(UnboxValue(value)), 'd');
    else if (klass == C("System.Boolean"))
        out = PropertyListValue::Boolean(*static_cast<const bool*>(UnboxValue(value)));
    else
        RaiseInvalid();
    return true;
}
}

ScriptingObjectPtr PlatformDictionaryToScriptHashtable(const PropertyListValue& dictionary)
{
    // User info that is absent or of another kind gives the script an empty table, not null and
    // not an exception.
    if (dictionary.kind != PropertyListValue::kDictionary)
        return HashtableNew();
    return ToScriptTable(dictionary, 1);
}

PropertyListValue ScriptDictionaryToPlatformDictionary(ScriptingObjectPtr dictionary)
{
    // Stricter than the other direction: null or an object that is no dictionary raises, so a
    // caller that means to clear the user info has to handle null itself.
    if (dictionary == nullptr || !IsDictionary(dictionary))
        RaiseInvalid();
    return DictionaryToPlatform(dictionary, 1);
}
