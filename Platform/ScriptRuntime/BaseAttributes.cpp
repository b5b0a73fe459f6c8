/*
 * Declares the metadata of a set of built-in attribute classes, and of the AttributeTargets enum,
 * in mscorlib.dll, and turns enum values into text. Constant field and method tables bind each
 * script class to its native object struct. COVANE_BASE_ATTRIBUTE combines them into a ClassDef
 * and registers it during static initialization, so this part has no call order of its own.
 * EnumValueText works on linked classes instead: it reads the enum's static fields through
 * StaticValue and depends on FlagsAttribute, declared here, to decide whether a value may be split
 * into several names.
 */
#include "Platform/ScriptRuntime/BaseAttributes.h"

#include <cstring>
#include <string>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"

namespace covane
{
namespace
{
constexpr const char* kCorlib = "mscorlib.dll";
// Shared by every class made with DeclareAttribute. Being sealed, none of them can serve as a base
// for another attribute class.
constexpr uint32_t kSealedAttribute = kTypePublic | kTypeSealed | kTypeSerializable;

// Fixes the assembly, the base class and the flags, so a caller gives only the name and the
// instance size. The size covers the whole object with its header, which is why markers without
// fields pass sizeof(Object) and not zero.
constexpr ClassDef DeclareAttribute(const char* nameSpace, const char* name, size_t size)
{
    return DeclareClass(kCorlib, nameSpace, name, "System.Attribute", kSealedAttribute, size);
}

// The id names both the constant (k plus the id) and the registration, so it must be unique in
// this file. The definition is variadic so that commas outside parentheses don't split it. As the
// ClassDef is constexpr, it is complete before any static constructor runs, whatever the order of
// the files.
#define COVANE_BASE_ATTRIBUTE(id, ...)       \
    constexpr ClassDef k##id = __VA_ARGS__;  \
    COVANE_REGISTER_CLASS(id, k##id)

constexpr FieldDef kObsoleteFields[] = {
    COVANE_FIELD(ObsoleteAttributeObject, message, kFieldPrivate),
    COVANE_FIELD(ObsoleteAttributeObject, error, kFieldPrivate),
};
// The constructors need separate C++ names, but script metadata knows each as ".ctor", so the name
// is given explicitly and the overloads differ only by their parameters.
constexpr MethodDef kObsoleteMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ObsoleteAttributeObject::Construct0, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &ObsoleteAttributeObject::Construct1, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &ObsoleteAttributeObject::Construct2, kMethodPublic),
    COVANE_METHOD(ObsoleteAttributeObject, get_Message, kMethodPublic),
    COVANE_METHOD(ObsoleteAttributeObject, get_IsError, kMethodPublic),
};
// The size comes from the same struct that the field table names, so a member added to the struct
// enlarges the script instance too.
COVANE_BASE_ATTRIBUTE(ObsoleteAttribute, With(DeclareAttribute("System", "ObsoleteAttribute",
    sizeof(ObsoleteAttributeObject)), kObsoleteFields, kObsoleteMethods))

constexpr FieldDef kDefaultMemberFields[] = {COVANE_FIELD(DefaultMemberAttributeObject, memberName, kFieldPrivate)};
constexpr MethodDef kDefaultMemberMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &DefaultMemberAttributeObject::Construct, kMethodPublic),
    COVANE_METHOD(DefaultMemberAttributeObject, get_MemberName, kMethodPublic),
};
COVANE_BASE_ATTRIBUTE(DefaultMemberAttribute, With(DeclareAttribute("System.Reflection", "DefaultMemberAttribute",
    sizeof(DefaultMemberAttributeObject)), kDefaultMemberFields, kDefaultMemberMethods))

