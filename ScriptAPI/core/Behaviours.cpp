/*
 * Connects the script-visible base classes, from Component through Behaviour to MonoBehaviour, and
 * the ScriptableObject branch, to the engine. Many members only name a native by its managed
 * signature and pass this and their arguments on. The component searches by type and the tag
 * accessors go through the owning game object instead, and the shorter message overloads fill in
 * defaults before calling the full one. The tables at the end map script names to these members,
 * often several C++ names to one script overload set, so a changed signature has to be changed in
 * the member, the native's text and the table alike.
 */
#include "ScriptAPI/core/Behaviours.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/Coroutines.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"

namespace KemraEngine
{
using namespace covane;

// The target method is given by name only, so nothing here checks that it exists; the name and the
// time reach the native as they are.
void MonoBehaviour::Invoke(String* methodName, float time)
{
    KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::Invoke(System.String,System.Single)",
        void(covane::Object*, String*, float))(this, methodName, time);
}

void MonoBehaviour::InvokeRepeating(String* methodName, float time, float repeatRate)
{
    KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::InvokeRepeating(System.String,System.Single,System.Single)",
        void(covane::Object*, String*, float, float))(
        this, methodName, time, repeatRate);
}

// Cancels by method name. The script overload without a name is a separate member, CancelInvokeAll
// in the table below, and has its own native.
void MonoBehaviour::CancelInvoke(String* methodName)
{
    KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::CancelInvoke(System.String)",
        void(covane::Object*, String*))(this, methodName);
}

void MonoBehaviour::Internal_CancelInvokeAll()
{
    KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::Internal_CancelInvokeAll()", void(covane::Object*))(this);
}

// Asks about one method name; the question about any pending call is registered as IsInvokingAny
// under the same script name.
bool MonoBehaviour::IsInvoking(String* methodName)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::IsInvoking(System.String)",
        bool(covane::Object*, String*))(this, methodName);
}

bool MonoBehaviour::Internal_IsInvokingAll()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::Internal_IsInvokingAll()", bool(covane::Object*))(this);
}

// Takes the enumerator object itself, in contrast to StartCoroutineNamed, which leaves finding the
// method to the native. The native returns a plain object; the cast to Coroutine is unchecked and
// keeps a null result null.
Coroutine* MonoBehaviour::StartCoroutine_Auto(EnumeratorReference* routine)
{
    return static_cast<Coroutine*>(
        KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)",
            covane::Object*(covane::Object*, covane::Object*))(this, routine));
}

// Has its own C++ name, but both the native's signature and the table call it StartCoroutine. The
// value travels as an object reference, so a script's value type has to be boxed by then.
Coroutine* MonoBehaviour::StartCoroutineNamed(String* methodName, covane::Object* value)
{
    return static_cast<Coroutine*>(
        KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)",
            covane::Object*(covane::Object*, String*, covane::Object*))(this, methodName, value));
}

// Of the three ways to stop a coroutine, this one goes by method name; the next two go by the
// enumerator it was started with and by the Coroutine handle. Each has its own native, and scripts
// see all three as StopCoroutine.
void MonoBehaviour::StopCoroutine(String* methodName)
{
    KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::StopCoroutine(System.String)",
        void(covane::Object*, String*))(this, methodName);
}

// Registered as private: scripts reach the enumerator form through the public StopCoroutine row
// bound to StopCoroutineEnumerator.
void MonoBehaviour::StopCoroutineViaEnumerator_Auto(EnumeratorReference* routine)
{
    KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)",
        void(covane::Object*, covane::Object*))(
        this, routine);
}

void MonoBehaviour::StopCoroutine_Auto(Coroutine* routine)
{
    KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::StopCoroutine_Auto(KemraEngine.Coroutine)",
        void(covane::Object*, covane::Object*))(this, routine);
}

// Needs neither a name nor a handle, since this is the native's only argument.
void MonoBehaviour::StopAllCoroutines()
{
    KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::StopAllCoroutines()", void(covane::Object*))(this);
}

