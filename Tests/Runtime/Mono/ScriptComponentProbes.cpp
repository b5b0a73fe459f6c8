/*
 * Implements script classes whose methods report the calls they receive, and describes those
 * classes to the script runtime. A call enters a probe method, which usually goes through Record;
 * that looks up the name of the native behaviour and hands name and event to the one installed
 * sink. Some probes then go on to throw, destroy their game object or run a callback, steered by
 * static members that all instances of the class share and that keep their values until changed.
 * CtorProbe's constructor and HalfGainFilter bypass the sink and leave their results in statics.
 * The constexpr tables in the second half bind script-visible names to the C++ functions, so a new
 * probe method needs an entry there too.
 */
#include "Tests/Runtime/Mono/ScriptComponentProbes.h"

#include <cstdio>
#include <stdexcept>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace scriptprobes
{
namespace
{
// Null means no recorder is installed; Record then drops events silently.
EventSink s_Sink = nullptr;
}

void SetEventSink(EventSink sink)
{
    s_Sink = sink;
}

::MonoBehaviour* NativeOf(covane::Object* self)
{
    // Neither static_cast is checked, so self must belong to a native object that really is a
    // ::MonoBehaviour. OnTriggerEnter, whose argument may be another kind of object, stops at
    // ::Object instead.
    return static_cast<::MonoBehaviour*>(static_cast<::Object*>(ScriptingObjectGetCachedPtr(self)));
}

std::string NameOf(covane::Object* self)
{
    ::MonoBehaviour* native = NativeOf(self);
    // The fallback lets a probe whose native half is gone still report, under "<gone>", rather
    // than dereference null.
    return native != nullptr ? native->GetName() : "<gone>";
}

void Record(covane::Object* self, const std::string& event)
{
    // The event pointer is valid only during the call, since callers often pass a temporary
    // string; a sink that keeps events must copy the text.
    if (s_Sink != nullptr)
        s_Sink(NameOf(self), event.c_str());
}

void LifecycleProbe::OnDestroy()
{
    // Recorded first, while the native object can still supply its name; the destruction below may
    // run further code.
    Record(this, "OnDestroy");
    ::MonoBehaviour* native = NativeOf(this);
    if (native == nullptr)
        return;
    // Uses find rather than operator[], so that asking about an unlisted name doesn't add it. An
    // entry set to false counts the same as no entry, and a behaviour without a game object is
    // left alone.
    auto found = destroyGameObjectInOnDestroy.find(native->GetName());
    if (found != destroyGameObjectInOnDestroy.end() && found->second && native->GetGameObjectPtr() != nullptr)
        DestroyObjectImmediate(native->GetGameObjectPtr(), false);
}

void Thrower::Step(const char* method)
{
    // Recording before the lookup means the call shows up in the log even when it then throws.
    Record(this, method);
    // The key joins object name and method: "A" in Start looks up "A.Start". Entries aren't
    // removed on use, so a listed method throws on each call, and objects sharing a name share the
    // entry.
    auto found = throwIn.find(NameOf(this) + "." + method);
    if (found == throwIn.end())
        return;
    // Only the exact text "native" selects the C++ exception; any other value takes the script
    // exception below.
    if (found->second == "native")
        throw std::runtime_error(NameOf(this) + " failed natively");
    covane::RaiseNew("System", "InvalidOperationException", (NameOf(this) + " failed").c_str());
}

void Mutator::Update()
{
    Record(this, "Update");
    // An empty std::function would throw when called, and the callback takes a reference, so both
    // the function and the native object are tested first.
    if (onUpdate)
        if (::MonoBehaviour* native = NativeOf(this))
            onUpdate(*native);
}

void RenderMutator::OnRenderObject()
{
    Record(this, "OnRenderObject");
    if (onRenderObject)
        if (::MonoBehaviour* native = NativeOf(this))
            onRenderObject(*native);
}

void MessageProbe::OnControllerColliderHit(MessageArg* hit)
{
    // Reports the runtime class of the argument, not the declared one: passing a MessageSubArg
    // gives "OnControllerColliderHit:MessageSubArg".
    Record(this, std::string("OnControllerColliderHit:") + (hit != nullptr ? hit->m_Class->name : "null"));
}

void MessageProbe::OnCollisionEnter(covane::Object* collision)
{
    // The parameter is declared as a plain object but read as a string without a check, so a
    // non-null argument has to be a script string.
    Record(this, "OnCollisionEnter:" +
            (collision != nullptr ? covane::StringToUTF8(static_cast<covane::String*>(collision)) : std::string("null")));
}

void MessageProbe::OnTriggerEnter(covane::Object* other)
{
    ::Object* native = static_cast<::Object*>(ScriptingObjectGetCachedPtr(other));
    Record(this, "OnTriggerEnter:" + std::string(native != nullptr ? native->GetName() : "null"));
}

void MessageProbe::TakeArg(MessageArg* value)
{
    Record(this, std::string("TakeArg:") + (value != nullptr ? value->m_Class->name : "null"));
}

void CtorProbe::Construct()
{
    // Stored before the possible throw, so the count can be read even after a failed construction.
    runningSeen = GetScriptConstructorRunningCount();
    if (throwInConstructor)
        covane::RaiseNew("System", "InvalidOperationException", "constructor failed");
}

covane::Object* HookProbe::OnAudioFilterRead(const covane::Method* method, covane::Object* self, void** args)
{
    // Declared first so that the scope spans the whole body and ends on return or exception alike.
    covane::FrameScope frame(method);
    (void)args;
    Record(self, "OnAudioFilterRead");
    return nullptr;
}

covane::Object* HalfGainFilter::OnAudioFilterRead(const covane::Method* method, covane::Object*, void** args)
{
    covane::FrameScope frame(method);
    // Raw arguments arrive as an array of pointers: the array object itself in args[0], but the
    // address of the integer in args[1].
    covane::Array* data = static_cast<covane::Array*>(args[0]);
    const int channels = *static_cast<int32_t*>(args[1]);
    // Only the address is kept, for comparison; it doesn't keep the array alive.
    lastArray = data;
    lastLength = int(covane::ArrayLength(data));
    lastChannels = channels;
    ++blocks;
    // The block is counted and its details stored before this test, so failing blocks show up too.
    // With throwingBlocks at 2, the next two blocks throw with their samples untouched and the
    // third is halved.
    if (throwingBlocks > 0)
    {
        --throwingBlocks;
        covane::RaiseNew("System", "InvalidOperationException", "filter failed");
    }
    // Scales in place over the full array length, so the channel count doesn't matter here; an
    // empty array passes through unchanged.
    float* samples = reinterpret_cast<float*>(covane::ArrayElements(data));
    for (size_t i = 0; i < covane::ArrayLength(data); ++i)
        samples[i] *= 0.5f;
    return nullptr;
}

std::string MessageProbe::Number(double value)
{
    char text[64];
    // %g keeps six significant digits and drops trailing zeros, so 0.5 gives "0.5" and 2.0 gives
    // "2", where std::to_string would give "0.500000" and "2.000000".
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

namespace
{
using namespace covane;

// Puts the class in the test assembly with an empty namespace, which is why probes name each other
// as parents without a prefix. The size must be the sizeof of the matching struct, so that it
// covers fields such as HeldAssetProbe's held.
constexpr ClassDef Declare(const char* name, const char* parent, size_t size)
{
    return DeclareClass(kemratests::kAssembly, "", name, parent, kTypePublic, size);
}

// PROBE_CLASS(Mutator, ...) defines the constant kMutator and registers it under the identifier
// ProbeMutator.
#define PROBE_CLASS(id, ...)                  \
    constexpr ClassDef k##id = __VA_ARGS__;    \
    COVANE_REGISTER_CLASS(Probe##id, k##id)

constexpr MethodDef kLifecycleMethods[] = {
    COVANE_METHOD(LifecycleProbe, Awake, kMethodPrivate),
    COVANE_METHOD(LifecycleProbe, OnEnable, kMethodPrivate),
    COVANE_METHOD(LifecycleProbe, Start, kMethodPrivate),
    COVANE_METHOD(LifecycleProbe, Update, kMethodPrivate),
    COVANE_METHOD(LifecycleProbe, FixedUpdate, kMethodPrivate),
    COVANE_METHOD(LifecycleProbe, LateUpdate, kMethodPrivate),
    COVANE_METHOD(LifecycleProbe, OnRenderObject, kMethodPrivate),
    COVANE_METHOD(LifecycleProbe, OnDisable, kMethodPrivate),
    COVANE_METHOD(LifecycleProbe, OnDestroy, kMethodPrivate),
};
// The three order probes below list no methods of their own; they rely on naming LifecycleProbe as
// parent.
PROBE_CLASS(LifecycleProbe,
    WithMethods(Declare("LifecycleProbe", "KemraEngine.MonoBehaviour", sizeof(LifecycleProbe)), kLifecycleMethods))
PROBE_CLASS(OrderProbeA, Declare("OrderProbeA", "LifecycleProbe", sizeof(OrderProbeA)))
PROBE_CLASS(OrderProbeB, Declare("OrderProbeB", "LifecycleProbe", sizeof(OrderProbeB)))
PROBE_CLASS(OrderProbeC, Declare("OrderProbeC", "LifecycleProbe", sizeof(OrderProbeC)))

constexpr MethodDef kThrowerMethods[] = {
    COVANE_METHOD(Thrower, Awake, kMethodPrivate),
    COVANE_METHOD(Thrower, OnEnable, kMethodPrivate),
    COVANE_METHOD(Thrower, Start, kMethodPrivate),
    COVANE_METHOD(Thrower, Update, kMethodPrivate),
    COVANE_METHOD(Thrower, OnDisable, kMethodPrivate),
};
PROBE_CLASS(Thrower, WithMethods(Declare("Thrower", "KemraEngine.MonoBehaviour", sizeof(Thrower)), kThrowerMethods))

constexpr MethodDef kMutatorMethods[] = {COVANE_METHOD(Mutator, Update, kMethodPrivate)};
PROBE_CLASS(Mutator, WithMethods(Declare("Mutator", "KemraEngine.MonoBehaviour", sizeof(Mutator)), kMutatorMethods))

constexpr MethodDef kRenderMutatorMethods[] = {COVANE_METHOD(RenderMutator, OnRenderObject, kMethodPrivate)};
PROBE_CLASS(RenderMutator,
    WithMethods(Declare("RenderMutator", "KemraEngine.MonoBehaviour", sizeof(RenderMutator)), kRenderMutatorMethods))

PROBE_CLASS(MessageArg, Declare("MessageArg", "System.Object", sizeof(MessageArg)))
PROBE_CLASS(MessageSubArg, Declare("MessageSubArg", "MessageArg", sizeof(MessageSubArg)))

constexpr MethodDef kMessageMethods[] = {
    COVANE_METHOD(MessageProbe, OnWillRenderObject, kMethodPrivate),
    COVANE_METHOD(MessageProbe, OnLevelWasLoaded, kMethodPrivate),
    COVANE_METHOD(MessageProbe, OnApplicationPause, kMethodPrivate),
    COVANE_METHOD(MessageProbe, OnJointBreak, kMethodPrivate),
    COVANE_METHOD(MessageProbe, OnControllerColliderHit, kMethodPrivate),
    COVANE_METHOD(MessageProbe, OnCollisionEnter, kMethodPrivate),
    COVANE_METHOD(MessageProbe, OnTriggerEnter, kMethodPrivate),
    COVANE_METHOD(MessageProbe, OnBeforeTransformParentChanged, kMethodPrivate),
    COVANE_METHOD(MessageProbe, OnTransformParentChanged, kMethodPrivate),
    COVANE_METHOD(MessageProbe, TakeInt, kMethodPublic),
    COVANE_METHOD(MessageProbe, TakeFloat, kMethodPublic),
    COVANE_METHOD(MessageProbe, TakeDouble, kMethodPublic),
    COVANE_METHOD(MessageProbe, TakeString, kMethodPublic),
    COVANE_METHOD(MessageProbe, TakeObject, kMethodPublic),
    COVANE_METHOD(MessageProbe, TakeArg, kMethodPublic),
    COVANE_METHOD(MessageProbe, TakeTwo, kMethodPublic),
    COVANE_METHOD(MessageProbe, TakeNothing, kMethodPublic),
    COVANE_METHOD(MessageProbe, Answer, kMethodPublic),
    COVANE_METHOD_NAMED("Pick", &MessageProbe::PickInt, kMethodPublic),
    COVANE_METHOD_NAMED("Pick", &MessageProbe::PickString, kMethodPublic),
};
// Both "Pick" entries share one script name but point at different C++ functions, so only their
// parameter types tell them apart.
PROBE_CLASS(MessageProbe,
    WithMethods(Declare("MessageProbe", "KemraEngine.MonoBehaviour", sizeof(MessageProbe)), kMessageMethods))

constexpr MethodDef kDataMethods[] = {
    COVANE_METHOD(DataProbe, Awake, kMethodPrivate),
    COVANE_METHOD(DataProbe, OnEnable, kMethodPrivate),
    COVANE_METHOD(DataProbe, OnDisable, kMethodPrivate),
    COVANE_METHOD(DataProbe, OnDestroy, kMethodPrivate),
};
PROBE_CLASS(DataProbe, WithMethods(Declare("DataProbe", "KemraEngine.ScriptableObject", sizeof(DataProbe)), kDataMethods))

constexpr MethodDef kGUIMethods[] = {
    COVANE_METHOD(GUIProbe, Start, kMethodPrivate),
    COVANE_METHOD(GUIProbe, OnGUI, kMethodPrivate),
};
PROBE_CLASS(GUIProbe, WithMethods(Declare("GUIProbe", "KemraEngine.MonoBehaviour", sizeof(GUIProbe)), kGUIMethods))

constexpr MethodDef kCtorMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CtorProbe::Construct, kMethodPublic),
    COVANE_METHOD(CtorProbe, Awake, kMethodPrivate),
};
// C++ can't take the address of a constructor, so an ordinary method, Construct, is bound under
// the name ".ctor".
PROBE_CLASS(CtorProbe, WithMethods(Declare("CtorProbe", "KemraEngine.MonoBehaviour", sizeof(CtorProbe)), kCtorMethods))

constexpr const char* kFilterParameters[] = {"System.Single[]", "System.Int32"};
// A raw function's C++ signature says nothing about its script parameters, so the types are
// spelled out here. Their order must match how args is read: samples first, then channel count.
constexpr MethodDef kHookMethods[] = {
    COVANE_METHOD_RAW("OnAudioFilterRead", &HookProbe::OnAudioFilterRead, "System.Void", kFilterParameters,
        kMethodPrivate),
    COVANE_METHOD(HookProbe, OnDidApplyAnimationProperties, kMethodPrivate),
    COVANE_METHOD(HookProbe, Reset, kMethodPublic),
};
PROBE_CLASS(HookProbe, WithMethods(Declare("HookProbe", "KemraEngine.MonoBehaviour", sizeof(HookProbe)), kHookMethods))

constexpr MethodDef kHalfGainMethods[] = {
    COVANE_METHOD_RAW("OnAudioFilterRead", &HalfGainFilter::OnAudioFilterRead, "System.Void", kFilterParameters,
        kMethodPrivate),
};
PROBE_CLASS(HalfGainFilter,
    WithMethods(Declare("HalfGainFilter", "KemraEngine.MonoBehaviour", sizeof(HalfGainFilter)), kHalfGainMethods))

constexpr MethodDef kInvokeMethods[] = {
    COVANE_METHOD(InvokeProbe, Ping, kMethodPrivate),
    COVANE_METHOD(InvokeProbe, Pong, kMethodPrivate),
};
PROBE_CLASS(InvokeProbe,
    WithMethods(Declare("InvokeProbe", "KemraEngine.MonoBehaviour", sizeof(InvokeProbe)), kInvokeMethods))
constexpr FieldDef kHeldAssetFields[] = {COVANE_FIELD(HeldAssetProbe, held, kFieldPublic)};
// Declares a field and no methods, so this probe never reports an event.
PROBE_CLASS(HeldAssetProbe,
    WithFields(Declare("HeldAssetProbe", "KemraEngine.MonoBehaviour", sizeof(HeldAssetProbe)), kHeldAssetFields))
#undef PROBE_CLASS
}
}
