/*
 * Implements the value-holding attribute classes and describes them, together with a set of empty
 * marker attributes, to the script runtime. The method bodies come first; constexpr field and
 * method tables then feed the class registrations at the end. A default value held as a string is
 * compared and hashed by its characters, other objects by their address. A result type rule is
 * reduced to its name text on construction, so later reads deal with a string and not with the
 * enum.
 */
#include "ScriptAPI/metadata/ApiAttributes.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "ScriptAPI/core/EngineAssembly.h"

namespace KemraEngine
{
using namespace covane;

// Checks run from cheap to specific: the kind of the other object, then a null value, then strings
// by content. What is left is compared by reference, so two separately boxed 5s are unequal here.
bool DefaultValueAttribute::Equals(Object* other)
{
    // Function-local static: the class is looked up by name on the first call and the pointer is
    // reused afterwards.
    static Class* kind = ClassFromFullName(kScriptTypeName);
    if (other == nullptr || !ObjectIsInstanceOf(other, kind))
        return false;
    Object* otherValue = static_cast<DefaultValueAttribute*>(other)->DefaultValue;
    // Must come before the class of DefaultValue is asked for below; from there on DefaultValue is
    // known to be non-null.
    if (DefaultValue == nullptr)
        return otherValue == nullptr;
    static Class* stringClass = ClassFromFullName("System.String");
    if (ObjectGetClass(DefaultValue) == stringClass)
        return ObjectGetClass(otherValue) == stringClass &&
            StringEquals(static_cast<String*>(DefaultValue), static_cast<String*>(otherValue));
    return DefaultValue == otherValue;
}

int32_t DefaultValueAttribute::GetHashCode()
{
    static Class* stringClass = ClassFromFullName("System.String");
    if (DefaultValue == nullptr)
        return static_cast<int32_t>(reinterpret_cast<uintptr_t>(this) >> 4);
    // Matches the reference comparison in Equals: the same object gives the same hash. The shift
    // drops the low four address bits, so 0x12340 gives 0x1234.
    if (ObjectGetClass(DefaultValue) != stringClass)
        return static_cast<int32_t>(reinterpret_cast<uintptr_t>(DefaultValue) >> 4);
    // Equal texts hash alike, as equality compares them by text.
    const String* text = static_cast<String*>(DefaultValue);
    // FNV-1a constants, applied to whole characters and not to bytes. The arithmetic is unsigned
    // so that overflow wraps; an empty text skips the loop and returns the start value,
    // -2128831035 once cast.
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < StringLength(text); ++i)
        hash = (hash ^ StringChars(text)[i]) * 16777619u;
    return static_cast<int32_t>(hash);
}

const char* ResultTypeRuleName(int32_t rule)
{
    // Indexed by the numeric value of ResultTypeRule, so the order must follow the enum. A new
    // rule needs an entry here and a higher bound in the check below.
    static const char* const kNames[] = {"ByFirstArgument", "BySecondArgument", "ArrayByFirstArgument",
        "SameAsFirstArgument"};
    return rule >= 0 && rule < 4 ? kNames[rule] : "";
}

// Leaves the same state as ConstructWithText: 2 is stored as "ArrayByFirstArgument", which
// ToString then returns.
void ResultTypeRuleAttribute::ConstructWithRule(int32_t rule)
{
    m_Rule = StringNew(ResultTypeRuleName(rule));
}

namespace
{
constexpr uint32_t kSealedAttribute = kTypePublic | kTypeSealed;

// Fixes the base class and flags shared by the attributes below. The size must cover the whole
// object; markers pass sizeof(Object) because they add no fields.
constexpr ClassDef DeclareAttribute(const char* nameSpace, const char* name, size_t size)
{
    return DeclareEngineClass(nameSpace, name, "System.Attribute", kSealedAttribute, size);
}

constexpr FieldDef kFormerlyFields[] = {COVANE_FIELD(FormerlySerializedAsAttribute, m_oldName, kFieldPrivate)};
constexpr MethodDef kFormerlyMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FormerlySerializedAsAttribute::Construct, kMethodPublic),
    COVANE_METHOD(FormerlySerializedAsAttribute, get_oldName, kMethodPublic),
};
KEMRA_ENGINE_CLASS(FormerlySerializedAsAttribute, With(DeclareAttribute("KemraEngine.Serialization",
    "FormerlySerializedAsAttribute", sizeof(FormerlySerializedAsAttribute)), kFormerlyFields, kFormerlyMethods))

