/*
 * Registers the base library's script classes from compile-time definitions and supplies native
 * code behind them: generic lists and dictionaries, delegates, the domain's unhandled-exception
 * event and reflection type objects. Script calls enter through thunks, which open a FrameScope,
 * turn argument slots into element addresses and pass them to functions that native code can also
 * call directly; results go back boxed. Lists and dictionaries share GrowArray, KeysEqual and the
 * version counter their enumerators compare, so code that changes the contents must raise it.
 * Delegate chains are linked newest first but run oldest first.
 */
#include "Platform/ScriptRuntime/CoreLibrary.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Hashtable.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/RuntimeThread.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/ScriptRuntime/StringFormat.h"
#include "Platform/ScriptRuntime/TypeInitializer.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Mutex.h"

namespace covane
{
// Backs the static field listed in the List`1 field table. The list functions below do not read
// it: a list without elements may have a null `_items`, which GrowArray and ListClear allow for.
Array* ListObject::_emptyArray = nullptr;

void Thread::Sleep(int32_t milliseconds)
{
    // Checked before the conversion to a duration; -1 raises like other negative counts, so this
    // call offers no endless sleep.
    if (milliseconds < 0)
        RaiseNew("System", "ArgumentOutOfRangeException", "Number must be non-negative.");
    // Zero offers the processor to another thread instead of asking for a sleep of no length.
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace
{
constexpr const char* kCorlib = "mscorlib.dll";
constexpr uint32_t kPublicClass = kTypePublic | kTypeSerializable;
constexpr uint32_t kSealedClass = kTypePublic | kTypeSealed | kTypeSerializable;
constexpr uint32_t kAbstractClass = kTypePublic | kTypeAbstract | kTypeSerializable;
constexpr uint32_t kInterface = kTypePublic | kTypeInterface | kTypeAbstract;
// For methods an interface declares without a native function. A call has to be resolved to the
// implementing class's method before it can run.
constexpr uint32_t kAbstractMethod = kMethodPublic | kMethodVirtual | kMethodAbstract;

// Fixes the assembly name for the classes registered here. The parent is given by full name, not
// by pointer, so a definition can be a constant built before any class exists. `size` is that of
// the whole object, header included.
constexpr ClassDef Declare(const char* nameSpace, const char* name, const char* parent, uint32_t flags, size_t size,
    TypeKind kind = TypeKind(0))
{
    return DeclareClass(kCorlib, nameSpace, name, parent, flags, size, kind);
}

// Defines the constant k<id> and registers it, so an id must be unique here and must not produce
// the name of another constant. The definition is variadic so that commas outside parentheses in
// it survive the macro.
#define COVANE_CORE(id, ...)                    \
    constexpr ClassDef k##id = __VA_ARGS__;     \
    COVANE_REGISTER_CLASS(id, k##id)

// ---- System.Object, value types, primitives ----
COVANE_CORE(Object, Declare("System", "Object", nullptr, kPublicClass, sizeof(Object), kTypeObject))
COVANE_CORE(ValueType, Declare("System", "ValueType", "System.Object", kAbstractClass, sizeof(Object), kTypeClass))
COVANE_CORE(Enum, Declare("System", "Enum", "System.ValueType", kAbstractClass, sizeof(Object), kTypeClass))

#define COVANE_PRIMITIVE(id, name, size, kind) \
    COVANE_CORE(id, Declare("System", name, "System.ValueType", kSealedClass, kObjectHeaderSize + (size), kind))
COVANE_PRIMITIVE(Void, "Void", 0, kTypeVoid)
COVANE_PRIMITIVE(Boolean, "Boolean", 1, kTypeBoolean)
COVANE_PRIMITIVE(Char, "Char", 2, kTypeChar)
COVANE_PRIMITIVE(SByte, "SByte", 1, kTypeI1)
COVANE_PRIMITIVE(Byte, "Byte", 1, kTypeU1)
COVANE_PRIMITIVE(Int16, "Int16", 2, kTypeI2)
COVANE_PRIMITIVE(UInt16, "UInt16", 2, kTypeU2)
COVANE_PRIMITIVE(Int32, "Int32", 4, kTypeI4)
COVANE_PRIMITIVE(UInt32, "UInt32", 4, kTypeU4)
COVANE_PRIMITIVE(Int64, "Int64", 8, kTypeI8)
COVANE_PRIMITIVE(UInt64, "UInt64", 8, kTypeU8)
COVANE_PRIMITIVE(Single, "Single", 4, kTypeR4)
COVANE_PRIMITIVE(Double, "Double", 8, kTypeR8)
COVANE_PRIMITIVE(IntPtr, "IntPtr", 8, kTypeI)
COVANE_PRIMITIVE(UIntPtr, "UIntPtr", 8, kTypeU)
#undef COVANE_PRIMITIVE

// A boxed DateTime is its instance methods' target.
const DateTime& DateTimeOf(Object* target)
{
    return *static_cast<const DateTime*>(UnboxValue(target));
}

// Leaves the boxed target as it is: the universal tick count goes into a new DateTime marked kUtc.
// Boxing with `method->klass` gives the right class because the method is registered on
// System.DateTime, which is also its return type.
Object* DateTimeToUniversalTimeThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    const DateTime universal = DateTime::FromTicks(DateTimeOf(target).UniversalTicks(), DateTime::kUtc);
    return BoxValue(method->klass, &universal);
}

Object* DateTimeTicksThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    const int64_t ticks = DateTimeOf(target).Ticks();
    return BoxValue(ClassFromFullName("System.Int64"), &ticks);
}

constexpr FieldDef kDateTimeFields[] = {COVANE_FIELD(DateTime, dateData, kFieldPrivate)};
constexpr MethodDef kDateTimeMethods[] = {
    COVANE_METHOD(DateTime, get_Now, kMethodPublic),
    COVANE_METHOD_RAW0("ToUniversalTime", DateTimeToUniversalTimeThunk, "System.DateTime", kMethodPublic),
    COVANE_METHOD_RAW0("get_Ticks", DateTimeTicksThunk, "System.Int64", kMethodPublic),
};
COVANE_CORE(DateTime, With(Declare("System", "DateTime", "System.ValueType", kSealedClass, kObjectHeaderSize + sizeof(DateTime)),
    kDateTimeFields, kDateTimeMethods))

// ---- Strings, arrays, reflection ----
const char* const kFormatParams[] = {"System.String", "System.Object[]"};
// The slots follow kFormatParams: the format text first, then the array of values. The method is
// static, so the target is ignored.
Object* StringFormatThunk(const Method* method, Object*, void** args)
{
    FrameScope frame(method);
    return StringFormat(static_cast<String*>(args[0]), static_cast<Array*>(args[1]));
}
// Adds member functions to String for the method table without adding data. It has to stay free of
// fields and virtual functions, since these functions run on objects allocated as plain strings.
struct StringAccess : String
{
    String* ToLower() { return StringToLower(this); }
    bool Contains(String* value) { return StringContains(this, value); }
};
constexpr MethodDef kStringMethods[] = {
    COVANE_METHOD_RAW("Format", StringFormatThunk, "System.String", kFormatParams, kMethodPublic | kMethodStatic),
    COVANE_METHOD_NAMED("ToLower", &StringAccess::ToLower, kMethodPublic),
    COVANE_METHOD_NAMED("Contains", &StringAccess::Contains, kMethodPublic),
};
// The declared size covers the fixed fields and a single UTF-16 unit; the rest of the text is not
// part of the class's size.
COVANE_CORE(String, WithMethods(Declare("System", "String", "System.Object", kSealedClass, offsetof(String, m_Chars) + 2,
    kTypeString), kStringMethods))
COVANE_CORE(Array, Declare("System", "Array", "System.Object", kAbstractClass, kArrayHeaderSize, kTypeClass))
COVANE_CORE(Type, Declare("System", "Type", "System.Object", kPublicClass, sizeof(TypeObject)))

// ---- Attributes ----
COVANE_CORE(Attribute, Declare("System", "Attribute", "System.Object", kAbstractClass, sizeof(Object)))
COVANE_CORE(SerializableAttribute, Declare("System", "SerializableAttribute", "System.Attribute", kSealedClass, sizeof(Object)))
// The attribute classes that records construct are in BaseAttributes.cpp.
COVANE_CORE(NonSerializedAttribute, Declare("System", "NonSerializedAttribute", "System.Attribute", kSealedClass, sizeof(Object)))

// ---- Interfaces ----
constexpr MethodDef kDisposableMethods[] = {COVANE_METHOD_DECLARED0("Dispose", "System.Void", kAbstractMethod)};
// Interfaces are declared with a null parent and name what they extend through WithInterfaces.
// IList and IDictionary both lead through ICollection to IEnumerable, so GetEnumerator is declared
// once, at the root.
COVANE_CORE(IDisposable, WithMethods(Declare("System", "IDisposable", nullptr, kInterface, sizeof(Object)), kDisposableMethods))
constexpr MethodDef kEnumeratorMethods[] = {
    COVANE_METHOD_DECLARED0("MoveNext", "System.Boolean", kAbstractMethod),
    COVANE_METHOD_DECLARED0("get_Current", "System.Object", kAbstractMethod),
    COVANE_METHOD_DECLARED0("Reset", "System.Void", kAbstractMethod),
};
COVANE_CORE(IEnumerator, WithMethods(Declare("System.Collections", "IEnumerator", nullptr, kInterface, sizeof(Object)), kEnumeratorMethods))
constexpr MethodDef kEnumerableMethods[] = {COVANE_METHOD_DECLARED0("GetEnumerator", "System.Collections.IEnumerator", kAbstractMethod)};
COVANE_CORE(IEnumerable, WithMethods(Declare("System.Collections", "IEnumerable", nullptr, kInterface, sizeof(Object)), kEnumerableMethods))
COVANE_CORE(ICollection, WithInterfaces(Declare("System.Collections", "ICollection", nullptr, kInterface, sizeof(Object)), "System.Collections.IEnumerable"))
COVANE_CORE(IList, WithInterfaces(Declare("System.Collections", "IList", nullptr, kInterface, sizeof(Object)), "System.Collections.ICollection"))
COVANE_CORE(IDictionary, WithInterfaces(Declare("System.Collections", "IDictionary", nullptr, kInterface, sizeof(Object)), "System.Collections.ICollection"))
COVANE_CORE(ArrayList, WithInterfaces(Declare("System.Collections", "ArrayList", "System.Object", kPublicClass, sizeof(Object)), "System.Collections.IList"))
constexpr MethodDef kDictionaryEnumeratorMethods[] = {
    COVANE_METHOD_DECLARED0("get_Key", "System.Object", kAbstractMethod),
    COVANE_METHOD_DECLARED0("get_Value", "System.Object", kAbstractMethod),
};
// Extends IEnumerator, so a class implementing it supplies MoveNext, get_Current and Reset besides
// the two getters declared here.
COVANE_CORE(IDictionaryEnumerator, WithInterfaces(WithMethods(Declare("System.Collections", "IDictionaryEnumerator", nullptr,
    kInterface, sizeof(Object)), kDictionaryEnumeratorMethods), "System.Collections.IEnumerator"))
// System.Collections.Hashtable (its members in Hashtable.cpp).
constexpr uint32_t kVirtualMethod = kMethodPublic | kMethodVirtual;

constexpr FieldDef kHashtableFields[] = {
    COVANE_FIELD_TYPED(HashtableObject, _keys, "System.Object[]", kFieldPrivate),
    COVANE_FIELD_TYPED(HashtableObject, _values, "System.Object[]", kFieldPrivate),
    COVANE_FIELD(HashtableObject, _count, kFieldPrivate),
    COVANE_FIELD(HashtableObject, _version, kFieldPrivate),
};
constexpr MethodDef kHashtableMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &HashtableObject::Construct, kMethodPublic),
    COVANE_METHOD(HashtableObject, Add, kVirtualMethod),
    COVANE_METHOD(HashtableObject, get_Item, kVirtualMethod),
    COVANE_METHOD(HashtableObject, set_Item, kVirtualMethod),
    COVANE_METHOD(HashtableObject, ContainsKey, kVirtualMethod),
    COVANE_METHOD(HashtableObject, Contains, kVirtualMethod),
    COVANE_METHOD(HashtableObject, Remove, kVirtualMethod),
    COVANE_METHOD(HashtableObject, Clear, kVirtualMethod),
    COVANE_METHOD(HashtableObject, get_Count, kVirtualMethod),
    COVANE_METHOD(HashtableObject, GetEnumerator, kVirtualMethod),
};
// Size and field offsets both come from HashtableObject. A field added to that struct changes the
// size by itself, but stays absent from the script class until it is listed in kHashtableFields.
constexpr ClassDef kHashtableClass = WithInterfaces(
    With(Declare("System.Collections", "Hashtable", "System.Object", kPublicClass, sizeof(HashtableObject)),
        kHashtableFields, kHashtableMethods),
    "System.Collections.IDictionary");