bool MonoBehaviour::get_useGUILayout()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::get_useGUILayout()", bool(covane::Object*))(this);
}

void MonoBehaviour::set_useGUILayout(bool value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.MonoBehaviour::set_useGUILayout(System.Boolean)",
        void(covane::Object*, bool))(this, value);
}

// Uses no instance state, which is why its row in the table carries the static flag.
void MonoBehaviour::print(covane::Object* message)
{
    Debug::Log(message);
}

namespace
{
// The shared shape of the three message natives: receiver, method name, optional value, and the
// options as a 32-bit integer in place of the managed enum.
typedef void MessageNative(covane::Object*, String*, covane::Object*, int32_t);
}

// The result is typed as the base Component, so callers here get only the members common to all
// components.
Component* Component::get_transform()
{
    return static_cast<Component*>(KEMRA_INTERNAL_CALL("KemraEngine.Component::get_transform()",
        covane::Object*(covane::Object*))(this));
}

// The step on which OwnerOrRaise and the searches by type rest. A null from the native is returned
// as null here and turned into an exception only there.
GameObject* Component::get_gameObject()
{
    return static_cast<GameObject*>(KEMRA_INTERNAL_CALL("KemraEngine.Component::get_gameObject()",
        covane::Object*(covane::Object*))(this));
}

// Returns nothing; the address goes to the native as a System.IntPtr without any adjustment, so
// the caller must pass exactly the address the native expects.
void Component::GetComponentFastPath(TypeObject* type, void* oneFurtherThanResultValue)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",
        void(covane::Object*, covane::Object*, void*))(
        this, type, oneFurtherThanResultValue);
}

// The search by class name has a native of its own on the component, while the search by type
// below goes through the game object.
Component* Component::GetComponent(String* type)
{
    return static_cast<Component*>(KEMRA_INTERNAL_CALL("KemraEngine.Component::GetComponent(System.String)",
        covane::Object*(covane::Object*, String*))(this, type));
}

// The list is passed as a plain object and nothing is returned, so the caller must supply the list
// that receives the results.
void Component::GetComponentsForListInternal(TypeObject* searchType, covane::Object* resultList)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
        void(covane::Object*, covane::Object*, covane::Object*))(
        this, searchType, resultList);
}

// Asks the native directly with this component, without fetching the owner first as the tag
// accessors do.
bool Component::CompareTag(String* tag)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Component::CompareTag(System.String)",
        bool(covane::Object*, String*))(this, tag);
}

// The enum is cast explicitly because a scoped enum does not convert to int32_t by itself. The
// shorter overloads further down end in this call or in its two siblings.
void Component::SendMessageUpwards(String* methodName, covane::Object* value, SendMessageOptions options)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Component::SendMessageUpwards(System.String,System.Object,KemraEngine.SendMessageOptions)",
        MessageNative)(
        this, methodName, value, static_cast<int32_t>(options));
}

void Component::SendMessage(String* methodName, covane::Object* value, SendMessageOptions options)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Component::SendMessage(System.String,System.Object,KemraEngine.SendMessageOptions)",
        MessageNative)(
        this, methodName, value, static_cast<int32_t>(options));
}

void Component::BroadcastMessage(String* methodName, covane::Object* parameter, SendMessageOptions options)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Component::BroadcastMessage(System.String,System.Object,KemraEngine.SendMessageOptions)",
        MessageNative)(
        this, methodName, parameter, static_cast<int32_t>(options));
}

// Gives the forwarding members a reference, so none of them has to test for a missing owner
// itself.
GameObject& Component::OwnerOrRaise()
{
    GameObject* owner = get_gameObject();
    // The dereference below relies on this call not returning when the owner is null.
    if (owner == nullptr)
        RaiseNullException(owner);
    return *owner;
}

// Searches by type are questions to the game object, so this and the following members differ from
// it only in first resolving the owner. Without an owner they raise instead of answering null.
Component* Component::GetComponentOfType(TypeObject* type)
{
    return OwnerOrRaise().GetComponent(type);
}

