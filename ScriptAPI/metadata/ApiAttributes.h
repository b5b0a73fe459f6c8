#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"

// The engine assembly's own attribute classes that hold values: what their
// records store, read back by the script serializer and by game code.
namespace KemraEngine
{
// KemraEngine.Serialization.FormerlySerializedAsAttribute: a field's former
// name, under which stored data are also read.
struct FormerlySerializedAsAttribute : covane::Object
{
    covane::String* m_oldName;
    static constexpr const char* kScriptTypeName = "KemraEngine.Serialization.FormerlySerializedAsAttribute";
    void Construct(covane::String* oldName) { m_oldName = oldName; }
    covane::String* get_oldName() { return m_oldName; }
};

// KemraEngine.Internal.DefaultValueAttribute: an optional parameter's default
// as source text (held as an object).
struct DefaultValueAttribute : covane::Object
{
    covane::Object* DefaultValue;
    static constexpr const char* kScriptTypeName = "KemraEngine.Internal.DefaultValueAttribute";
    void Construct(covane::Object* value) { DefaultValue = value; }
    covane::Object* get_Value() { return DefaultValue; }
    // False for null or another kind; a null value equals only a null value;
    // otherwise the value's own equality.
    bool Equals(covane::Object* other);
    int32_t GetHashCode();
};

// KemraEngineInternal.ResultTypeRule.
enum class ResultTypeRule : int32_t
{
    ByFirstArgument = 0,
    BySecondArgument = 1,
    ArrayByFirstArgument = 2,
    SameAsFirstArgument = 3,
};

// KemraEngineInternal.ResultTypeRuleAttribute: the rule's name text.
struct ResultTypeRuleAttribute : covane::Object
{
    covane::String* m_Rule;
    static constexpr const char* kScriptTypeName = "KemraEngineInternal.ResultTypeRuleAttribute";
    void ConstructWithRule(int32_t rule);
    void ConstructWithText(covane::String* rule) { m_Rule = rule; }
    covane::String* ToString() { return m_Rule; }
};
// The name text of a rule value; "" for a value outside 0-3.
const char* ResultTypeRuleName(int32_t rule);

// KemraEngine.COVANEStructAlignmentAttribute: the alignment a value type is laid out with.
struct COVANEStructAlignmentAttribute : covane::Object
{
    int32_t Align;
    static constexpr const char* kScriptTypeName = "KemraEngine.COVANEStructAlignmentAttribute";
    void Construct() { Align = 1; }
};
}