constexpr FieldDef kDefaultValueFields[] = {COVANE_FIELD_TYPED(DefaultValueAttribute, DefaultValue, "System.Object", kFieldPrivate)};
constexpr MethodDef kDefaultValueMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &DefaultValueAttribute::Construct, kMethodPublic),
    COVANE_METHOD(DefaultValueAttribute, get_Value, kMethodPublic),
    COVANE_METHOD(DefaultValueAttribute, Equals, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(DefaultValueAttribute, GetHashCode, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(DefaultValueAttribute, With(DeclareAttribute("KemraEngine.Internal", "DefaultValueAttribute",
    sizeof(DefaultValueAttribute)), kDefaultValueFields, kDefaultValueMethods))

KEMRA_ENGINE_ENUM(ResultTypeRule, "KemraEngineInternal", "ResultTypeRule")
constexpr const char* const kRuleParams[] = {"KemraEngineInternal.ResultTypeRule"};
constexpr FieldDef kResultTypeRuleFields[] = {COVANE_FIELD(ResultTypeRuleAttribute, m_Rule, kFieldPrivate)};
// Two constructors share the name ".ctor". The C++ one for the rule takes a plain int32_t, so its
// definition is edited in a lambda to name the enum as its parameter type.
constexpr MethodDef kResultTypeRuleMethods[] = {
    [] {
        MethodDef def = COVANE_METHOD_NAMED(".ctor", &ResultTypeRuleAttribute::ConstructWithRule, kMethodPublic);
        def.paramTypes = kRuleParams;
        return def;
    }(),
    COVANE_METHOD_NAMED(".ctor", &ResultTypeRuleAttribute::ConstructWithText, kMethodPublic),
    COVANE_METHOD(ResultTypeRuleAttribute, ToString, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(ResultTypeRuleAttribute, With(DeclareAttribute("KemraEngineInternal", "ResultTypeRuleAttribute",
    sizeof(ResultTypeRuleAttribute)), kResultTypeRuleFields, kResultTypeRuleMethods))

constexpr FieldDef kAlignmentFields[] = {COVANE_FIELD(COVANEStructAlignmentAttribute, Align, kFieldPublic)};
constexpr MethodDef kAlignmentMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &COVANEStructAlignmentAttribute::Construct, kMethodPublic)};
KEMRA_ENGINE_CLASS(COVANEStructAlignmentAttribute, With(DeclareAttribute("KemraEngine", "COVANEStructAlignmentAttribute",
    sizeof(COVANEStructAlignmentAttribute)), kAlignmentFields, kAlignmentMethods))

// Markers: they hold nothing and their constructors do nothing.
KEMRA_ENGINE_CLASS(SerializeField, DeclareAttribute("KemraEngine", "SerializeField", sizeof(Object)))
KEMRA_ENGINE_CLASS(InternalCallAttribute, DeclareAttribute("KemraEngine", "InternalCallAttribute", sizeof(Object)))
KEMRA_ENGINE_CLASS(EngineCalledAttribute, DeclareAttribute("KemraEngine", "EngineCalledAttribute", sizeof(Object)))
KEMRA_ENGINE_CLASS(EngineUsedTypeAttribute, DeclareAttribute("KemraEngine", "EngineUsedTypeAttribute", sizeof(Object)))
KEMRA_ENGINE_CLASS(FilledByEngineAttribute, DeclareAttribute("KemraEngine", "FilledByEngineAttribute", sizeof(Object)))
KEMRA_ENGINE_CLASS(DefaultsOverloadAttribute, DeclareAttribute("KemraEngine.Internal", "DefaultsOverloadAttribute",
    sizeof(Object)))
}
}
