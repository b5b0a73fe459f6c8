/*
 * Offers analytics calls to the game and forwards them to a replaceable back end.
 * PublisherAnalytics is the single front object: it checks arguments, echoes most calls to the log
 * and calls the back end by method name through the script runtime. Its default back end,
 * PublisherAnalyticsBinding, turns script strings and parameter maps into native text and calls
 * the native bridge functions. The debug and network flags live in PublisherAnalyticsLog, so they
 * can be read without asking the back end. The tables at the end declare the interface and its
 * implementation, and their names and parameter counts must agree.
 */
#include "Game/Services/PublisherAnalytics.h"

#include <cstdint>
#include <string>

#include "Game/GameNative.h"
#include "Game/Services/PublisherAnalyticsLog.h"
#include "Platform/ScriptRuntime/Invoke.h"

// Both constants stay null until InitWithConstants has accepted its arguments.
covane::String* PublisherAnalyticsConstants::sdkPlatform = nullptr;
covane::String* PublisherAnalyticsConstants::sdkVersion = nullptr;
PublisherAnalytics* PublisherAnalytics::s_Instance = nullptr;

namespace
{
// Each slot's signature must match the native function named where it is called. Flags travel as
// int32_t, not bool.
Game::NativeSlot<void(const char*, const char*)> s_InitBridge;
Game::NativeSlot<void(const char*)> s_LogEventBridge;
Game::NativeSlot<void()> s_AppStartBridge;
Game::NativeSlot<void()> s_FlushBridge;
Game::NativeSlot<void(const char*, const char*)> s_LogEventWithContextBridge;
Game::NativeSlot<void(int32_t)> s_DebugLoggingBridge;
Game::NativeSlot<void(int32_t)> s_CanUseNetworkBridge;

// The map becomes JSON, then a script string, then native text. Both NativeText objects are
// locals, so the pointers they give out stay valid until the bridge call returns.
void LogWithContext(covane::String* name, ParameterMap* parameters)
{
    const std::string json = PublisherAnalyticsLog::ToJsonUTF8(parameters);
    const Game::NativeText nameText(name);
    const Game::NativeText jsonText(covane::StringNewLength(json.data(), json.size()));
    s_LogEventWithContextBridge.Get("__Internal::_AnalyticsLogEventWithContext")(nameText.Get(), jsonText.Get());
}

bool IsNullOrEmpty(covane::String* text)
{
    // The null test must come first, since the length is read from the string object.
    return text == nullptr || covane::StringLength(text) == 0;
}

// Calls the back end's operation through its script class, so that any
// implementation of the interface serves.
void CallBackEnd(covane::Object* backEnd, const char* operation, void** args, int32_t count)
{
    // Raised here because the next step reads the object's class.
    if (backEnd == nullptr)
        covane::RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    // The lookup uses the name and parameter count on the object's actual class. Two overloads
    // with the same count could not be told apart, and a renamed method is noticed only at run
    // time, as a MissingMethodException.
    const covane::Method* method = covane::ClassGetMethod(covane::ObjectGetClass(backEnd), operation, count);
    if (method == nullptr)
        covane::RaiseNew("System", "MissingMethodException", operation);
    covane::Object* exception = nullptr;
    covane::RuntimeInvoke(method, backEnd, args, count, nullptr, &exception);
    // An exception from the back end is raised again here, so it reaches the caller of the front
    // method.
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}

// Callers test for null before they convert.
std::string UTF8(covane::String* text)
{
    return covane::StringToUTF8(text);
}
}

// The owner is part of the interface but is not used by this back end.
void PublisherAnalyticsBinding::Init(KemraEngine::Object*, covane::String* key, covane::String* secret)
{
    const Game::NativeText keyText(key);
    const Game::NativeText secretText(secret);
    s_InitBridge.Get("__Internal::_AnalyticsInitWithKeyAndSecret")(keyText.Get(), secretText.Get());
}

void PublisherAnalyticsBinding::LogSimpleEvent(covane::String* name)
{
    const Game::NativeText nameText(name);
    s_LogEventBridge.Get("__Internal::_AnalyticsLogEvent")(nameText.Get());
}

void PublisherAnalyticsBinding::LogAppStart()
{
    s_AppStartBridge.Get("__Internal::_AnalyticsLogAppStart")();
}

void PublisherAnalyticsBinding::LogFixedEventA(ParameterMap* parameters)
{
    // The event name is fixed, so the caller supplies only the parameters; otherwise this takes
    // the same path as LogEvent.
    LogWithContext(covane::StringNew(PublisherAnalyticsConstants::kFixedEventNameA), parameters);
}