// includeInactive is passed through untouched; the script overload without it is bound to
// GetComponentInChildrenActive in the table.
Component* Component::GetComponentInChildren(TypeObject* type, bool includeInactive)
{
    return OwnerOrRaise().GetComponentInChildren(type, includeInactive);
}

// The array is the one the game object returns; nothing is copied or filtered on the way.
Array* Component::GetComponentsInChildren(TypeObject* type, bool includeInactive)
{
    return OwnerOrRaise().GetComponentsInChildren(type, includeInactive);
}

// Takes no flag for inactive objects, unlike the array form that follows.
Component* Component::GetComponentInParent(TypeObject* type)
{
    return OwnerOrRaise().GetComponentInParent(type);
}

Array* Component::GetComponentsInParent(TypeObject* type, bool includeInactive)
{
    return OwnerOrRaise().GetComponentsInParent(type, includeInactive);
}

Array* Component::GetComponents(TypeObject* type)
{
    return OwnerOrRaise().GetComponents(type);
}

// The one search by type that skips the owner: it hands this component straight to the list
// native, so OwnerOrRaise plays no part in it.
void Component::GetComponentsIntoList(TypeObject* type, covane::Object* results)
{
    GetComponentsForListInternal(type, results);
}

// A component has no tag of its own here: reading and writing go to the owner, so a tag set
// through one component is seen through every other component of that game object.
String* Component::get_tag()
{
    return OwnerOrRaise().get_tag();
}

void Component::set_tag(String* value)
{
    OwnerOrRaise().set_tag(value);
}

// With no options given, RequireReceiver is the default, and this holds for the upward and the
// broadcast forms as well.
void Component::SendMessageWithValue(String* methodName, covane::Object* value)
{
    SendMessage(methodName, value, SendMessageOptions::RequireReceiver);
}

// A message without a value sends null, so the native cannot tell it from one sent with an
// explicit null.
void Component::SendMessageNamed(String* methodName)
{
    SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
}

// Exists for callers that choose the options but have no value. SendMessageNamed("Hit") and this
// call with RequireReceiver give the native the same arguments: "Hit", null and RequireReceiver.
void Component::SendMessageWithOptions(String* methodName, SendMessageOptions options)
{
    SendMessage(methodName, nullptr, options);
}

// The same three shortcuts as for SendMessage, ending in the upward native.
void Component::SendMessageUpwardsWithValue(String* methodName, covane::Object* value)
{
    SendMessageUpwards(methodName, value, SendMessageOptions::RequireReceiver);
}

void Component::SendMessageUpwardsNamed(String* methodName)
{
    SendMessageUpwards(methodName, nullptr, SendMessageOptions::RequireReceiver);
}

void Component::SendMessageUpwardsWithOptions(String* methodName, SendMessageOptions options)
{
    SendMessageUpwards(methodName, nullptr, options);
}

// The same shortcuts once more for the broadcast native; a change to the defaults has to be made
// in all three groups to keep them alike.
void Component::BroadcastMessageWithValue(String* methodName, covane::Object* parameter)
{
    BroadcastMessage(methodName, parameter, SendMessageOptions::RequireReceiver);
}

void Component::BroadcastMessageNamed(String* methodName)
{
    BroadcastMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
}

void Component::BroadcastMessageWithOptions(String* methodName, SendMessageOptions options)
{
    BroadcastMessage(methodName, nullptr, options);
}

// Read from the native each time, so no copy on the script object can go stale.
bool Behaviour::get_enabled()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Behaviour::get_enabled()", bool(covane::Object*))(this);
}

void Behaviour::set_enabled(bool value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Behaviour::set_enabled(System.Boolean)",
        void(covane::Object*, bool))(this, value);
}

// Static: the object to set up is passed as self, which must already exist as a script object, and
// it is the native's only argument.
void ScriptableObject::Internal_CreateScriptableObject(ScriptableObject* self)
{
    KEMRA_INTERNAL_CALL("KemraEngine.ScriptableObject::Internal_CreateScriptableObject(KemraEngine.ScriptableObject)",
        void(covane::Object*))(self);
}