COVANE_BASE_ATTRIBUTE(AttributeTargetsEnum, [] {
    // An immediately invoked lambda lets the definition be adjusted after DeclareClass and still
    // be a constant. The instance is a header followed by one 32-bit value.
    ClassDef def = DeclareClass(kCorlib, "System", "AttributeTargets", "System.Enum", kTypePublic | kTypeSealed,
        kObjectHeaderSize + sizeof(int32_t));
    // The underlying type must agree with the sizeof(int32_t) used for the size above; change both
    // together.
    def.elementType = "System.Int32";
    return def;
}())
constexpr const char* const kUsageParams[] = {"System.AttributeTargets"};
constexpr FieldDef kUsageFields[] = {
    COVANE_FIELD(AttributeUsageAttributeObject, validOn, kFieldPrivate),
    COVANE_FIELD(AttributeUsageAttributeObject, allowMultiple, kFieldPrivate),
    COVANE_FIELD(AttributeUsageAttributeObject, inherited, kFieldPrivate),
};
// The setters serve records with named settings: AllowMultiple and Inherited are set through them
// after the constructor has taken the targets.
constexpr MethodDef kUsageMethods[] = {
    [] {
        MethodDef def = COVANE_METHOD_NAMED(".ctor", &AttributeUsageAttributeObject::Construct, kMethodPublic);
        // Gives the parameter the enum type in the metadata. The list needs one entry per
        // constructor parameter, in order, and sits at namespace scope so that it outlives this
        // lambda.
        def.paramTypes = kUsageParams;
        return def;
    }(),
    COVANE_METHOD(AttributeUsageAttributeObject, get_ValidOn, kMethodPublic),
    COVANE_METHOD(AttributeUsageAttributeObject, get_AllowMultiple, kMethodPublic),
    COVANE_METHOD(AttributeUsageAttributeObject, set_AllowMultiple, kMethodPublic),
    COVANE_METHOD(AttributeUsageAttributeObject, get_Inherited, kMethodPublic),
    COVANE_METHOD(AttributeUsageAttributeObject, set_Inherited, kMethodPublic),
};
COVANE_BASE_ATTRIBUTE(AttributeUsageAttribute, With(DeclareAttribute("System", "AttributeUsageAttribute",
    sizeof(AttributeUsageAttributeObject)), kUsageFields, kUsageMethods))

constexpr FieldDef kEditorBrowsableFields[] = {COVANE_FIELD(EditorBrowsableAttributeObject, state, kFieldPrivate)};
constexpr MethodDef kEditorBrowsableMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &EditorBrowsableAttributeObject::Construct, kMethodPublic)};
COVANE_BASE_ATTRIBUTE(EditorBrowsableAttribute, With(DeclareAttribute("System.ComponentModel", "EditorBrowsableAttribute",
    sizeof(EditorBrowsableAttributeObject)), kEditorBrowsableFields, kEditorBrowsableMethods))

constexpr FieldDef kInternalsVisibleFields[] = {COVANE_FIELD(InternalsVisibleToAttributeObject, assemblyName, kFieldPrivate)};
constexpr MethodDef kInternalsVisibleMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &InternalsVisibleToAttributeObject::Construct, kMethodPublic)};
COVANE_BASE_ATTRIBUTE(InternalsVisibleToAttribute, With(DeclareAttribute("System.Runtime.CompilerServices",
    "InternalsVisibleToAttribute", sizeof(InternalsVisibleToAttributeObject)), kInternalsVisibleFields, kInternalsVisibleMethods))

constexpr FieldDef kRuntimeCompatibilityFields[] = {
    COVANE_FIELD(RuntimeCompatibilityAttributeObject, wrapNonExceptionThrows, kFieldPrivate)};
// Unlike the other attributes here that have fields, this one lists no constructor; its value
// arrives through the setter, as a named setting.
constexpr MethodDef kRuntimeCompatibilityMethods[] = {
    COVANE_METHOD(RuntimeCompatibilityAttributeObject, set_WrapNonExceptionThrows, kMethodPublic),
    COVANE_METHOD(RuntimeCompatibilityAttributeObject, get_WrapNonExceptionThrows, kMethodPublic),
};
COVANE_BASE_ATTRIBUTE(RuntimeCompatibilityAttribute, With(DeclareAttribute("System.Runtime.CompilerServices",
    "RuntimeCompatibilityAttribute", sizeof(RuntimeCompatibilityAttributeObject)), kRuntimeCompatibilityFields,
    kRuntimeCompatibilityMethods))

constexpr FieldDef kSecurityCriticalFields[] = {COVANE_FIELD(SecurityCriticalAttributeObject, scope, kFieldPrivate)};
constexpr MethodDef kSecurityCriticalMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &SecurityCriticalAttributeObject::Construct0, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &SecurityCriticalAttributeObject::Construct1, kMethodPublic),
};
COVANE_BASE_ATTRIBUTE(SecurityCriticalAttribute, With(DeclareAttribute("System.Security", "SecurityCriticalAttribute",
    sizeof(SecurityCriticalAttributeObject)), kSecurityCriticalFields, kSecurityCriticalMethods))

constexpr FieldDef kXmlIncludeFields[] = {COVANE_FIELD(XmlIncludeAttributeObject, type, kFieldPrivate)};
constexpr MethodDef kXmlIncludeMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &XmlIncludeAttributeObject::Construct, kMethodPublic),
    COVANE_METHOD(XmlIncludeAttributeObject, get_Type, kMethodPublic),
};
COVANE_BASE_ATTRIBUTE(XmlIncludeAttribute, With(DeclareAttribute("System.Xml.Serialization", "XmlIncludeAttribute",
    sizeof(XmlIncludeAttributeObject)), kXmlIncludeFields, kXmlIncludeMethods))