void PublisherAnalyticsBinding::LogFixedEventB(ParameterMap* parameters)
{
    LogWithContext(covane::StringNew(PublisherAnalyticsConstants::kFixedEventNameB), parameters);
}

void PublisherAnalyticsBinding::LogEvent(covane::String* name, ParameterMap* parameters)
{
    LogWithContext(name, parameters);
}

void PublisherAnalyticsBinding::Flush()
{
    s_FlushBridge.Get("__Internal::_AnalyticsFlushQueue")();
}

void PublisherAnalyticsBinding::SetDebugLogging(bool on)
{
    // The bridge takes an int32_t, so the flag is sent as exactly 1 or 0.
    s_DebugLoggingBridge.Get("__Internal::_AnalyticsSetDebugLogging")(on ? 1 : 0);
}

void PublisherAnalyticsBinding::SetCanUseNetwork(bool on)
{
    s_CanUseNetworkBridge.Get("__Internal::_AnalyticsSetCanUseNetwork")(on ? 1 : 0);
}

// Creates the default back end, without which every forwarded call would raise. It is registered
// as the script constructor and is also called directly by get_Instance.
void PublisherAnalytics::Construct()
{
    static covane::Class* binding = covane::ClassFromFullName(PublisherAnalyticsBinding::kScriptTypeName);
    backEnd = covane::NewObject(binding);
    appKey = covane::StringNew("");
    appSecret = covane::StringNew("");
}

PublisherAnalytics* PublisherAnalytics::get_Instance()
{
    if (s_Instance == nullptr)
    {
        static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
        PublisherAnalytics* made = static_cast<PublisherAnalytics*>(covane::NewObject(klass));
        made->Construct();
        // Stored only after Construct has finished, so if construction raises, the field stays
        // null and the next call starts over.
        s_Instance = made;
    }
    return s_Instance;
}

void PublisherAnalytics::Init(KemraEngine::Object* owner, covane::String* key, covane::String* secret)
{
    // Supplies the two built-in texts; all checks happen in InitWithConstants.
    InitWithConstants(owner, key, secret, covane::StringNew(kInitTextA), covane::StringNew(kInitTextB));
}

void PublisherAnalytics::InitWithConstants(KemraEngine::Object* owner, covane::String* key, covane::String* secret,
    covane::String* textA, covane::String* textB)
{
    // Every argument is checked before anything is stored, so a rejected call leaves the earlier
    // key, secret and constants as they were.
    if (!KemraEngine::Object::op_Implicit(owner) || IsNullOrEmpty(key) || IsNullOrEmpty(secret) ||
        IsNullOrEmpty(textA) || IsNullOrEmpty(textB))
        covane::RaiseNew("System", "ArgumentException", TextInitArgumentsInvalid);
    appKey = key;
    appSecret = secret;
    // The constants are set before the back end runs, so its Init can already read them. They stay
    // set even if that call raises.
    PublisherAnalyticsConstants::sdkPlatform = textA;
    PublisherAnalyticsConstants::sdkVersion = textB;
    // Object references go into the array as they are, in the order of kInitParams, and the count
    // 3 is part of the method lookup.
    void* args[] = {owner, appKey, appSecret};
    CallBackEnd(backEnd, "Init", args, 3);
}

void PublisherAnalytics::LogSimpleEvent(covane::String* name)
{
    // A null name is dropped without an echo or an error; the test must come before the conversion
    // to UTF-8.
    if (name == nullptr)
        return;
    PublisherAnalyticsLog::EchoUTF8("PublisherAnalytics: simple event " + UTF8(name));
    void* args[] = {name};
    CallBackEnd(backEnd, "LogSimpleEvent", args, 1);
}

// Takes no arguments, so the array is null and the lookup uses count 0. The resume, pause and quit
// calls follow the same pattern.
void PublisherAnalytics::LogAppStart()
{
    PublisherAnalyticsLog::EchoUTF8("PublisherAnalytics: app start");
    CallBackEnd(backEnd, "LogAppStart", nullptr, 0);
}

void PublisherAnalytics::OnResume()
{
    PublisherAnalyticsLog::EchoUTF8("PublisherAnalytics: resume");
    CallBackEnd(backEnd, "OnResume", nullptr, 0);
}

void PublisherAnalytics::OnPause()
{
    PublisherAnalyticsLog::EchoUTF8("PublisherAnalytics: pause");
    CallBackEnd(backEnd, "OnPause", nullptr, 0);
}