COVANE_REGISTER_CLASS(Hashtable, kHashtableClass)

constexpr FieldDef kHashtableEnumeratorFields[] = {
    COVANE_FIELD_TYPED(HashtableEnumerator, _table, "System.Collections.Hashtable", kFieldPrivate),
    COVANE_FIELD(HashtableEnumerator, _index, kFieldPrivate),
    COVANE_FIELD(HashtableEnumerator, _version, kFieldPrivate),
};
constexpr MethodDef kHashtableEnumeratorMethods[] = {
    COVANE_METHOD(HashtableEnumerator, MoveNext, kVirtualMethod),
    COVANE_METHOD(HashtableEnumerator, get_Key, kVirtualMethod),
    COVANE_METHOD(HashtableEnumerator, get_Value, kVirtualMethod),
    COVANE_METHOD(HashtableEnumerator, get_Current, kVirtualMethod),
    COVANE_METHOD(HashtableEnumerator, Reset, kVirtualMethod),
};
// Flagged sealed only: unlike the classes declared with kSealedClass it is neither public nor
// serializable.
constexpr ClassDef kHashtableEnumeratorClass = WithInterfaces(
    With(Declare("System.Collections", "HashtableEnumerator", "System.Object", kTypeSealed, sizeof(HashtableEnumerator)),
        kHashtableEnumeratorFields, kHashtableEnumeratorMethods),
    "System.Collections.IDictionaryEnumerator");
COVANE_REGISTER_CLASS(HashtableEnumeratorClass, kHashtableEnumeratorClass)

// ---- Exceptions ----
struct ExceptionAccess : Exception
{
    // The getters sit in a derived struct that adds no data, so they read the layout of a plain
    // Exception. A field added here would lie outside the objects they are called on.
    String* get_Message() { return _message; }
    String* get_StackTrace() { return _stackTrace; }
    Exception* get_InnerException() { return _innerException; }
    int32_t get_HResult() { return _HResult; }
};
constexpr FieldDef kExceptionFields[] = {
    COVANE_FIELD_TYPED(Exception, _message, "System.String", kFieldPrivate),
    COVANE_FIELD_TYPED(Exception, _stackTrace, "System.String", kFieldPrivate),
    COVANE_FIELD_TYPED(Exception, _innerException, "System.Exception", kFieldPrivate),
    COVANE_FIELD(Exception, _HResult, kFieldPrivate),
};
constexpr MethodDef kExceptionMethods[] = {
    COVANE_METHOD_NAMED("get_Message", &ExceptionAccess::get_Message, kMethodPublic | kMethodVirtual),
    COVANE_METHOD_NAMED("get_StackTrace", &ExceptionAccess::get_StackTrace, kMethodPublic | kMethodVirtual),
    COVANE_METHOD_NAMED("get_InnerException", &ExceptionAccess::get_InnerException, kMethodPublic),
    COVANE_METHOD_NAMED("get_HResult", &ExceptionAccess::get_HResult, kMethodPublic),
};
// The exception classes declared through the macro below add no fields and share this native
// layout; they differ only in name and parent. The parent decides what a handler for a base class
// accepts: FileNotFoundException, for instance, is also an IOException, a SystemException and an
// Exception.
COVANE_CORE(Exception, With(Declare("System", "Exception", "System.Object", kPublicClass, sizeof(Exception)), kExceptionFields, kExceptionMethods))
#define COVANE_EXCEPTION(id, ns, name, parent) \
    COVANE_CORE(id, Declare(ns, name, parent, kPublicClass, sizeof(Exception)))
COVANE_EXCEPTION(SystemException, "System", "SystemException", "System.Exception")
COVANE_EXCEPTION(NullReferenceException, "System", "NullReferenceException", "System.SystemException")
COVANE_EXCEPTION(ArgumentException, "System", "ArgumentException", "System.SystemException")
COVANE_EXCEPTION(ArgumentNullException, "System", "ArgumentNullException", "System.ArgumentException")
COVANE_EXCEPTION(IndexOutOfRangeException, "System", "IndexOutOfRangeException", "System.SystemException")
COVANE_EXCEPTION(InvalidOperationException, "System", "InvalidOperationException", "System.SystemException")
COVANE_EXCEPTION(NotImplementedException, "System", "NotImplementedException", "System.SystemException")
COVANE_EXCEPTION(InvalidCastException, "System", "InvalidCastException", "System.SystemException")
COVANE_EXCEPTION(FormatException, "System", "FormatException", "System.SystemException")
COVANE_EXCEPTION(NotSupportedException, "System", "NotSupportedException", "System.SystemException")
COVANE_EXCEPTION(MemberAccessException, "System", "MemberAccessException", "System.SystemException")
COVANE_EXCEPTION(MissingMemberException, "System", "MissingMemberException", "System.MemberAccessException")
COVANE_EXCEPTION(MissingMethodException, "System", "MissingMethodException", "System.MissingMemberException")
COVANE_EXCEPTION(SecurityException, "System.Security", "SecurityException", "System.SystemException")
COVANE_EXCEPTION(ArgumentOutOfRangeException, "System", "ArgumentOutOfRangeException", "System.ArgumentException")
COVANE_EXCEPTION(ObjectDisposedException, "System", "ObjectDisposedException", "System.InvalidOperationException")
COVANE_EXCEPTION(IOException, "System.IO", "IOException", "System.SystemException")
COVANE_EXCEPTION(FileNotFoundException, "System.IO", "FileNotFoundException", "System.IO.IOException")
COVANE_EXCEPTION(ArithmeticException, "System", "ArithmeticException", "System.SystemException")
COVANE_EXCEPTION(OverflowException, "System", "OverflowException", "System.ArithmeticException")
#undef COVANE_EXCEPTION