// Being static, it passes no this, so the native's function type starts with the class name. The
// cast of the result is unchecked and lets null through.
ScriptableObject* ScriptableObject::CreateInstance(String* className)
{
    return static_cast<ScriptableObject*>(KEMRA_INTERNAL_CALL("KemraEngine.ScriptableObject::CreateInstance(System.String)",
        covane::Object*(String*))(
        className));
}

// Registered as private; the public CreateInstance that takes a type is the row bound to
// CreateInstanceOfType.
ScriptableObject* ScriptableObject::CreateInstanceFromType(TypeObject* type)
{
    return static_cast<ScriptableObject*>(
        KEMRA_INTERNAL_CALL("KemraEngine.ScriptableObject::CreateInstanceFromType(System.Type)",
            covane::Object*(covane::Object*))(type));
}

namespace
{
constexpr uint32_t kPublic = kMethodPublic;
// Rows that share a script name form one overload set and are told apart by their parameters:
// "SendMessage" has four, bound to four C++ members. The casts pick one C++ overload where a bare
// member address would be ambiguous.
constexpr MethodDef kComponentMethods[] = {
    COVANE_METHOD(Component, get_transform, kPublic),
    COVANE_METHOD(Component, get_gameObject, kPublic),
    COVANE_METHOD(Component, GetComponentFastPath, kMethodPrivate),
    COVANE_METHOD_NAMED("GetComponent", &Component::GetComponentOfType, kPublic),
    COVANE_METHOD_NAMED("GetComponent", static_cast<Component* (Component::*)(String*)>(&Component::GetComponent), kPublic),
    COVANE_METHOD_NAMED("GetComponentInChildren",
        static_cast<Component* (Component::*)(TypeObject*, bool)>(&Component::GetComponentInChildren), kPublic),
    COVANE_METHOD_NAMED("GetComponentInChildren", &Component::GetComponentInChildrenActive, kPublic),
    COVANE_METHOD_NAMED("GetComponentsInChildren",
        static_cast<Array* (Component::*)(TypeObject*, bool)>(&Component::GetComponentsInChildren), kPublic),
    COVANE_METHOD_NAMED("GetComponentsInChildren", &Component::GetComponentsInChildrenActive, kPublic),
    COVANE_METHOD_NAMED("GetComponentInParent",
        static_cast<Component* (Component::*)(TypeObject*)>(&Component::GetComponentInParent), kPublic),
    COVANE_METHOD_NAMED("GetComponentsInParent",
        static_cast<Array* (Component::*)(TypeObject*, bool)>(&Component::GetComponentsInParent), kPublic),
    COVANE_METHOD_NAMED("GetComponentsInParent", &Component::GetComponentsInParentActive, kPublic),
    COVANE_METHOD_NAMED("GetComponents", static_cast<Array* (Component::*)(TypeObject*)>(&Component::GetComponents),
        kPublic),
    COVANE_METHOD_NAMED("GetComponents", &Component::GetComponentsIntoList, kPublic),
    COVANE_METHOD(Component, GetComponentsForListInternal, kMethodPrivate),
    COVANE_METHOD(Component, get_tag, kPublic),
    COVANE_METHOD(Component, set_tag, kPublic),
    COVANE_METHOD(Component, CompareTag, kPublic),
    COVANE_METHOD(Component, SendMessageUpwards, kPublic),
    COVANE_METHOD_NAMED("SendMessageUpwards", &Component::SendMessageUpwardsWithValue, kPublic),
    COVANE_METHOD_NAMED("SendMessageUpwards", &Component::SendMessageUpwardsNamed, kPublic),
    COVANE_METHOD_NAMED("SendMessageUpwards", &Component::SendMessageUpwardsWithOptions, kPublic),
    COVANE_METHOD(Component, SendMessage, kPublic),
    COVANE_METHOD_NAMED("SendMessage", &Component::SendMessageWithValue, kPublic),
    COVANE_METHOD_NAMED("SendMessage", &Component::SendMessageNamed, kPublic),
    COVANE_METHOD_NAMED("SendMessage", &Component::SendMessageWithOptions, kPublic),
    COVANE_METHOD(Component, BroadcastMessage, kPublic),
    COVANE_METHOD_NAMED("BroadcastMessage", &Component::BroadcastMessageWithValue, kPublic),
    COVANE_METHOD_NAMED("BroadcastMessage", &Component::BroadcastMessageNamed, kPublic),
    COVANE_METHOD_NAMED("BroadcastMessage", &Component::BroadcastMessageWithOptions, kPublic),
};
// Not sealed, unlike the audio classes, because Behaviour names this class as its base.
KEMRA_ENGINE_CLASS(Component, WithMethods(DeclareEngineClass("KemraEngine", "Component", "KemraEngine.Object",
    kTypePublic, sizeof(Component)), kComponentMethods))

constexpr MethodDef kBehaviourMethods[] = {
    COVANE_METHOD(Behaviour, get_enabled, kPublic),
    COVANE_METHOD(Behaviour, set_enabled, kPublic),
};
KEMRA_ENGINE_CLASS(Behaviour, WithMethods(DeclareEngineClass("KemraEngine", "Behaviour", "KemraEngine.Component",
    kTypePublic, sizeof(Behaviour)), kBehaviourMethods))
constexpr MethodDef kMonoBehaviourMethods[] = {
    COVANE_METHOD(MonoBehaviour, Invoke, kPublic),
    COVANE_METHOD(MonoBehaviour, InvokeRepeating, kPublic),
    COVANE_METHOD(MonoBehaviour, CancelInvoke, kPublic),
    COVANE_METHOD_NAMED("CancelInvoke", &MonoBehaviour::CancelInvokeAll, kPublic),
    COVANE_METHOD(MonoBehaviour, Internal_CancelInvokeAll, kMethodPrivate),
    COVANE_METHOD(MonoBehaviour, IsInvoking, kPublic),
    COVANE_METHOD_NAMED("IsInvoking", &MonoBehaviour::IsInvokingAny, kPublic),
    COVANE_METHOD(MonoBehaviour, Internal_IsInvokingAll, kMethodPrivate),
    COVANE_METHOD_NAMED("StartCoroutine",
        static_cast<Coroutine* (MonoBehaviour::*)(EnumeratorReference*)>(&MonoBehaviour::StartCoroutine), kPublic),
    COVANE_METHOD(MonoBehaviour, StartCoroutine_Auto, kPublic),
    COVANE_METHOD_NAMED("StartCoroutine", &MonoBehaviour::StartCoroutineNamed, kPublic),
    COVANE_METHOD_NAMED("StartCoroutine", &MonoBehaviour::StartCoroutineNamedNoValue, kPublic),
    COVANE_METHOD(MonoBehaviour, StopCoroutine, kPublic),
    COVANE_METHOD_NAMED("StopCoroutine", &MonoBehaviour::StopCoroutineEnumerator, kPublic),
    COVANE_METHOD_NAMED("StopCoroutine", &MonoBehaviour::StopCoroutineHandle, kPublic),
    COVANE_METHOD(MonoBehaviour, StopCoroutineViaEnumerator_Auto, kMethodPrivate),
    COVANE_METHOD(MonoBehaviour, StopCoroutine_Auto, kMethodPrivate),
    COVANE_METHOD(MonoBehaviour, StopAllCoroutines, kPublic),
    COVANE_METHOD(MonoBehaviour, get_useGUILayout, kPublic),
    COVANE_METHOD(MonoBehaviour, set_useGUILayout, kPublic),
    COVANE_METHOD(MonoBehaviour, print, kPublic | kMethodStatic),
};
// The base is given by name, so it must match the name under which Behaviour is declared above.
// The class is also marked serializable.
KEMRA_ENGINE_CLASS(MonoBehaviour, WithMethods(DeclareEngineClass("KemraEngine", "MonoBehaviour", "KemraEngine.Behaviour",
    kTypePublic | kTypeSerializable, sizeof(MonoBehaviour)), kMonoBehaviourMethods))
constexpr MethodDef kScriptableObjectMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ScriptableObject::Construct, kPublic),
    COVANE_METHOD(ScriptableObject, Internal_CreateScriptableObject, kMethodPrivate | kMethodStatic),
    COVANE_METHOD_NAMED("CreateInstance", static_cast<ScriptableObject* (*)(String*)>(&ScriptableObject::CreateInstance),
        kPublic | kMethodStatic),
    COVANE_METHOD(ScriptableObject, CreateInstanceFromType, kMethodPrivate | kMethodStatic),
    COVANE_METHOD_NAMED("CreateInstance", &ScriptableObject::CreateInstanceOfType, kPublic | kMethodStatic),
};
// The static rows bind plain function pointers, as the cast for CreateInstance shows, while the
// constructor is an instance method.
KEMRA_ENGINE_CLASS(ScriptableObject, WithMethods(DeclareEngineClass("KemraEngine", "ScriptableObject",
    "KemraEngine.Object", kTypePublic | kTypeSerializable, sizeof(ScriptableObject)), kScriptableObjectMethods))

