#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"

// Attribute records: the custom attributes of an assembly, its classes,
// fields, methods, parameters and properties, with constructor arguments and
// named settings.
//
// Records are declared in constant tables of rows (AttributeRow), each naming
// its element by owner and member, entered by an AttributeTableRegistrar
// like class tables. The presence lists of the class, field and method rows
// (`attributes` in ClassDef, FieldDef, MethodDef) are records without
// arguments, first in their element's order. Rows whose element is not
// registered are kept but applied to nothing (AttributeRowIsApplied), so a
// table can list records of classes that do not exist yet.
//
// An element's set of instances is built on its first request: one instance
// of each record's kind in declaration order, made without a constructor;
// then each constructor runs with its record's arguments and the settings are
// applied. The set is installed by one compare-and-swap (a thread that loses
// the race drops its own instances) and kept for the life of the process, so
// a second request answers the same instances. Sets never asked for are
// never built.
//
// Thread safety: the tables are applied once, under a mutex, on the first
// query of any kind; afterwards records are read-only and sets install
// without locks. Building a set runs script code and needs an attached thread.
namespace covane
{
enum AttributeValueKind : uint8_t
{
    kAttributeValueString = 1,
    kAttributeValueInt32,
    kAttributeValueBool,
    kAttributeValueDouble,
    kAttributeValueType,  // `text`: the type's full name; passed as its System.Type
    kAttributeValueEnum,  // `text`: the enum's full name; `integer`: the value
    kAttributeValueNull,  // a null reference
};

struct AttributeValue
{
    AttributeValueKind kind;
    const char* text;
    int64_t integer;
    double real;
};

constexpr AttributeValue AttributeString(const char* text) { return {kAttributeValueString, text, 0, 0.0}; }
constexpr AttributeValue AttributeInt32(int32_t value) { return {kAttributeValueInt32, nullptr, value, 0.0}; }
constexpr AttributeValue AttributeBool(bool value) { return {kAttributeValueBool, nullptr, value ? 1 : 0, 0.0}; }
constexpr AttributeValue AttributeDouble(double value) { return {kAttributeValueDouble, nullptr, 0, value}; }
constexpr AttributeValue AttributeType(const char* fullName) { return {kAttributeValueType, fullName, 0, 0.0}; }
constexpr AttributeValue AttributeEnum(const char* enumFullName, int32_t value)
{
    return {kAttributeValueEnum, enumFullName, value, 0.0};
}
constexpr AttributeValue AttributeNull() { return {kAttributeValueNull, nullptr, 0, 0.0}; }

// A named setting: a field of the kind (or a base), else its property setter.
struct AttributeSetting
{
    const char* name;
    AttributeValue value;
};

constexpr int32_t kAttributeMaxArguments = 3;
constexpr int32_t kAttributeMaxSettings = 2;

struct AttributeRecord
{
    const char* kind;  // the attribute class's full name
    int32_t argumentCount;
    AttributeValue arguments[kAttributeMaxArguments];
    int32_t settingCount;
    AttributeSetting settings[kAttributeMaxSettings];
};

template<class... Values>
constexpr AttributeRecord Record(const char* kind, Values... values)
{
    static_assert(sizeof...(Values) <= kAttributeMaxArguments, "a record takes at most three arguments");
    AttributeRecord record{};
    record.kind = kind;
    const AttributeValue list[] = {values..., AttributeNull()};
    for (size_t i = 0; i < sizeof...(Values); ++i)
        record.arguments[i] = list[i];
    record.argumentCount = static_cast<int32_t>(sizeof...(Values));
    return record;
}

constexpr AttributeRecord WithSetting(AttributeRecord record, const char* name, AttributeValue value)
{
    record.settings[record.settingCount++] = AttributeSetting{name, value};
    return record;
}

enum AttributeTarget : uint8_t
{
    kAttributeOnAssembly = 1,
    kAttributeOnClass,
    kAttributeOnField,
    kAttributeOnMethod,
    kAttributeOnParameter,
    kAttributeOnProperty,
};

// One record on one element. `owner` is the assembly's file name or the
// class's full name; `member` the field or property name, or the method:
// "Name" for the first of that name, "Name(System.Int32,System.String)" for
// one overload. `parameter` indexes a method's parameters.
struct AttributeRow
{
    AttributeTarget target;
    const char* owner;
    const char* member;
    int32_t parameter;
    AttributeRecord record;
};

constexpr AttributeRow OnAssembly(const char* assembly, AttributeRecord record)
{
    return {kAttributeOnAssembly, assembly, nullptr, -1, record};
}
constexpr AttributeRow OnClass(const char* owner, AttributeRecord record) { return {kAttributeOnClass, owner, nullptr, -1, record}; }
constexpr AttributeRow OnField(const char* owner, const char* field, AttributeRecord record)
{
    return {kAttributeOnField, owner, field, -1, record};
}
constexpr AttributeRow OnMethod(const char* owner, const char* method, AttributeRecord record)
{
    return {kAttributeOnMethod, owner, method, -1, record};
}
constexpr AttributeRow OnParameter(const char* owner, const char* method, int32_t parameter, AttributeRecord record)
{
    return {kAttributeOnParameter, owner, method, parameter, record};
}
constexpr AttributeRow OnProperty(const char* owner, const char* property, AttributeRecord record)
{
    return {kAttributeOnProperty, owner, property, -1, record};
}

// Enters one table; one static registrar per table, as for classes.
class AttributeTableRegistrar
{
public:
    template<size_t N>
    explicit AttributeTableRegistrar(const AttributeRow (&rows)[N]) : AttributeTableRegistrar(rows, N)
    {
    }
    AttributeTableRegistrar(const AttributeRow* rows, size_t count);
    const AttributeRow* m_Rows;
    size_t m_Count;
    AttributeTableRegistrar* m_Next;
};

// A record given to every method `applies` accepts, for a kind whose members
// another registry already names (the internal-call marks: the members the
// call table registers). Applied with the tables, after them, so a method's
// declared records come first. One static registrar per rule.
class AttributeMethodRuleRegistrar
{
public:
    AttributeMethodRuleRegistrar(const AttributeRecord& record, bool (*applies)(const Method& method));
    AttributeRecord m_Record;
    bool (*m_Applies)(const Method& method);
    AttributeMethodRuleRegistrar* m_Next;
};

// The records of one element and its cached set. Opaque to callers.
struct AttributeElement;

// An element's records; null when it has none.
const AttributeElement* GetAssemblyAttributes(const Image* image);
const AttributeElement* GetClassAttributes(const Class* klass);
const AttributeElement* GetFieldAttributes(const Field* field);
const AttributeElement* GetMethodAttributes(const Method* method);
const AttributeElement* GetParameterAttributes(const Method* method, int32_t parameter);
const AttributeElement* GetPropertyAttributes(const Class* klass, const char* property);

int32_t AttributeRecordCount(const AttributeElement* element);
// Null past the end. A presence record's `kind` is its class's full name.
const AttributeRecord* AttributeRecordAt(const AttributeElement* element, int32_t index);
Class* AttributeKindAt(const AttributeElement* element, int32_t index);
// Whether a record of `kind` or a subclass is on the element.
bool ElementHasAttribute(const AttributeElement* element, const Class* kind);

// The element's set, built on first request (System.Attribute[]; an empty
// array for no element). Null with `*exception` set when a constructor
// threw; nothing is cached then, and the next request tries again.
Array* GetAttributeSet(const AttributeElement* element, Object** exception);
// The set's instances of `kind` and its subclasses (all for null), in order,
// appended to `out`. The instances live as long as the process; `out` is not
// scanned and needs not keep them. False with `*exception` set as above.
bool GetAttributesOfKind(const AttributeElement* element, const Class* kind, MetaVector<Object*>& out,
    Object** exception);
// A class's records of `kind` (all for null); with `inherit` those of its
// base classes too, of kinds declared inherited, and of a kind that does not
// allow several records only while the nearer classes have none.
bool GetClassAttributesOfKind(const Class* klass, const Class* kind, bool inherit, MetaVector<Object*>& out,
    Object** exception);

// A method's records of `kind` (all for null), in order; with `inherit`, for
// a virtual method, those of the base definitions it overrides too (the
// nearest first), under the same rules as a class's base classes.
bool GetMethodAttributesOfKind(const Method* method, const Class* kind, bool inherit, MetaVector<Object*>& out,
    Object** exception);

// An attribute class's usage declaration, from its own records (or its
// nearest base's): the valid targets (the bit set of AttributeTargets),
// allow-multiple (false by default) and inherited (true by default).
struct AttributeUsage
{
    int32_t validOn;
    bool allowMultiple;
    bool inherited;
};
AttributeUsage GetAttributeUsage(const Class* kind);

// Whether the row found its element when the tables were applied.
bool AttributeRowIsApplied(const AttributeRow* row);
// Every registered row, for tests that check a table against the classes present.
void ForEachAttributeRow(void (*visit)(const AttributeRow& row, void* user), void* user);

namespace detail
{
// Applies the tables once; called by every query above and by the presence
// queries of Metadata.h.
void EnsureAttributeRecords();
}
}

// A table's registration: `rows` is a `const AttributeRow[]` in the same file.
#define COVANE_REGISTER_ATTRIBUTES(id, rows) static ::covane::AttributeTableRegistrar s_AttributeTable_##id(rows);
// A method rule's registration: `applies` is a function of the same file.
#define COVANE_REGISTER_METHOD_ATTRIBUTE_RULE(id, record, applies) \
    static ::covane::AttributeMethodRuleRegistrar s_AttributeRule_##id(record, applies);