// What every access to a class whose static constructor threw raises.
struct TypeInitializationAccess : TypeInitializationException
{
    String* get_TypeName() { return _typeName; }
};
constexpr FieldDef kTypeInitializationFields[] = {
    COVANE_FIELD_TYPED(TypeInitializationException, _typeName, "System.String", kFieldPrivate),
};
constexpr MethodDef kTypeInitializationMethods[] = {
    COVANE_METHOD_NAMED("get_TypeName", &TypeInitializationAccess::get_TypeName, kMethodPublic),
};
// Declared in full instead of through COVANE_EXCEPTION because it stores `_typeName` as well. With
// the macro's sizeof(Exception) that field would fall past the end of the object.
COVANE_CORE(TypeInitializationException, With(Declare("System", "TypeInitializationException", "System.SystemException",
    kSealedClass, sizeof(TypeInitializationException)), kTypeInitializationFields, kTypeInitializationMethods))

// ---- Delegates and the domain ----
constexpr FieldDef kDelegateFields[] = {
    COVANE_FIELD_TYPED(Delegate, m_Target, "System.Object", kFieldPrivate),
    COVANE_FIELD(Delegate, m_Method, kFieldPrivate),
    COVANE_FIELD_TYPED(Delegate, m_Prev, "System.Delegate", kFieldPrivate),
    COVANE_FIELD(Delegate, m_NativeFunction, kFieldPrivate),
    COVANE_FIELD(Delegate, m_NativeCall, kFieldPrivate),
};
// A delegate variable points at the newest link, and m_Prev leads to the older ones. A non-null
// m_NativeCall marks a native link: m_NativeFunction is then the function to reach, and m_Method
// holds the delegate class's Invoke, kept for its parameter types. In a script link m_Method is
// the method to call on m_Target.
COVANE_CORE(Delegate, WithFields(Declare("System", "Delegate", "System.Object", kAbstractClass, sizeof(Delegate)), kDelegateFields))
COVANE_CORE(MulticastDelegate, Declare("System", "MulticastDelegate", "System.Delegate", kAbstractClass, sizeof(Delegate)))

// Arrays go to native code as their elements' address, values as they are;
// an object of any other class has no native form.
bool PassesToNative(const Type* type)
{
    // Tested before the kind, so a by-reference parameter is refused even when its kind is one of
    // the accepted ones below.
    if (type->byRef)
        return false;
    switch (type->kind)
    {
    case kTypeSZArray:
    case kTypeValueType:
    case kTypeBoolean:
    case kTypeChar:
    case kTypeI1:
    case kTypeU1:
    case kTypeI2:
    case kTypeU2:
    case kTypeI4:
    case kTypeU4:
    case kTypeI8:
    case kTypeU8:
    case kTypeR4:
    case kTypeR8:
    case kTypeI:
    case kTypeU:
        return true;
    default:
        return false;
    }
}

// One native link of a chain: its class's parameters are checked at each
// call, as the call is where the arguments would cross.
void CallNativeLink(Delegate* d, void** args)
{
    // For a native link this is the Invoke method that DelegateNewNative stored, so its parameters
    // describe what the native function is about to receive. They are all checked before the call,
    // so nothing has crossed when the exception is raised.
    const Method* invoke = static_cast<const Method*>(d->m_Method);
    for (const Type* param : invoke->params)
        if (!PassesToNative(param))
        {
            const std::string message = "Cannot marshal type '" + std::string(TypeGetName(param)) + "'.";
            RaiseNew("System", "NotSupportedException", message.c_str());
        }
    // m_NativeCall is the adapter that knows the function's real signature; it gets the function
    // and the raw argument slots and does the actual call. It was stored from a
    // NativeDelegateCall, so the cast back restores its type.
    reinterpret_cast<NativeDelegateCall>(d->m_NativeCall)(d->m_NativeFunction, args);
}

// Invoke of any delegate class: the chain, oldest first, exceptions passing through.
Object* InvokeChain(Delegate* d, void** args)
{
    // Ends the recursion before the oldest link. Each level first runs the older part of the chain
    // and then its own link, so an exception from an older link keeps the newer ones from running.
    if (d == nullptr)
        return nullptr;
    InvokeChain(d->m_Prev, args);
    // A native link returns nothing to script, so a chain whose newest link is native gives null.
    if (d->m_NativeCall != nullptr)
    {
        CallNativeLink(d, args);
        return nullptr;
    }
    const Method* method = static_cast<const Method*>(d->m_Method);
    // Resolved at each call against the target's class, so a delegate made from a base method runs
    // the override. Static methods have no target to resolve against.
    const Method* actual = method->IsStatic() ? method : MethodGetVirtual(d->m_Target, method);
    // A method can be declared without native code behind it; raising here names it instead of
    // jumping through a null pointer.
    if (actual->invoker == nullptr)
        RaiseNew("System", "NotImplementedException", (MethodGetFullName(actual) + " is not implemented").c_str());
    // The result of the newest link is the one the caller sees, because the recursive call above
    // discards what the older links return.
    return actual->invoker(actual, d->m_Target, args);
}

// Serves as Invoke for the delegate classes declared here, whatever their parameters: the target
// is the head of the chain, and the argument slots pass through unread. A new delegate class needs
// only its own parameter list.
Object* DelegateInvokeThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    return InvokeChain(static_cast<Delegate*>(target), args);
}

const char* const kHandlerParams[] = {"System.Object", "System.UnhandledExceptionEventArgs"};
constexpr MethodDef kHandlerMethods[] = {
    COVANE_METHOD_RAW("Invoke", DelegateInvokeThunk, "System.Void", kHandlerParams, kMethodPublic | kMethodVirtual),
};
COVANE_CORE(UnhandledExceptionEventHandler,
    WithMethods(Declare("System", "UnhandledExceptionEventHandler", "System.MulticastDelegate", kSealedClass, sizeof(Delegate)), kHandlerMethods))
// System.Action`1: a callback of one argument of any type.
const char* const kActionParams[] = {"!0"};
constexpr MethodDef kActionMethods[] = {
    COVANE_METHOD_RAW("Invoke", DelegateInvokeThunk, "System.Void", kActionParams, kMethodPublic | kMethodVirtual),
};
// Built in an immediately called lambda because the generic parameter count is set on the finished
// definition, while the result still has to be a constant. The "!0" in the parameter list stands
// for the class's first type argument.
COVANE_CORE(Action1, [] {
    ClassDef def = WithMethods(Declare("System", "Action`1", "System.MulticastDelegate", kSealedClass, sizeof(Delegate)),
        kActionMethods);
    def.genericParamCount = 1;
    return def;
}())
COVANE_CORE(EventArgs, Declare("System", "EventArgs", "System.Object", kPublicClass, sizeof(Object)))
constexpr FieldDef kEventArgsFields[] = {
    COVANE_FIELD(UnhandledExceptionEventArgs, m_Exception, kFieldPrivate),
    COVANE_FIELD(UnhandledExceptionEventArgs, m_IsTerminating, kFieldPrivate),
};
constexpr MethodDef kEventArgsMethods[] = {
    COVANE_METHOD(UnhandledExceptionEventArgs, get_ExceptionObject, kMethodPublic),
    COVANE_METHOD(UnhandledExceptionEventArgs, get_IsTerminating, kMethodPublic),
};
COVANE_CORE(UnhandledExceptionEventArgs,
    With(Declare("System", "UnhandledExceptionEventArgs", "System.EventArgs", kPublicClass, sizeof(UnhandledExceptionEventArgs)),
        kEventArgsFields, kEventArgsMethods))

constexpr FieldDef kDomainFields[] = {
    COVANE_FIELD(AppDomain, friendlyName, kFieldPrivate),
    COVANE_FIELD_TYPED(AppDomain, unhandledException, "System.UnhandledExceptionEventHandler", kFieldPrivate),
};
constexpr MethodDef kDomainMethods[] = {
    COVANE_METHOD(AppDomain, get_CurrentDomain, kMethodPublic),
    COVANE_METHOD(AppDomain, get_FriendlyName, kMethodPublic),
    COVANE_METHOD_NAMED("add_UnhandledException", &AppDomain::add_UnhandledException, kMethodPublic),
    COVANE_METHOD_NAMED("remove_UnhandledException", &AppDomain::remove_UnhandledException, kMethodPublic),
};
// `unhandledException` holds the head of a delegate chain, or null while no handler is registered.
// The add and remove methods replace it with a new chain and do not edit the links in place.
COVANE_CORE(AppDomain, With(Declare("System", "AppDomain", "System.Object", kSealedClass, sizeof(AppDomain)), kDomainFields, kDomainMethods))

constexpr FieldDef kThreadFields[] = {
    COVANE_FIELD(Thread, managedThreadId, kFieldPrivate),
    COVANE_FIELD(Thread, nativeHandle, kFieldPrivate),
};
constexpr MethodDef kThreadMethods[] = {COVANE_METHOD(Thread, Sleep, kMethodPublic | kMethodStatic)};
COVANE_CORE(Thread,
    With(Declare("System.Threading", "Thread", "System.Object", kSealedClass, sizeof(Thread)), kThreadFields, kThreadMethods))

// ---- Generic collections ----
Class* ElementClassOf(Object* collection, int32_t index)
{
    // Index 0 is the list's element or the dictionary's key, index 1 the dictionary's value. The
    // index is not checked, and the object must belong to a class with its type arguments filled
    // in.
    return collection->m_Class->genericArgs[static_cast<size_t>(index)];
}