// The state behaviour's messages do nothing until a subclass overrides them.
covane::Object* EmptyMessage(const Method*, covane::Object*, void**)
{
    // The messages return System.Void, for which a raw method hands back null.
    return nullptr;
}
// These lists are the messages' script signatures. EmptyMessage ignores its arguments, so only the
// lists tell one overload from another.
const char* const kStateParams[] = {"KemraEngine.Animator", "KemraEngine.AnimatorStateInfo", "System.Int32"};
const char* const kStatePlayableParams[] = {"KemraEngine.Animator", "KemraEngine.AnimatorStateInfo", "System.Int32",
    "KemraEngine.Experimental.Director.AnimatorControllerPlayable"};
const char* const kMachineParams[] = {"KemraEngine.Animator", "System.Int32"};
const char* const kMachinePlayableParams[] = {"KemraEngine.Animator", "System.Int32",
    "KemraEngine.Experimental.Director.AnimatorControllerPlayable"};
// Virtual, so that a subclass's override is chosen over the empty body.
constexpr uint32_t kMessage = kMethodPublic | kMethodVirtual;
// Each name gives two overloads, the second with the controller playable as an extra last
// parameter.
#define STATE_MESSAGES(name)                                                        \
    COVANE_METHOD_RAW(name, EmptyMessage, "System.Void", kStateParams, kMessage),   \
        COVANE_METHOD_RAW(name, EmptyMessage, "System.Void", kStatePlayableParams, kMessage)
