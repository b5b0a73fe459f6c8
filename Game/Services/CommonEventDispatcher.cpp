/*
 * Keeps one list of listener objects per event number and passes a dispatched event to that
 * number's list, from first to last. AddListener creates a list on first need, RemoveListener
 * takes single entries out, and Dispatch calls HandleEvent on the entries by name. The component
 * also feeds the connectivity event itself: Start sends it once and Update repeats it by game
 * time. Construct has to run first, since each lookup goes through the map it creates.
 */
#include "Game/Services/CommonEventDispatcher.h"

#include "Game/GameTime.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/GameObject.h"

CommonEventDispatcher* CommonEventDispatcher::instance = nullptr;

namespace
{
constexpr const char* kListenerListName = "System.Collections.Generic.List`1<System.Object>";
constexpr const char* kListenerMapName =
    "System.Collections.Generic.Dictionary`2<System.Int32,System.Collections.Generic.List`1<System.Object>>";

// Makes no range check of its own: callers keep index from 0 to _size - 1.
covane::Object* ListenerAt(covane::ListObject* list, int32_t index)
{
    return *static_cast<covane::Object**>(covane::ListElementAddress(list, index));
}

// Compares references, not contents, so two equal but separate objects count as two listeners.
// Returns -1 when the listener is absent, also for an empty list.
int32_t IndexOfListener(covane::ListObject* list, covane::Object* listener)
{
    for (int32_t i = 0; i < list->_size; ++i)
        if (ListenerAt(list, i) == listener)
            return i;
    return -1;
}

void CallHandleEvent(covane::Object* listener, int32_t eventNumber, covane::Object* argument)
{
    if (listener == nullptr)
        covane::RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    // Looked up by name and parameter count on the listener's own class, so any object with a
    // two-parameter HandleEvent will do; the interface itself is not tested.
    const covane::Method* method = covane::ClassGetMethod(covane::ObjectGetClass(listener), "HandleEvent", 2);
    if (method == nullptr)
        covane::RaiseNew("System", "InvalidCastException", "The listener does not implement ICommonEventListener");
    // The number is a value type and goes in by address, while the argument is already an object
    // reference and goes in as it is.
    void* args[] = {&eventNumber, argument};
    covane::Object* exception = nullptr;
    covane::RuntimeInvoke(method, listener, args, 2, nullptr, &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}
}

void CommonEventDispatcher::Construct()
{
    listeners = static_cast<covane::DictionaryObject*>(covane::NewObject(covane::ClassFromFullName(kListenerMapName)));
}

void CommonEventDispatcher::Awake()
{
    // Taken without a check, so when several dispatchers wake up the last one becomes the
    // instance.
    instance = this;
}

void CommonEventDispatcher::Start()
{
    BroadcastConnectivity();
}

void CommonEventDispatcher::Update()
{
    // The comparison is strict: after a broadcast at 12.0, time 17.0 gives exactly 5 and waits,
    // while 17.5 broadcasts.
    if (Game::GameTime::GetTime() - lastConnectivityBroadcast > kConnectivityPeriod)
        BroadcastConnectivity();
}

void CommonEventDispatcher::BroadcastConnectivity()
{
    bool notReachable =
        KemraEngine::Application::get_internetReachability() == KemraEngine::NetworkReachability::NotReachable;
    // Boxed once, so the listeners of one broadcast share the same object.
    Dispatch(kConnectivityEvent, covane::BoxValue(covane::ClassFromFullName("System.Boolean"), &notReachable));
    // Stamped after the dispatch: if a listener raises, the old time stays in place.
    lastConnectivityBroadcast = Game::GameTime::GetTime();
}

CommonEventDispatcher* CommonEventDispatcher::get_Instance()
{
    if (KemraEngine::Object::op_Implicit(instance))
        return instance;
    // The search result replaces the remembered pointer even when nothing is found; only then is a
    // new holder made.
    instance = KemraEngine::Object::FindObjectOfType<CommonEventDispatcher>();
    if (KemraEngine::Object::op_Implicit(instance))
        return instance;
    KemraEngine::GameObject* holder = KemraEngine::GameObject::New(covane::StringNew(TextDispatcherObjectName));
    KemraEngine::Object::DontDestroyOnLoad(holder);
    instance = KemraEngine::ScriptCast<CommonEventDispatcher>(
        holder->AddComponent(KemraEngine::TypeOf<CommonEventDispatcher>()));
    return instance;
}

covane::ListObject* CommonEventDispatcher::ListOf(int32_t eventNumber)
{
    // A negative index means that the number has no list yet; callers get nullptr for it and must
    // handle that.
    const int32_t index = covane::DictionaryFind(listeners, &eventNumber);
    return index >= 0 ? static_cast<covane::ListObject*>(covane::ArrayGetObject(listeners->_values, index)) : nullptr;
}

bool CommonEventDispatcher::AddListener(int32_t eventNumber, covane::Object* listener)
{
    covane::ListObject* list = ListOf(eventNumber);
    if (list == nullptr)
    {
        list = covane::ListNew(covane::ClassFromFullName(kListenerListName));
        covane::DictionaryAdd(listeners, &eventNumber, &list);
    }
    // A listener already in the list is not added twice, so it hears each event once; the result
    // is true either way.
    if (IndexOfListener(list, listener) < 0)
        covane::ListAdd(list, &listener);
    return true;
}

bool CommonEventDispatcher::RemoveListener(int32_t eventNumber, covane::Object* listener)
{
    covane::ListObject* list = ListOf(eventNumber);
    const int32_t index = list != nullptr ? IndexOfListener(list, listener) : -1;
    if (index < 0)
        return false;
    // The list stays in the map even when this empties it, and a later AddListener reuses it.
    covane::ListRemoveAt(list, index);
    return true;
}

void CommonEventDispatcher::Dispatch(int32_t eventNumber, covane::Object* argument)
{
    covane::ListObject* list = ListOf(eventNumber);
    if (list == nullptr)
        return;
    // Compared after each call, the last included. With three listeners, if the first removes
    // itself, the other two are not called. Adding a listener that is already present leaves the
    // list alone and does no harm, nor does changing another event's list.
    const int32_t version = list->_version;
    for (int32_t i = 0; i < list->_size; ++i)
    {
        CallHandleEvent(ListenerAt(list, i), eventNumber, argument);
        if (list->_version != version)
            covane::RaiseNew("System", "InvalidOperationException",
                "Collection was modified; enumeration operation may not execute.");
    }
}

namespace
{
using namespace covane;

// HandleEvent is declared without a function, as an abstract interface method; its name and two
// parameters must stay in step with the lookup in CallHandleEvent.
constexpr uint32_t kInterfaceMethod = kMethodPublic | kMethodVirtual | kMethodAbstract;
const char* const kHandleEventParams[] = {"System.Int32", "System.Object"};
constexpr MethodDef kListenerMethods[] = {
    MethodDef{"HandleEvent", "System.Void", kHandleEventParams, 2, kInterfaceMethod, nullptr, nullptr},
};
KEMRA_GAME_CLASS(ICommonEventListenerClass, WithMethods(Game::DeclareGameClass("ICommonEventListener", nullptr,
    kTypePublic | kTypeInterface | kTypeAbstract, sizeof(covane::Object)), kListenerMethods))

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// The map's full type name is given because DictionaryObject alone does not tell the key and value
// types. Construct creates the map from the same name.
constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(CommonEventDispatcher, listeners, kListenerMapName, kFieldPrivate),
    COVANE_FIELD(CommonEventDispatcher, lastConnectivityBroadcast, kFieldPrivate),
    COVANE_STATIC_FIELD(CommonEventDispatcher, instance, kFieldPrivate),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CommonEventDispatcher::Construct, kMethodPublic),
    COVANE_METHOD(CommonEventDispatcher, Awake, kMethodPrivate),
    COVANE_METHOD(CommonEventDispatcher, Start, kMethodPrivate),
    COVANE_METHOD(CommonEventDispatcher, Update, kMethodPrivate),
    COVANE_METHOD(CommonEventDispatcher, get_Instance, kMethodPublic),
    COVANE_METHOD(CommonEventDispatcher, AddListener, kVirtual),
    COVANE_METHOD(CommonEventDispatcher, RemoveListener, kVirtual),
    COVANE_METHOD(CommonEventDispatcher, Dispatch, kVirtual),
};
KEMRA_GAME_CLASS(CommonEventDispatcherClass, With(Game::DeclareGameClass("CommonEventDispatcher",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(CommonEventDispatcher)), kFields, kMethods))
}