// Reference elements arrive as the reference itself, values by address.
const void* ValueAddress(Class* element, void*& arg)
{
    // For List<int> the slot already points at the number and is passed on; for List<string> the
    // slot is the reference, so its own address is returned. `arg` is taken by reference for that
    // reason: the address of a by-value parameter would be dead on return. The result is good only
    // while the caller's slot exists.
    return element->isValueType ? arg : static_cast<const void*>(&arg);
}

Array* GrowArray(Array* array, Class* element, size_t needed)
{
    // When there is room the same array comes back, otherwise a new one, so the caller must store
    // the result. The old array is left untouched, which lets a caller give up halfway without
    // harm.
    size_t capacity = ArrayLength(array);
    if (needed <= capacity)
        return array;
    // Capacity starts at 4 and then doubles: 0, 4, 8, 16. Doubling keeps the cost of repeated
    // adding proportional to the number of elements. A larger `needed` wins over the doubled
    // figure.
    size_t grown = capacity < 4 ? 4 : capacity * 2;
    Array* larger = ArrayNew(element, static_cast<int64_t>(grown < needed ? needed : grown));
    if (larger == nullptr)
        return nullptr;
    // Copies the full old capacity, not just the used part, since this function does not know how
    // many elements are in use. A null array has nothing to copy.
    if (array != nullptr)
        std::memcpy(ArrayElements(larger), ArrayElements(array), capacity * ClassGetElementSize(element));
    return larger;
}

Object* ListAddThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    // ListAdd reports failure by its return value because native callers use it too; for script
    // code that becomes an exception here.
    if (!ListAdd(static_cast<ListObject*>(target), ValueAddress(ElementClassOf(target, 0), args[0])))
        RaiseNew("System", "InvalidOperationException", "List could not grow");
    return nullptr;
}

Object* ListCountThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    int32_t count = static_cast<ListObject*>(target)->_size;
    return BoxValue(ClassFromFullName("System.Int32"), &count);
}

Object* ListItemThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    ListObject* list = static_cast<ListObject*>(target);
    int32_t index = *static_cast<int32_t*>(args[0]);
    // The bound is the element count, not the array's capacity: a list of 5 elements grown by
    // doubling has 8 slots, and the last 3 are not elements.
    if (index < 0 || index >= list->_size)
        RaiseNew("System", "IndexOutOfRangeException", "Index was out of range");
    return BoxValue(ElementClassOf(target, 0), ListElementAddress(list, index));
}

Object* ListClearThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    ListClear(static_cast<ListObject*>(target));
    return nullptr;
}

Object* ListRemoveAtThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    ListRemoveAt(static_cast<ListObject*>(target), *static_cast<int32_t*>(args[0]));
    return nullptr;
}

// The default argument belongs to this first declaration, so the definition further down must not
// repeat it. List searches rely on it and compare text with case.
bool KeysEqual(Class* keyClass, const void* a, const void* b, bool ignoreCase = false);

Object* ListSetItemThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    ListObject* list = static_cast<ListObject*>(target);
    int32_t index = *static_cast<int32_t*>(args[0]);
    if (index < 0 || index >= list->_size)
        RaiseNew("System", "ArgumentOutOfRangeException", "Index was out of range");
    Class* element = ElementClassOf(target, 0);
    // Overwrites the slot directly, as the index was checked and the array already exists. The
    // element size is that of a reference for reference classes.
    std::memcpy(ListElementAddress(list, index), ValueAddress(element, args[1]), ClassGetElementSize(element));
    // Replacing an element counts as a change, so an enumerator that is under way raises at its
    // next MoveNext even though the count is the same.
    ++list->_version;
    return nullptr;
}

Object* ListInsertThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    ListInsert(static_cast<ListObject*>(target), *static_cast<int32_t*>(args[0]),
        ValueAddress(ElementClassOf(target, 0), args[1]));
    return nullptr;
}

Object* ListRemoveThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    ListObject* list = static_cast<ListObject*>(target);
    // Finds the first equal element, so one call removes one occurrence. Finding none is no error
    // and gives false.
    int32_t index = ListIndexOf(list, ValueAddress(ElementClassOf(target, 0), args[0]));
    if (index >= 0)
        ListRemoveAt(list, index);
    bool removed = index >= 0;
    return BoxValue(ClassFromFullName("System.Boolean"), &removed);
}

Object* ListContainsThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    bool found = ListIndexOf(static_cast<ListObject*>(target), ValueAddress(ElementClassOf(target, 0), args[0])) >= 0;
    return BoxValue(ClassFromFullName("System.Boolean"), &found);
}

// The enumerators of List`1 and Dictionary`2: the collection, the position
// and the collection's version when the walk began (a change to the
// collection ends the walk with InvalidOperationException).
struct CollectionEnumerator : Object
{
    Object* _collection;
    // -1 before the first step, then the current element's index, and the element count once the
    // walk has ended. The getters refuse both outer states.
    int32_t _index;
    int32_t _version;
};

Object* NewCollectionEnumerator(const char* className, Object* collection, int32_t version)
{
    // The class is looked up by name at run time, so `className` must match a registration. The
    // two collections use separate classes with the same layout, because their MoveNext and
    // getters read different collection types.
    auto* enumerator = static_cast<CollectionEnumerator*>(NewObject(ClassFromFullName(className)));
    enumerator->_collection = collection;
    enumerator->_index = -1;
    enumerator->_version = version;
    return enumerator;
}

// Moves to the next of `count` elements; false (and parked past the end) when none is left.
bool EnumeratorStep(CollectionEnumerator* enumerator, int32_t version, int32_t count)
{
    // Checked before the position moves. Adding, removing, clearing or replacing an element in the
    // collection raises its version, so the walk stops here and does not skip or repeat elements
    // that have shifted.
    if (enumerator->_version != version)
        RaiseNew("System", "InvalidOperationException", "Collection was modified; enumeration operation may not execute.");
    // For 2 elements the index goes from -1 to 0 and 1, returning true, and then to 2, returning
    // false. Further calls stay at 2 and keep returning false.
    if (enumerator->_index + 1 >= count)
    {
        enumerator->_index = count;
        return false;
    }
    ++enumerator->_index;
    return true;
}

Object* BoxedBoolean(bool value)
{
    return BoxValue(ClassFromFullName("System.Boolean"), &value);
}

Object* EnumeratorResetThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    // The stored version is kept, so a reset does not revive a walk over a collection that has
    // changed since the enumerator was made.
    static_cast<CollectionEnumerator*>(target)->_index = -1;
    return nullptr;
}

// Has to equal the namespace and name used in the registration below, because the enumerator's
// class is found through this text.
constexpr const char* kListEnumeratorName = "System.Collections.Generic.ListEnumerator";

Object* ListGetEnumeratorThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    return NewCollectionEnumerator(kListEnumeratorName, target, static_cast<ListObject*>(target)->_version);
}

Object* ListEnumeratorMoveNextThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    auto* enumerator = static_cast<CollectionEnumerator*>(target);
    auto* list = static_cast<ListObject*>(enumerator->_collection);
    return BoxedBoolean(EnumeratorStep(enumerator, list->_version, list->_size));
}

Object* ListEnumeratorCurrentThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    auto* enumerator = static_cast<CollectionEnumerator*>(target);
    auto* list = static_cast<ListObject*>(enumerator->_collection);
    // Covers both ends: -1 before the first MoveNext and the count after the last one. The version
    // is not compared here; that is left to MoveNext.
    if (enumerator->_index < 0 || enumerator->_index >= list->_size)
        RaiseNew("System", "InvalidOperationException", "Enumeration has either not started or has already finished.");
    return BoxValue(ElementClassOf(list, 0), ListElementAddress(list, enumerator->_index));
}

constexpr FieldDef kEnumeratorFields[] = {
    COVANE_FIELD_TYPED(CollectionEnumerator, _collection, "System.Object", kFieldPrivate),
    COVANE_FIELD(CollectionEnumerator, _index, kFieldPrivate),
    COVANE_FIELD(CollectionEnumerator, _version, kFieldPrivate),
};
constexpr MethodDef kListEnumeratorMethods[] = {
    COVANE_METHOD_RAW0("MoveNext", ListEnumeratorMoveNextThunk, "System.Boolean", kMethodPublic | kMethodVirtual),
    COVANE_METHOD_RAW0("get_Current", ListEnumeratorCurrentThunk, "System.Object", kMethodPublic | kMethodVirtual),
    COVANE_METHOD_RAW0("Reset", EnumeratorResetThunk, "System.Void", kMethodPublic | kMethodVirtual),
};
COVANE_CORE(GenericListEnumerator, WithInterfaces(With(Declare("System.Collections.Generic", "ListEnumerator", "System.Object",
    kSealedClass, sizeof(CollectionEnumerator)), kEnumeratorFields, kListEnumeratorMethods),
    "System.Collections.IEnumerator"))