// The state machine messages carry no AnimatorStateInfo, so they need their own pair of parameter
// lists.
#define MACHINE_MESSAGES(name)                                                      \
    COVANE_METHOD_RAW(name, EmptyMessage, "System.Void", kMachineParams, kMessage), \
        COVANE_METHOD_RAW(name, EmptyMessage, "System.Void", kMachinePlayableParams, kMessage)
// Five state names and two machine names at two rows each make 14 methods, all sharing
// EmptyMessage.
constexpr MethodDef kStateMachineBehaviourMethods[] = {
    STATE_MESSAGES("OnStateEnter"),
    STATE_MESSAGES("OnStateUpdate"),
    STATE_MESSAGES("OnStateExit"),
    STATE_MESSAGES("OnStateMove"),
    STATE_MESSAGES("OnStateIK"),
    MACHINE_MESSAGES("OnStateMachineEnter"),
    MACHINE_MESSAGES("OnStateMachineExit"),
};
#undef STATE_MESSAGES
#undef MACHINE_MESSAGES
// Derives from ScriptableObject rather than MonoBehaviour, so it has none of the component members
// above.
KEMRA_ENGINE_CLASS(StateMachineBehaviour, WithMethods(DeclareEngineClass("KemraEngine", "StateMachineBehaviour",
    "KemraEngine.ScriptableObject", kTypePublic | kTypeSerializable, sizeof(StateMachineBehaviour)),
    kStateMachineBehaviourMethods))
KEMRA_ENGINE_ENUM(SendMessageOptions, "KemraEngine", "SendMessageOptions")
}
}