void PublisherAnalytics::OnQuit()
{
    PublisherAnalyticsLog::EchoUTF8("PublisherAnalytics: quit");
    CallBackEnd(backEnd, "OnQuit", nullptr, 0);
}

void PublisherAnalytics::LogFixedEventA(ParameterMap* parameters)
{
    // A null map drops the event before the echo, so an echoed line means that the back end was
    // about to be called.
    if (parameters == nullptr)
        return;
    PublisherAnalyticsLog::EchoUTF8("PublisherAnalytics: session summary");
    void* args[] = {parameters};
    CallBackEnd(backEnd, "LogFixedEventA", args, 1);
}

void PublisherAnalytics::LogFixedEventB(ParameterMap* parameters)
{
    if (parameters == nullptr)
        return;
    PublisherAnalyticsLog::EchoUTF8("PublisherAnalytics: device profile");
    void* args[] = {parameters};
    CallBackEnd(backEnd, "LogFixedEventB", args, 1);
}

void PublisherAnalytics::LogEvent(covane::String* name, ParameterMap* parameters)
{
    // Both parts are required; for an event without parameters, callers pass an empty map or use
    // LogSimpleEvent.
    if (name == nullptr || parameters == nullptr)
        return;
    PublisherAnalyticsLog::EchoUTF8("PublisherAnalytics: event " + UTF8(name));
    void* args[] = {name, parameters};
    CallBackEnd(backEnd, "LogEvent", args, 2);
}

// Forwards without an echo, unlike the logging calls above.
void PublisherAnalytics::Flush()
{
    CallBackEnd(backEnd, "Flush", nullptr, 0);
}

void PublisherAnalytics::SetDebugLogging(bool on)
{
    // Set before the back end is told, so IsDebugLogging gives the new value even if that call
    // raises.
    PublisherAnalyticsLog::debugLogging = on;
    // A bool is a value type, so the array holds its address; strings and maps are passed as the
    // references themselves.
    void* args[] = {&on};
    CallBackEnd(backEnd, "SetDebugLogging", args, 1);
}

bool PublisherAnalytics::IsDebugLogging()
{
    return PublisherAnalyticsLog::debugLogging;
}

void PublisherAnalytics::SetCanUseNetwork(bool on)
{
    // As with debug logging, the shared flag changes first and the back end follows.
    PublisherAnalyticsLog::canUseNetwork = on;
    void* args[] = {&on};
    CallBackEnd(backEnd, "SetCanUseNetwork", args, 1);
}

bool PublisherAnalytics::CanUseNetwork()
{
    // Reads the shared flag, not the state of the back end.
    return PublisherAnalyticsLog::canUseNetwork;
}