constexpr FieldDef kListFields[] = {
    FieldDef{"_emptyArray", "!0[]", 0, kFieldPrivate | kFieldStatic, &ListObject::_emptyArray, nullptr},
    COVANE_FIELD_TYPED(ListObject, _items, "!0[]", kFieldPrivate),
    COVANE_FIELD(ListObject, _size, kFieldPrivate),
    COVANE_FIELD(ListObject, _version, kFieldPrivate),
};
const char* const kOneElement[] = {"!0"};
const char* const kOneIndex[] = {"System.Int32"};
const char* const kIndexElement[] = {"System.Int32", "!0"};
constexpr MethodDef kListMethods[] = {
    COVANE_METHOD_RAW("Add", ListAddThunk, "System.Void", kOneElement, kMethodPublic),
    COVANE_METHOD_RAW0("get_Count", ListCountThunk, "System.Int32", kMethodPublic),
    COVANE_METHOD_RAW("get_Item", ListItemThunk, "!0", kOneIndex, kMethodPublic),
    COVANE_METHOD_RAW0("Clear", ListClearThunk, "System.Void", kMethodPublic),
    COVANE_METHOD_RAW("RemoveAt", ListRemoveAtThunk, "System.Void", kOneIndex, kMethodPublic),
    COVANE_METHOD_RAW("set_Item", ListSetItemThunk, "System.Void", kIndexElement, kMethodPublic),
    COVANE_METHOD_RAW("Insert", ListInsertThunk, "System.Void", kIndexElement, kMethodPublic),
    COVANE_METHOD_RAW("Remove", ListRemoveThunk, "System.Boolean", kOneElement, kMethodPublic),
    COVANE_METHOD_RAW("Contains", ListContainsThunk, "System.Boolean", kOneElement, kMethodPublic),
    COVANE_METHOD_RAW0("GetEnumerator", ListGetEnumeratorThunk, "System.Collections.IEnumerator", kMethodPublic),
};
// A lambda because the generic parameter count and the interface list are set after With has
// attached the tables. The "!0" and "!0[]" in those tables refer to the single type argument
// declared here.
COVANE_CORE(List, [] {
    ClassDef def = With(Declare("System.Collections.Generic", "List`1", "System.Object", kPublicClass, sizeof(ListObject)),
        kListFields, kListMethods);
    def.genericParamCount = 1;
    def.interfaces = "System.Collections.IList";
    return def;
}())

// Keys compare by value bytes, strings by text (case folded when
// `ignoreCase`), other references by identity.
bool KeysEqual(Class* keyClass, const void* a, const void* b, bool ignoreCase)
{
    // The size is that of the value itself, and the comparison is bytewise: two structs are equal
    // when all their bytes are. HashKey mixes the same number of bytes, so the two have to change
    // together.
    if (keyClass->isValueType)
        return std::memcmp(a, b, ClassGetValueSize(keyClass)) == 0;
    // For reference classes `a` and `b` are addresses of references, as ValueAddress and the array
    // slots provide them, hence the extra dereference.
    Object* left = *static_cast<Object* const*>(a);
    Object* right = *static_cast<Object* const*>(b);
    if (keyClass->kind == kTypeString || (left != nullptr && left->m_Class->kind == kTypeString))
        return ignoreCase ? StringEqualsIgnoreCase(static_cast<String*>(left), static_cast<String*>(right))
                          : StringEquals(static_cast<String*>(left), static_cast<String*>(right));
    return left == right;
}

// Hashes agree with KeysEqual: value bytes, string text, else identity (the
// collector does not move objects).
uint32_t HashKey(Class* keyClass, const void* key, bool ignoreCase)
{
    // The FNV-1a scheme: xor in a byte, then multiply, with unsigned arithmetic wrapping at 32
    // bits. The result serves only to choose a slot in memory, so the scheme can change as long as
    // equal keys still hash alike.
    uint32_t hash = 2166136261u;
    auto mix = [&hash](const unsigned char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
    };
    if (keyClass->isValueType)
    {
        mix(static_cast<const unsigned char*>(key), ClassGetValueSize(keyClass));
        return hash;
    }
    Object* object = *static_cast<Object* const*>(key);
    // The object's own class counts as well as the declared one, so a string in a dictionary keyed
    // by System.Object hashes by its text. A null reference skips this branch and is hashed as an
    // address.
    if (object != nullptr && (keyClass->kind == kTypeString || object->m_Class->kind == kTypeString))
    {
        const String* text = static_cast<const String*>(object);
        for (int32_t i = 0; i < text->m_Length; ++i)
        {
            // Folding before mixing makes "Key" and "KEY" land in the same slot when case is
            // ignored. Without it KeysEqual would call them equal, but the lookup would start from
            // different slots and miss.
            const char16_t unit = ignoreCase ? StringFoldCase(text->m_Chars[i]) : text->m_Chars[i];
            mix(reinterpret_cast<const unsigned char*>(&unit), sizeof unit);
        }
        return hash;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(object);
    mix(reinterpret_cast<const unsigned char*>(&address), sizeof address);
    return hash;
}

// Below this many entries a dictionary that has no index yet is searched linearly, which saves the
// index array for small ones.
constexpr int32_t kIndexedFrom = 8;

int32_t* BucketsOf(DictionaryObject* d)
{
    // A slot holds an entry's index plus one, so that 0 can mean empty: entry 0 is stored as 1.
    // Readers subtract one again.
    return reinterpret_cast<int32_t*>(ArrayElements(d->_buckets));
}

void IndexEntry(DictionaryObject* d, Class* keyClass, size_t keySize, int32_t index)
{
    int32_t* buckets = BucketsOf(d);
    // Works as a modulus because the length is a power of two: 16 slots give mask 15. With another
    // length some slots could not be reached.
    const size_t mask = ArrayLength(d->_buckets) - 1;
    size_t slot = HashKey(keyClass, ArrayElementAddress(d->_keys, static_cast<size_t>(index), keySize), d->_ignoreCase) & mask;
    // Linear probing: a taken slot sends the entry to the next one, wrapping at the end. The loop
    // ends because UpdateIndex keeps at least half of the slots empty. Duplicate keys are not
    // looked for here; DictionaryAdd has already ruled them out.
    while (buckets[slot] != 0)
        slot = (slot + 1) & mask;
    buckets[slot] = index + 1;
}

// Keeps the index at least twice as long as the entries (a power of two),
// rebuilt whole after growing or when `rebuild` says the entries moved.
void UpdateIndex(DictionaryObject* d, bool rebuild)
{
    // Once built, the index is kept even when removals bring the count below the threshold,
    // because FindKey uses it whenever it exists. It must therefore stay correct at small counts
    // too.
    if (d->_count < kIndexedFrom && d->_buckets == nullptr)
        return;
    Class* keyClass = ElementClassOf(d, 0);
    const size_t keySize = ClassGetElementSize(keyClass);
    // The eighth entry asks for 16 slots and creates the index. The ninth asks for 18, which makes
    // the length 32, and that lasts up to 16 entries.
    const size_t wanted = static_cast<size_t>(d->_count) * 2;
    if (d->_buckets == nullptr || ArrayLength(d->_buckets) < wanted)
    {
        size_t length = 16;
        while (length < wanted)
            length *= 2;
        Array* buckets = ArrayNew(ClassFromFullName("System.Int32"), static_cast<int64_t>(length));
        if (buckets == nullptr)
            RaiseNew("System", "InvalidOperationException", "Dictionary could not grow");
        d->_buckets = buckets;
        // Slot numbers depend on the length through the mask, so entries placed under the old
        // length cannot be carried over.
        rebuild = true;
    }
    if (!rebuild)
    {
        // The cheap path after an add: only the newest entry is missing from the index. It relies
        // on the caller having raised `_count` already and on the earlier entries not having
        // moved.
        IndexEntry(d, keyClass, keySize, d->_count - 1);
        return;
    }
    // Old slots have to be emptied first; leftovers would point at wrong entries and lengthen the
    // probe runs.
    std::memset(BucketsOf(d), 0, ArrayLength(d->_buckets) * sizeof(int32_t));
    for (int32_t i = 0; i < d->_count; ++i)
        IndexEntry(d, keyClass, keySize, i);
}

// Gives the entry's position in the key and value arrays, or -1. `key` is an address in the form
// ValueAddress produces. Without an index the entries are compared one by one; with one, only
// those in the probe run are.
int32_t FindKey(DictionaryObject* d, const void* key)
{
    Class* keyClass = ElementClassOf(d, 0);
    size_t size = ClassGetElementSize(keyClass);
    if (d->_buckets != nullptr)
    {
        const int32_t* buckets = BucketsOf(d);
        const size_t mask = ArrayLength(d->_buckets) - 1;
        // Follows the same probe sequence as IndexEntry, so an empty slot proves the key absent.
        // This is why DictionaryRemoveAt rebuilds the index: a slot emptied in the middle of a run
        // would hide the entries behind it. `_ignoreCase` feeds the hash, so it must not change
        // once entries are indexed.
        for (size_t slot = HashKey(keyClass, key, d->_ignoreCase) & mask; buckets[slot] != 0; slot = (slot + 1) & mask)
        {
            const int32_t i = buckets[slot] - 1;
            if (KeysEqual(keyClass, ArrayElementAddress(d->_keys, static_cast<size_t>(i), size), key, d->_ignoreCase))
                return i;
        }
        return -1;
    }
    for (int32_t i = 0; i < d->_count; ++i)
        if (KeysEqual(keyClass, ArrayElementAddress(d->_keys, static_cast<size_t>(i), size), key, d->_ignoreCase))
            return i;
    return -1;
}

Object* DictionaryAddThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    DictionaryObject* d = static_cast<DictionaryObject*>(target);
    // The remaining checks, for a null key, a duplicate and failed growth, are in DictionaryAdd,
    // so native callers get the same exceptions.
    DictionaryAdd(d, ValueAddress(ElementClassOf(d, 0), args[0]), ValueAddress(ElementClassOf(d, 1), args[1]));
    return nullptr;
}