constexpr FieldDef kConditionalFields[] = {
    COVANE_FIELD(ConditionalAttributeObject, conditionString, kFieldPrivate)};
constexpr MethodDef kConditionalMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ConditionalAttributeObject::Construct, kMethodPublic),
    COVANE_METHOD(ConditionalAttributeObject, get_ConditionString, kMethodPublic),
};
COVANE_BASE_ATTRIBUTE(ConditionalAttribute, With(DeclareAttribute("System.Diagnostics", "ConditionalAttribute",
    sizeof(ConditionalAttributeObject)), kConditionalFields, kConditionalMethods))

// Markers: they hold nothing.
COVANE_BASE_ATTRIBUTE(DebuggerHiddenAttribute, DeclareAttribute("System.Diagnostics", "DebuggerHiddenAttribute",
    sizeof(Object)))
COVANE_BASE_ATTRIBUTE(ParamArrayAttribute, DeclareAttribute("System", "ParamArrayAttribute", sizeof(Object)))
COVANE_BASE_ATTRIBUTE(FlagsAttribute, DeclareAttribute("System", "FlagsAttribute", sizeof(Object)))
COVANE_BASE_ATTRIBUTE(CompilerGeneratedAttribute, DeclareAttribute("System.Runtime.CompilerServices",
    "CompilerGeneratedAttribute", sizeof(Object)))
COVANE_BASE_ATTRIBUTE(ExtensionAttribute, DeclareAttribute("System.Runtime.CompilerServices", "ExtensionAttribute",
    sizeof(Object)))
COVANE_BASE_ATTRIBUTE(UnverifiableCodeAttribute, DeclareAttribute("System.Security", "UnverifiableCodeAttribute",
    sizeof(Object)))

int64_t StaticValue(const Field& field)
{
    // The width comes from the field's type, so enums with 1, 2, 4 or 8 byte values share this one
    // reader. Any other size yields 0. The caller must have checked that staticAddress is not
    // null.
    const size_t size = ClassGetValueSize(field.type->klass);
    int64_t value = 0;
    // Narrow values are read as signed and widened with their sign: a single byte 0xFF gives -1,
    // not 255. A value compared with the result must have been widened the same way.
    if (size == 1)
        value = *static_cast<const int8_t*>(field.staticAddress);
    else if (size == 2)
        value = *static_cast<const int16_t*>(field.staticAddress);
    else if (size == 4)
        value = *static_cast<const int32_t*>(field.staticAddress);
    else if (size == 8)
        value = *static_cast<const int64_t*>(field.staticAddress);
    return value;
}
}

namespace detail
{
// Empty on purpose: a call from another file makes the linker take this object file out of a
// static library, and with it the static registrars above, which nothing else may refer to.
void LinkBaseAttributes()
{
}
}

// Tries an exact member first, then a combination of flags, then the decimal number. With members
// A=1, B=2 and C=4 on a flags enum, 2 gives "B", 5 gives "A, C" and 9 gives "9", since no member
// covers bit 8.
std::string EnumValueText(Class* enumClass, int64_t value)
{
    if (enumClass == nullptr || !enumClass->isEnum)
        return std::to_string(value);
    // The first match in field order wins when several members share a value. The static test
    // skips the instance field that holds an enum's own value, and the address test must come
    // before StaticValue, which dereferences it.
    for (const Field& field : enumClass->fields)
        if (field.IsStatic() && field.staticAddress != nullptr && StaticValue(field) == value)
            return field.name;
    // Zero has to leave here: no bits would be collected below, covered would equal value, and the
    // result would be an empty string.
    if (!ClassHasAttribute(enumClass, ClassFromFullName("System.FlagsAttribute")) || value == 0)
        return std::to_string(value);
    std::string text;
    // Union of the bits of the members named so far. Only members lying wholly within value are
    // added, so it never holds a bit that value lacks.
    int64_t covered = 0;
    for (const Field& field : enumClass->fields)
    {
        if (!field.IsStatic() || field.staticAddress == nullptr)
            continue;
        const int64_t bits = StaticValue(field);
        // A zero member would pass the mask test for every value and so appear in every list.
        // Comparing with bits, not with zero, demands all bits of a member: a member of 6 is not
        // part of 5, though they share bit 4.
        if (bits == 0 || (value & bits) != bits)
            continue;
        text += text.empty() ? "" : ", ";
        text += field.name;
        covered |= bits;
    }
    // A partial list is dropped whole, so leftover bits are never lost silently: for 9 the text
    // "A" was built, but covered is 1, and the number is returned.
    return covered == value ? text : std::to_string(value);
}
}
