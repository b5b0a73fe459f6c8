#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"

// The base library's attribute classes that records use: their stored
// values, read back by the engine and by tests through these layouts.
namespace covane
{
// System.AttributeTargets, the usage declaration's bit set.
enum AttributeTargets : int32_t
{
    kTargetAssembly = 1,
    kTargetClass = 4,
    kTargetStruct = 8,
    kTargetEnum = 16,
    kTargetConstructor = 32,
    kTargetMethod = 64,
    kTargetProperty = 128,
    kTargetField = 256,
    kTargetInterface = 1024,
    kTargetParameter = 2048,
    kTargetGenericParameter = 16384,
    kTargetAll = 32767,
};

struct ObsoleteAttributeObject : Object
{
    String* message;
    bool error;
    static constexpr const char* kScriptTypeName = "System.ObsoleteAttribute";
    void Construct0() {}
    void Construct1(String* text) { message = text; }
    void Construct2(String* text, bool isError) { message = text; error = isError; }
    String* get_Message() { return message; }
    bool get_IsError() { return error; }
};

struct DefaultMemberAttributeObject : Object
{
    String* memberName;
    static constexpr const char* kScriptTypeName = "System.Reflection.DefaultMemberAttribute";
    void Construct(String* name) { memberName = name; }
    String* get_MemberName() { return memberName; }
};

// A derived record type the XML serializer accepts and writes where the
// marked base record is declared.
struct XmlIncludeAttributeObject : Object
{
    Object* type;  // System.Type
    static constexpr const char* kScriptTypeName = "System.Xml.Serialization.XmlIncludeAttribute";
    void Construct(Object* included) { type = included; }
    Object* get_Type() { return type; }
};

// The compilation symbol without which calls to the marked method are left out.
struct ConditionalAttributeObject : Object
{
    String* conditionString;
    static constexpr const char* kScriptTypeName = "System.Diagnostics.ConditionalAttribute";
    void Construct(String* symbol) { conditionString = symbol; }
    String* get_ConditionString() { return conditionString; }
};

struct AttributeUsageAttributeObject : Object
{
    int32_t validOn;
    bool allowMultiple;
    bool inherited;
    static constexpr const char* kScriptTypeName = "System.AttributeUsageAttribute";
    // Inherited unless a setting says otherwise, as the declaration's default.
    void Construct(int32_t targets) { validOn = targets; inherited = true; }
    int32_t get_ValidOn() { return validOn; }
    bool get_AllowMultiple() { return allowMultiple; }
    void set_AllowMultiple(bool value) { allowMultiple = value; }
    bool get_Inherited() { return inherited; }
    void set_Inherited(bool value) { inherited = value; }
};

struct EditorBrowsableAttributeObject : Object
{
    int32_t state;
    static constexpr const char* kScriptTypeName = "System.ComponentModel.EditorBrowsableAttribute";
    void Construct(int32_t value) { state = value; }
};

struct InternalsVisibleToAttributeObject : Object
{
    String* assemblyName;
    static constexpr const char* kScriptTypeName = "System.Runtime.CompilerServices.InternalsVisibleToAttribute";
    void Construct(String* name) { assemblyName = name; }
};

struct RuntimeCompatibilityAttributeObject : Object
{
    bool wrapNonExceptionThrows;
    static constexpr const char* kScriptTypeName = "System.Runtime.CompilerServices.RuntimeCompatibilityAttribute";
    void set_WrapNonExceptionThrows(bool value) { wrapNonExceptionThrows = value; }
    bool get_WrapNonExceptionThrows() { return wrapNonExceptionThrows; }
};

struct SecurityCriticalAttributeObject : Object
{
    int32_t scope;
    static constexpr const char* kScriptTypeName = "System.Security.SecurityCriticalAttribute";
    void Construct0() {}
    void Construct1(int32_t value) { scope = value; }
};

// The text of an enum value: the name of the static field holding it; for
// an enum marked with System.FlagsAttribute the names of its set bits joined
// by ", " (declaration order). The number when no name fits.
std::string EnumValueText(Class* enumClass, int64_t value);
}