Object* DictionaryContainsThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    DictionaryObject* d = static_cast<DictionaryObject*>(target);
    bool found = FindKey(d, ValueAddress(ElementClassOf(d, 0), args[0])) >= 0;
    return BoxValue(ClassFromFullName("System.Boolean"), &found);
}

Object* DictionaryTryGetThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    DictionaryObject* d = static_cast<DictionaryObject*>(target);
    Class* valueClass = ElementClassOf(d, 1);
    int32_t index = FindKey(d, ValueAddress(ElementClassOf(d, 0), args[0]));
    size_t size = ClassGetElementSize(valueClass);
    // `args[1]` is the address of the caller's out variable and is written in both cases. A miss
    // fills it with zero bytes, which is the default: 0 for numbers, null for references.
    if (index >= 0)
        std::memcpy(args[1], ArrayElementAddress(d->_values, static_cast<size_t>(index), size), size);
    else
        std::memset(args[1], 0, size);
    bool found = index >= 0;
    return BoxValue(ClassFromFullName("System.Boolean"), &found);
}

Object* DictionaryCountThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    int32_t count = static_cast<DictionaryObject*>(target)->_count;
    return BoxValue(ClassFromFullName("System.Int32"), &count);
}

Object* DictionaryRemoveThunk(const Method* method, Object* target, void** args)
{
    FrameScope frame(method);
    DictionaryObject* d = static_cast<DictionaryObject*>(target);
    int32_t index = FindKey(d, ValueAddress(ElementClassOf(d, 0), args[0]));
    // A missing key is no error: nothing changes, the version included, and the caller gets false.
    if (index >= 0)
        DictionaryRemoveAt(d, index);
    bool removed = index >= 0;
    return BoxValue(ClassFromFullName("System.Boolean"), &removed);
}

// Has to match the registration below, as NewCollectionEnumerator finds the class by this name.
constexpr const char* kDictionaryEnumeratorName = "System.Collections.Generic.DictionaryEnumerator";

Object* DictionaryGetEnumeratorThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    return NewCollectionEnumerator(kDictionaryEnumeratorName, target, static_cast<DictionaryObject*>(target)->_version);
}

Object* DictionaryEnumeratorMoveNextThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    auto* enumerator = static_cast<CollectionEnumerator*>(target);
    auto* dictionary = static_cast<DictionaryObject*>(enumerator->_collection);
    return BoxedBoolean(EnumeratorStep(enumerator, dictionary->_version, dictionary->_count));
}

// The key (column 0) or value (column 1) of the pair the enumerator stands on, boxed.
Object* DictionaryEnumeratorEntry(CollectionEnumerator* enumerator, int32_t column)
{
    auto* dictionary = static_cast<DictionaryObject*>(enumerator->_collection);
    // The same two ends as in the list enumerator: nothing to read before the first MoveNext or
    // after the last. Raising here keeps the array access below within the entries in use.
    if (enumerator->_index < 0 || enumerator->_index >= dictionary->_count)
        RaiseNew("System", "InvalidOperationException", "Enumeration has either not started or has already finished.");
    Class* element = ElementClassOf(dictionary, column);
    // Keys and values are parallel arrays: index i in both belongs to the same pair. The element
    // class is chosen by the same column, so size and boxing fit the array that is read.
    Array* entries = column == 0 ? dictionary->_keys : dictionary->_values;
    return BoxValue(element, ArrayElementAddress(entries, size_t(enumerator->_index), ClassGetElementSize(element)));
}

Object* DictionaryEnumeratorKeyThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    return DictionaryEnumeratorEntry(static_cast<CollectionEnumerator*>(target), 0);
}

Object* DictionaryEnumeratorValueThunk(const Method* method, Object* target, void**)
{
    FrameScope frame(method);
    return DictionaryEnumeratorEntry(static_cast<CollectionEnumerator*>(target), 1);
}

// The pair's key and value are explicit members of the dictionary-enumerator
// interface, as on the base library's dictionaries; the current element is
// the key (no pair value type is modelled).
constexpr MethodDef kGenericDictionaryEnumeratorMethods[] = {
    COVANE_METHOD_RAW0("MoveNext", DictionaryEnumeratorMoveNextThunk, "System.Boolean", kMethodPublic | kMethodVirtual),
    COVANE_METHOD_RAW0("get_Current", DictionaryEnumeratorKeyThunk, "System.Object", kMethodPublic | kMethodVirtual),
    COVANE_METHOD_RAW0("Reset", EnumeratorResetThunk, "System.Void", kMethodPublic | kMethodVirtual),
    COVANE_METHOD_RAW0("System.Collections.IDictionaryEnumerator.get_Key", DictionaryEnumeratorKeyThunk, "System.Object",
        kMethodPrivate),
    COVANE_METHOD_RAW0("System.Collections.IDictionaryEnumerator.get_Value", DictionaryEnumeratorValueThunk,
        "System.Object", kMethodPrivate),
};
COVANE_CORE(GenericDictionaryEnumerator, WithInterfaces(With(Declare("System.Collections.Generic", "DictionaryEnumerator",
    "System.Object", kSealedClass, sizeof(CollectionEnumerator)), kEnumeratorFields, kGenericDictionaryEnumeratorMethods),
    "System.Collections.IEnumerator"))

constexpr FieldDef kDictionaryFields[] = {
    COVANE_FIELD_TYPED(DictionaryObject, _keys, "!0[]", kFieldPrivate),
    COVANE_FIELD_TYPED(DictionaryObject, _values, "!1[]", kFieldPrivate),
    COVANE_FIELD(DictionaryObject, _count, kFieldPrivate),
    COVANE_FIELD(DictionaryObject, _version, kFieldPrivate),
    COVANE_FIELD_TYPED(DictionaryObject, _buckets, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD(DictionaryObject, _ignoreCase, kFieldPrivate),
};
const char* const kKeyValue[] = {"!0", "!1"};
const char* const kKeyOnly[] = {"!0"};
// The trailing & marks the value as by-reference, which is why DictionaryTryGetThunk can write
// through `args[1]`.
const char* const kKeyOut[] = {"!0", "!1&"};
constexpr MethodDef kDictionaryMethods[] = {
    COVANE_METHOD_RAW("Add", DictionaryAddThunk, "System.Void", kKeyValue, kMethodPublic),
    COVANE_METHOD_RAW("ContainsKey", DictionaryContainsThunk, "System.Boolean", kKeyOnly, kMethodPublic),
    COVANE_METHOD_RAW("TryGetValue", DictionaryTryGetThunk, "System.Boolean", kKeyOut, kMethodPublic),
    COVANE_METHOD_RAW0("get_Count", DictionaryCountThunk, "System.Int32", kMethodPublic),
    COVANE_METHOD_RAW("Remove", DictionaryRemoveThunk, "System.Boolean", kKeyOnly, kMethodPublic),
    COVANE_METHOD_RAW0("GetEnumerator", DictionaryGetEnumeratorThunk, "System.Collections.IEnumerator", kMethodPublic),
};
// Two type arguments: "!0" in the tables is the key and "!1" the value, matching the indexes given
// to ElementClassOf.
COVANE_CORE(Dictionary, [] {
    ClassDef def = With(Declare("System.Collections.Generic", "Dictionary`2", "System.Object", kPublicClass,
        sizeof(DictionaryObject)), kDictionaryFields, kDictionaryMethods);
    def.genericParamCount = 2;
    def.interfaces = "System.Collections.IDictionary";
    return def;
}())

Mutex& ReflectionMutex()
{
    // A function-local static is built on first use, so the lock works even if a type object is
    // requested while other globals are still being constructed.
    static Mutex mutex;
    return mutex;
}

// Compares what a single link calls, not its place in a chain: m_Prev is left out, so a copied
// link still equals its source. Two delegates to the same method on different targets are
// different.
bool SameDelegate(const Delegate* a, const Delegate* b)
{
    return a->m_Target == b->m_Target && a->m_Method == b->m_Method && a->m_Class == b->m_Class &&
        a->m_NativeFunction == b->m_NativeFunction;
}

// A new single delegate calling what `source` calls (not its earlier links).
Delegate* CopyLink(const Delegate* source)
{
    // Uses the source's class, so the copy has the same delegate type. m_Prev is not copied; the
    // caller links the copy into its new chain.
    Delegate* copy = static_cast<Delegate*>(NewObject(source->m_Class));
    if (copy != nullptr)
    {
        copy->m_Target = source->m_Target;
        copy->m_Method = source->m_Method;
        copy->m_NativeFunction = source->m_NativeFunction;
        copy->m_NativeCall = source->m_NativeCall;
    }
    return copy;
}

// One link of a chain with its exception into `*exception`.
Object* InvokeLink(Delegate* d, void** args, int32_t argCount, Object** exception)
{
    // Script links go through RuntimeInvoke, which takes the exception slot itself. The rest of
    // this function gives native links the same contract.
    if (d->m_NativeCall == nullptr)
        return RuntimeInvoke(static_cast<const Method*>(d->m_Method), d->m_Target, args, argCount, nullptr, exception);
    *exception = nullptr;
    // When calls are not allowed the link is skipped, with null as the result and no exception
    // set, so the caller sees a link that did nothing.
    if (!CheckCallAllowed("invoke"))
        return nullptr;
    // CallNativeLink raises when a parameter has no native form, and the native function may throw
    // too. Both are turned into a script exception object here, so nothing is thrown out to the
    // caller.
    try
    {
        CallNativeLink(d, args);
    }
    catch (...)
    {
        *exception = ExceptionFromCurrent();
    }
    return nullptr;
}

// Appends copies of the links of `source` to the chain whose head is `into`. Recursing to the
// oldest link first keeps the order: each copy points back at the current head and then becomes
// the head itself. The source links are only read.
void CopyChain(Delegate* source, Delegate*& into)
{
    if (source == nullptr)
        return;
    CopyChain(source->m_Prev, into);
    Delegate* copy = CopyLink(source);
    if (copy != nullptr)
    {
        copy->m_Prev = into;
        into = copy;
    }
}

// Runs the handlers oldest first and returns how many were called. Unlike DelegateInvoke it goes
// on after a handler throws, so one failing handler cannot keep the others from hearing of the
// exception.
int32_t CallHandlers(Delegate* d, AppDomain* domain, UnhandledExceptionEventArgs* args)
{
    if (d == nullptr)
        return 0;
    int32_t called = CallHandlers(d->m_Prev, domain, args);
    // The order of kHandlerParams: the domain as the sender, then the event arguments. Both are
    // references, so the slots hold them directly.
    void* pointers[2] = {domain, args};
    Object* thrown = nullptr;
    InvokeLink(d, pointers, 2, &thrown);
    if (thrown != nullptr)
    {
        // Reported where logging cannot recurse, and dropped.
        ConsolePrintf("An unhandled-exception handler threw %s: %s\n", thrown->m_Class->fullName.c_str(),
            ExceptionGetMessage(static_cast<Exception*>(thrown)).c_str());
    }
    // A handler that threw is counted as well.
    return called + 1;
}
}