namespace
{
using namespace covane;

constexpr FieldDef kConstantFields[] = {
    COVANE_STATIC_FIELD(PublisherAnalyticsConstants, sdkPlatform, kFieldPublic),
    COVANE_STATIC_FIELD(PublisherAnalyticsConstants, sdkVersion, kFieldPublic),
};
// Sealed and abstract together are how .NET metadata marks a static class, one that is never
// instantiated.
KEMRA_GAME_CLASS(PublisherAnalyticsConstantsClass, WithFields(Game::DeclareGameClass("PublisherAnalyticsConstants",
    "System.Object", kTypePublic | kTypeSealed | kTypeAbstract, sizeof(PublisherAnalyticsConstants)), kConstantFields))

constexpr uint32_t kSlot = kMethodPublic | kMethodVirtual | kMethodAbstract;
// These arrays give the parameter types in call order; they must agree with the args arrays built
// in the front methods.
const char* const kInitParams[] = {"KemraEngine.Object", "System.String", "System.String"};
const char* const kTextParam[] = {"System.String"};
const char* const kMapParam[] = {"System.Collections.Generic.Dictionary`2<System.String,System.Object>"};
const char* const kNameMapParams[] = {"System.String",
    "System.Collections.Generic.Dictionary`2<System.String,System.Object>"};
const char* const kFlagParam[] = {"System.Boolean"};
// The slots have no native function because they are abstract; the implementing class supplies the
// code. Each count must equal the length of its parameter array.
constexpr MethodDef kBackEndSlots[] = {
    MethodDef{"Init", "System.Void", kInitParams, 3, kSlot, nullptr, nullptr},
    MethodDef{"LogSimpleEvent", "System.Void", kTextParam, 1, kSlot, nullptr, nullptr},
    MethodDef{"LogAppStart", "System.Void", nullptr, 0, kSlot, nullptr, nullptr},
    MethodDef{"OnResume", "System.Void", nullptr, 0, kSlot, nullptr, nullptr},
    MethodDef{"OnPause", "System.Void", nullptr, 0, kSlot, nullptr, nullptr},
    MethodDef{"OnQuit", "System.Void", nullptr, 0, kSlot, nullptr, nullptr},
    MethodDef{"LogFixedEventA", "System.Void", kMapParam, 1, kSlot, nullptr, nullptr},
    MethodDef{"LogFixedEventB", "System.Void", kMapParam, 1, kSlot, nullptr, nullptr},
    MethodDef{"LogEvent", "System.Void", kNameMapParams, 2, kSlot, nullptr, nullptr},
    MethodDef{"Flush", "System.Void", nullptr, 0, kSlot, nullptr, nullptr},
    MethodDef{"SetDebugLogging", "System.Void", kFlagParam, 1, kSlot, nullptr, nullptr},
    MethodDef{"SetCanUseNetwork", "System.Void", kFlagParam, 1, kSlot, nullptr, nullptr},
};
// An interface has no parent class, hence the null parent name.
KEMRA_GAME_CLASS(IPublisherAnalyticsBackEndClass, WithMethods(Game::DeclareGameClass("IPublisherAnalyticsBackEnd",
    nullptr, kTypePublic | kTypeInterface | kTypeAbstract, sizeof(covane::Object)), kBackEndSlots))

constexpr uint32_t kOverride = kMethodPublic | kMethodVirtual;
// Names and parameter counts must equal those of the interface slots, because CallBackEnd finds
// these methods by both.
constexpr MethodDef kBindingMethods[] = {
    COVANE_METHOD(PublisherAnalyticsBinding, Init, kOverride),
    COVANE_METHOD(PublisherAnalyticsBinding, LogSimpleEvent, kOverride),
    COVANE_METHOD(PublisherAnalyticsBinding, LogAppStart, kOverride),
    COVANE_METHOD(PublisherAnalyticsBinding, OnResume, kOverride),
    COVANE_METHOD(PublisherAnalyticsBinding, OnPause, kOverride),
    COVANE_METHOD(PublisherAnalyticsBinding, OnQuit, kOverride),
    COVANE_METHOD(PublisherAnalyticsBinding, LogFixedEventA, kOverride),
    COVANE_METHOD(PublisherAnalyticsBinding, LogFixedEventB, kOverride),
    COVANE_METHOD(PublisherAnalyticsBinding, LogEvent, kOverride),
    COVANE_METHOD(PublisherAnalyticsBinding, Flush, kOverride),
    COVANE_METHOD(PublisherAnalyticsBinding, SetDebugLogging, kOverride),
    COVANE_METHOD(PublisherAnalyticsBinding, SetCanUseNetwork, kOverride),
};
// Naming the interface here is what lets a binding object stand in the backEnd field, which is
// declared with the interface type.
KEMRA_GAME_CLASS(PublisherAnalyticsBindingClass, WithInterfaces(WithMethods(Game::DeclareGameClass(
    "PublisherAnalyticsBinding", "System.Object", kTypePublic, sizeof(PublisherAnalyticsBinding)), kBindingMethods),
    "IPublisherAnalyticsBackEnd"))

constexpr FieldDef kFacadeFields[] = {
    COVANE_FIELD_TYPED(PublisherAnalytics, backEnd, "IPublisherAnalyticsBackEnd", kFieldPrivate),
    COVANE_FIELD(PublisherAnalytics, appKey, kFieldPrivate),
    COVANE_FIELD(PublisherAnalytics, appSecret, kFieldPrivate),
    COVANE_STATIC_FIELD(PublisherAnalytics, s_Instance, kFieldPrivate),
};
// Init takes three parameters and InitWithConstants five; they are registered under separate
// names, not as overloads.
constexpr MethodDef kFacadeMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PublisherAnalytics::Construct, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, get_Instance, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, Init, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, InitWithConstants, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, LogSimpleEvent, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, LogAppStart, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, OnResume, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, OnPause, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, OnQuit, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, LogFixedEventA, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, LogFixedEventB, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, LogEvent, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, Flush, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, SetDebugLogging, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, IsDebugLogging, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, SetCanUseNetwork, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, CanUseNetwork, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, get_appKey, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, set_appKey, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, get_appSecret, kMethodPublic),
    COVANE_METHOD(PublisherAnalytics, set_appSecret, kMethodPublic),
};
KEMRA_GAME_CLASS(PublisherAnalyticsClass, With(Game::DeclareGameClass("PublisherAnalytics", "System.Object",
    kTypePublic | kTypeSealed, sizeof(PublisherAnalytics)), kFacadeFields, kFacadeMethods))
}