namespace detail
{
// Has no work of its own. Referring to it is enough for a linker to take this object file from a
// static library, and the class registrations above come along with it.
void LinkCoreLibrary()
{
}
}

AppDomain* AppDomain::get_CurrentDomain()
{
    return GetRootDomain();
}

void AppDomain::add_UnhandledException(Delegate* handler)
{
    // The combined chain is a new one, so a call already walking the old chain is not affected by
    // the assignment.
    unhandledException = DelegateCombine(unhandledException, handler);
}

void AppDomain::remove_UnhandledException(Delegate* handler)
{
    // Removing the last handler leaves null, which CallHandlers treats as an empty chain.
    unhandledException = DelegateRemove(unhandledException, handler);
}

Delegate* DelegateNew(Class* delegateClass, Object* target, const Method* method)
{
    // Looked up once and kept; the lookup by name would otherwise be repeated for every delegate
    // created.
    static Class* delegateBase = ClassFromFullName("System.Delegate");
    // A refused request is logged and gives null, not an exception, so the caller has to check the
    // result.
    if (method == nullptr || !ClassIsSubclassOf(delegateClass, delegateBase, false))
    {
        LogError("Script delegate refused: no method or not a delegate class");
        return nullptr;
    }
    Delegate* d = static_cast<Delegate*>(NewObject(delegateClass));
    if (d != nullptr)
    {
        d->m_Target = target;
        d->m_Method = const_cast<Method*>(method);
    }
    return d;
}

Delegate* DelegateNewNative(Class* delegateClass, void* function, NativeDelegateCall call, int32_t paramCount,
    uint32_t arrayParams)
{
    // As in DelegateNew, the base class is looked up once and kept.
    static Class* delegateBase = ClassFromFullName("System.Delegate");
    // Invoke is looked up by parameter count, so a wrong count gives null and is refused below
    // together with the other mismatches. The class is tested first, since the lookup makes sense
    // only on a delegate class.
    const Method* invoke = delegateClass != nullptr && ClassIsSubclassOf(delegateClass, delegateBase, false)
        ? ClassGetMethod(delegateClass, "Invoke", paramCount)
        : nullptr;
    bool matches = invoke != nullptr && function != nullptr && call != nullptr;
    // A parameter without a native form may be given any shape: invoking raises.
    for (int32_t i = 0; matches && i < paramCount; ++i)
    {
        const Type* param = invoke->params[size_t(i)];
        // Bit i of `arrayParams` says that the native function takes parameter i as an array. For
        // Invoke(int, byte[]) the mask must be 2: bit 0 is clear for the number, bit 1 set for the
        // array. A mask of 0 would be refused.
        matches = !PassesToNative(param) || (param->kind == kTypeSZArray) == (((arrayParams >> i) & 1u) != 0);
    }
    if (!matches)
    {
        LogError("Native delegate refused: no function, or its parameters do not match the delegate's Invoke");
        return nullptr;
    }
    Delegate* d = static_cast<Delegate*>(NewObject(delegateClass));
    if (d != nullptr)
    {
        // Keeps Invoke itself as the method, because CallNativeLink reads the parameter types from
        // it at each call. m_NativeCall is what tells the invoking functions that this is a native
        // link.
        d->m_Method = const_cast<Method*>(invoke);
        d->m_NativeFunction = function;
        d->m_NativeCall = reinterpret_cast<void*>(call);
    }
    return d;
}

Delegate* DelegateCombine(Delegate* a, Delegate* b)
{
    // With one side null the other is returned as it is, not copied. That is fine because existing
    // links are not modified afterwards.
    if (a == nullptr)
        return b;
    if (b == nullptr)
        return a;
    // Delegates are immutable: the result is a fresh chain.
    Delegate* chain = nullptr;
    // With A1 then A2 in `a` and B1 in `b`, the copies are linked in that order. The head is B1,
    // which leads back to A2 and A1, so `a` runs before `b`.
    CopyChain(a, chain);
    CopyChain(b, chain);
    return chain;
}

Delegate* DelegateRemove(Delegate* a, Delegate* b)
{
    // Nothing to remove, or nothing to remove it from: the chain comes back unchanged.
    if (a == nullptr || b == nullptr)
        return a;
    Delegate* links[256];
    int32_t count = 0;
    // Fills the array from the head, so links[0] is the newest link and the highest index the
    // oldest.
    for (Delegate* d = a; d != nullptr && count < 256; d = d->m_Prev)
        links[count++] = d;
    int32_t skip = -1;
    // The search runs from the newest link, so the latest registration of an equal delegate is the
    // one removed. Only the head of `b` is compared; its earlier links are ignored.
    for (int32_t i = 0; i < count && skip < 0; ++i)
        if (SameDelegate(links[i], b))
            skip = i;
    // Without a match the original chain is returned, so a caller can see from the unchanged
    // pointer that nothing was removed.
    if (skip < 0)
        return a;
    Delegate* chain = nullptr;
    // Goes from oldest to newest so that each copy can point at the one before it. For X, Y, X in
    // order of adding, the newest X is skipped and the new chain runs X, then Y. If the only link
    // is skipped, the result is null.
    for (int32_t i = count - 1; i >= 0; --i)
    {
        if (i == skip)
            continue;
        Delegate* copy = CopyLink(links[i]);
        if (copy != nullptr)
        {
            copy->m_Prev = chain;
            chain = copy;
        }
    }
    return chain;
}

// The entry for native callers: exceptions end up in `*exception`, whereas InvokeChain lets them
// pass through as C++ exceptions. The slot is cleared first, so a null there afterwards means no
// link threw.
Object* DelegateInvoke(Delegate* d, void** args, int32_t argCount, Object** exception)
{
    Object* local = nullptr;
    // A caller that passes no slot still needs one here: the chain has to stop at the first
    // exception even when nobody asks to see it.
    Object** slot = exception != nullptr ? exception : &local;
    *slot = nullptr;
    if (d == nullptr)
        return nullptr;
    if (d->m_Prev != nullptr)
    {
        // Runs the older links first and drops their result; the caller gets the newest link's
        // result. If one of them threw, the newer links are not run and the exception stays in the
        // slot.
        DelegateInvoke(d->m_Prev, args, argCount, slot);
        if (*slot != nullptr)
            return nullptr;
    }
    return InvokeLink(d, args, argCount, slot);
}

// Returns the number of handlers called, so 0 tells the caller that nobody was informed: no
// domain, calls not allowed, no argument object, or no handler registered.
int32_t RaiseUnhandledException(AppDomain* domain, Object* exception)
{
    if (domain == nullptr || !CheckCallAllowed("unhandled-exception event"))
        return 0;
    UnhandledExceptionEventArgs* args = static_cast<UnhandledExceptionEventArgs*>(
        NewObject(ClassFromFullName(UnhandledExceptionEventArgs::kScriptTypeName)));
    if (args == nullptr)
        return 0;
    args->m_Exception = exception;
    args->m_IsTerminating = false;
    // The head of the chain is read once, and a handler that adds or removes others replaces the
    // chain in the domain. Such a change therefore takes effect at the next event, not in this
    // round.
    return CallHandlers(domain->unhandledException, domain, args);
}

Object* ClassGetReflectionType(Class* klass)
{
    if (klass == nullptr)
        return nullptr;
    // Held over both the lookup and the creation. Otherwise two threads could each make an object
    // for the same class, and type objects could no longer be compared by reference.
    MutexAutoLock lock(ReflectionMutex());
    if (Object* existing = GCHandleGetTarget(klass->reflectionHandle))
        return existing;
    TypeObject* type = static_cast<TypeObject*>(NewObject(ClassFromFullName(TypeObject::kScriptTypeName)));
    if (type == nullptr)
        return nullptr;
    // The link back to the class; ClassFromReflectionType reads it to undo this function.
    type->m_Klass = klass;
    // Class metadata is outside the scanned memory: the handle keeps the object.
    klass->reflectionHandle = GCHandleNew(type);
    return type;
}

Class* ClassFromReflectionType(Object* typeObject)
{
    // The class is looked up once and kept, as this conversion may run often. An object that is
    // not a type gives null, not an exception.
    static Class* typeClass = ClassFromFullName(TypeObject::kScriptTypeName);
    // Type objects are of that class itself; the walk of the bases is for the rest.
    if (typeObject == nullptr || (typeObject->m_Class != typeClass && !ObjectIsInstanceOf(typeObject, typeClass)))
        return nullptr;
    return static_cast<Class*>(static_cast<TypeObject*>(typeObject)->m_Klass);
}

ListObject* ListNew(Class* listClass)
{
    static Class* listDefinition = ClassFromFullName("System.Collections.Generic.List`1");
    // Accepts classes made from the List`1 definition and gives null for others. The list
    // functions rely on that: they cast to ListObject and read type argument 0 unchecked.
    if (listClass == nullptr || listClass->genericDefinition != listDefinition)
        return nullptr;
    return static_cast<ListObject*>(NewObject(listClass));
}

ListObject* ListNewWithCapacity(Class* listClass, int32_t capacity)
{
    ListObject* list = ListNew(listClass);
    // Only the storage is made in advance; `_size` is left alone, so the list still counts as
    // empty. Without a positive capacity the first ListAdd creates the array.
    if (list != nullptr && capacity > 0)
        list->_items = ArrayNew(ElementClassOf(list, 0), capacity);
    return list;
}

// `value` is the address of the element's bytes, or of the reference for a reference class.
// Returns false for a null list or when no larger array can be had.
bool ListAdd(ListObject* list, const void* value)
{
    if (list == nullptr)
        return false;
    Class* element = ElementClassOf(list, 0);
    size_t size = ClassGetElementSize(element);
    // Growing comes before any change to the list, so a failure leaves the elements, the count and
    // the version as they were.
    Array* items = GrowArray(list->_items, element, static_cast<size_t>(list->_size) + 1);
    if (items == nullptr)
        return false;
    list->_items = items;
    std::memcpy(ArrayElementAddress(list->_items, static_cast<size_t>(list->_size), size), value, size);
    ++list->_size;
    ++list->_version;
    return true;
}

// The index is not checked against `_size`; callers do that. The address points into the current
// array, so it must not be kept across a call that may grow the list and replace that array.
void* ListElementAddress(ListObject* list, int32_t index)
{
    Class* element = ElementClassOf(list, 0);
    return ArrayElementAddress(list->_items, static_cast<size_t>(index), ClassGetElementSize(element));
}

void ListClear(ListObject* list)
{
    // Zeroes the whole capacity, so references in the array no longer keep their objects alive.
    // The array itself is kept, and refilling up to the old size needs no new storage.
    if (list->_items != nullptr)
        std::memset(ArrayElements(list->_items), 0, ArrayLength(list->_items) * ArrayGetElementSize(list->_items));
    list->_size = 0;
    ++list->_version;
}

void ListRemoveAt(ListObject* list, int32_t index)
{
    if (list == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    if (index < 0 || index >= list->_size)
        RaiseNew("System", "ArgumentException", "Index was out of range");
    const size_t size = ClassGetElementSize(ElementClassOf(list, 0));
    char* items = ArrayElements(list->_items);
    // With 4 elements and index 1, the 2 elements at 2 and 3 move down to 1 and 2, and slot 3 is
    // then cleared. The ranges overlap, so memmove is required. Removing the last element moves
    // nothing.
    std::memmove(items + static_cast<size_t>(index) * size, items + static_cast<size_t>(index + 1) * size,
        static_cast<size_t>(list->_size - index - 1) * size);
    --list->_size;
    // The freed slot must not keep its last reference alive.
    std::memset(items + static_cast<size_t>(list->_size) * size, 0, size);
    ++list->_version;
}

void ListInsert(ListObject* list, int32_t index, const void* value)
{
    if (list == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    // An index equal to the count is allowed and appends; ListRemoveAt, by contrast, needs an
    // existing element.
    if (index < 0 || index > list->_size)
        RaiseNew("System", "ArgumentOutOfRangeException", "Index must be within the bounds of the List");
    // Appending first reuses the growth, the count and the version handling of ListAdd; that is
    // why no version is raised here. The appended copy only reserves the place and is overwritten
    // or rewritten below.
    if (!ListAdd(list, value))
        RaiseNew("System", "InvalidOperationException", "List could not grow");
    // Read after the append, since growing may have replaced the array.
    const size_t size = ClassGetElementSize(ElementClassOf(list, 0));
    char* items = ArrayElements(list->_items);
    // `_size` already includes the new element. Inserting at 1 into 3 elements gives size 4, so 2
    // elements move from 1 and 2 to 2 and 3, covering the appended copy. At the end nothing moves.
    std::memmove(items + static_cast<size_t>(index + 1) * size, items + static_cast<size_t>(index) * size,
        static_cast<size_t>(list->_size - 1 - index) * size);
    std::memcpy(items + static_cast<size_t>(index) * size, value, size);
}

int32_t ListIndexOf(ListObject* list, const void* value)
{
    if (list == nullptr)
        return -1;
    Class* element = ElementClassOf(list, 0);
    // A linear search from the front, so the lowest matching index is returned. Strings match by
    // text with case, because KeysEqual is called without its last argument.
    for (int32_t i = 0; i < list->_size; ++i)
        if (KeysEqual(element, ListElementAddress(list, i), value))
            return i;
    return -1;
}

void DictionaryRemoveAt(DictionaryObject* d, int32_t index)
{
    // An index outside the entries is ignored, so the -1 that DictionaryFind gives for a missing
    // key can be passed on directly.
    if (d == nullptr || index < 0 || index >= d->_count)
        return;
    const size_t keySize = ClassGetElementSize(ElementClassOf(d, 0));
    const size_t valueSize = ClassGetElementSize(ElementClassOf(d, 1));
    // The number of entries behind the removed one. Both arrays are shifted by the same count to
    // keep each key beside its value, and the remaining entries keep their order.
    const size_t later = static_cast<size_t>(d->_count - index - 1);
    char* keys = ArrayElements(d->_keys);
    char* values = ArrayElements(d->_values);
    std::memmove(keys + static_cast<size_t>(index) * keySize, keys + static_cast<size_t>(index + 1) * keySize,
        later * keySize);
    std::memmove(values + static_cast<size_t>(index) * valueSize,
        values + static_cast<size_t>(index + 1) * valueSize, later * valueSize);
    --d->_count;
    // The freed slots must not keep their last references alive.
    std::memset(keys + static_cast<size_t>(d->_count) * keySize, 0, keySize);
    std::memset(values + static_cast<size_t>(d->_count) * valueSize, 0, valueSize);
    ++d->_version;
    // The later entries moved down one place.
    if (d->_buckets != nullptr)
        UpdateIndex(d, true);
}

int32_t DictionaryFind(DictionaryObject* dictionary, const void* key)
{
    // A null dictionary is treated like an empty one and gives -1.
    return dictionary != nullptr ? FindKey(dictionary, key) : -1;
}

void DictionaryAdd(DictionaryObject* d, const void* key, const void* value)
{
    if (d == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    Class* keyClass = ElementClassOf(d, 0);
    Class* valueClass = ElementClassOf(d, 1);
    // The null test applies to reference keys only. For a value class `key` points at the value's
    // own bytes, which must not be read as a reference.
    if (!keyClass->isValueType && *static_cast<Object* const*>(key) == nullptr)
        RaiseNew("System", "ArgumentNullException", "Key cannot be null");
    // Checked before anything grows, so a refused duplicate leaves the dictionary unchanged. It is
    // also what lets IndexEntry place a key without comparing it.
    if (FindKey(d, key) >= 0)
        RaiseNew("System", "ArgumentException", "An element with the same key already exists in the dictionary");
    size_t needed = static_cast<size_t>(d->_count) + 1;
    // Both arrays are obtained before either is stored. If the second cannot grow, the dictionary
    // still has its old pair.
    Array* keys = GrowArray(d->_keys, keyClass, needed);
    Array* values = keys != nullptr ? GrowArray(d->_values, valueClass, needed) : nullptr;
    if (values == nullptr)
        RaiseNew("System", "InvalidOperationException", "Dictionary could not grow");
    d->_keys = keys;
    d->_values = values;
    std::memcpy(ArrayElementAddress(d->_keys, static_cast<size_t>(d->_count), ClassGetElementSize(keyClass)), key,
        ClassGetElementSize(keyClass));
    std::memcpy(ArrayElementAddress(d->_values, static_cast<size_t>(d->_count), ClassGetElementSize(valueClass)), value,
        ClassGetElementSize(valueClass));
    // Raised before UpdateIndex, which indexes the entry at `_count` - 1. With the old count it
    // would place the previous entry twice and leave the new one out.
    ++d->_count;
    ++d->_version;
    UpdateIndex(d, false);
}
}
